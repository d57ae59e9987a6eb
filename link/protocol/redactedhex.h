#ifndef REDACTEDHEX_H
#define REDACTEDHEX_H

#include <QByteArray>
#include <QString>

// Hex text of a frame for the log file. Frames that carry firmware or
// configuration-memory contents (flash writes, RAM writes, RAM read replies)
// keep their header and show only the data length: the configuration holds
// the board's manufacturing password.
//   bytes:         the frame (or payload) as written or accepted
//   payloadOffset: where the board payload starts inside `bytes`
QString redactedHex(const QByteArray &bytes, int payloadOffset);

#endif
