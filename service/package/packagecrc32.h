#ifndef PACKAGECRC32_H
#define PACKAGECRC32_H

#include <QByteArray>
#include <QtGlobal>

// Checksum of a packaged file's plain payload, as the boot loader computes it:
// CRC-32/MPEG-2 (polynomial 0x04C11DB7, start 0xFFFFFFFF, not reflected, no
// final XOR) over the data read as little-endian 32-bit words, the last word
// padded with 0xFF bytes. This is not zlib's CRC-32.
quint32 packageCrc32(const QByteArray &data);

#endif
