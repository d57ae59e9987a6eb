#ifndef SERIALREADMINIMUM_H
#define SERIALREADMINIMUM_H

class QSerialPort;

// Platform piece of the serial transport: the count of bytes the terminal
// waits for before it reports the port readable (0: any byte). The port is
// opened non-blocking, so reads still return what there is. False where the
// platform has no such setting (the caller then wakes per chunk).
bool setSerialReadMinimum(QSerialPort &port, int count);

// The most the terminal can be asked to wait for.
constexpr int maxSerialReadMinimum = 255;

#endif
