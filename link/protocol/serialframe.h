#ifndef SERIALFRAME_H
#define SERIALFRAME_H

// Serial framing around the board payload:
//   0x3A, sender, receiver, payload (command, length BE, data),
//   16-bit checksum BE over sender, receiver and payload, 0x0D, 0x0A.

#include <QByteArray>
#include <QtGlobal>

namespace SerialFrame {

constexpr quint8 startByte = 0x3A;
constexpr quint8 toolAddress = 0x03;
constexpr quint8 boardAddress = 0x06;
constexpr quint8 endByte1 = 0x0D;
constexpr quint8 endByte2 = 0x0A;
constexpr int overhead = 7; // start, two addresses, two checksum bytes, CR, LF
constexpr int maxFrameSize = overhead + 3 + 0xFFFF; // the largest payload a 16-bit length allows

// One whole frame for the payload.
QByteArray build(quint8 sender, quint8 receiver, const QByteArray &payload);

// Finds the first valid frame from `sender` in `buffer` and returns its payload,
// removing it and everything before it from the buffer. Returns an empty array
// (buffer untouched) when there is none. A frame start whose length runs past
// the buffer ends the search.
QByteArray parse(QByteArray &buffer, quint8 sender);

// Bytes still to come before the frame at which parse() stops its search (a
// frame start from `sender` whose length runs past the buffer) is whole; 0 when
// the buffer holds no such start or its length has not arrived yet.
int missingBytes(const QByteArray &buffer, quint8 sender);
// True when a frame from `sender` ends, by its length field, inside `buffer`.
bool holdsWholeFrame(const QByteArray &buffer, quint8 sender);

} // namespace SerialFrame

#endif
