#ifndef HEXRECORDS_H
#define HEXRECORDS_H

#include <QByteArray>

// Intel-HEX text for the tests and benchmarks. Each line ends with `lineEnd`.

// One record with its checksum.
inline QByteArray hexRecord(quint8 type, quint16 offset, const QByteArray &data, const char *lineEnd = "\n")
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(offset >> 8));
    bytes.append(char(offset & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (char c : bytes)
        sum = quint8(sum + quint8(c));
    bytes.append(char(quint8(-sum)));
    return ':' + bytes.toHex().toUpper() + lineEnd;
}

// The extended linear address record: `high` is the upper half of the
// addresses that follow.
inline QByteArray hexLinearBase(quint16 high, const char *lineEnd = "\n")
{
    return hexRecord(4, 0, QByteArray::fromHex(QByteArray::number(high, 16).rightJustified(4, '0')), lineEnd);
}

inline QByteArray hexEndOfFile(const char *lineEnd = "\n")
{
    return hexRecord(1, 0, QByteArray(), lineEnd);
}

// Data records of `recordSize` bytes from `offset`, the lower half of the address.
inline QByteArray hexDataRecords(quint16 offset, const QByteArray &data, int recordSize = 16,
                                 const char *lineEnd = "\n")
{
    QByteArray out;
    for (int at = 0; at < data.size(); at += recordSize)
        out += hexRecord(0, quint16(offset + at), data.mid(at, recordSize), lineEnd);
    return out;
}

// A whole file: the image from `base` in data records of `recordSize` bytes,
// an extended linear address record first and wherever the upper half of the
// address changes, then the end record.
inline QByteArray hexFile(const QByteArray &image, quint32 base, int recordSize = 16, const char *lineEnd = "\n")
{
    QByteArray out;
    for (int at = 0; at < image.size(); at += recordSize) {
        const quint32 address = base + quint32(at);
        if (at == 0 || (address & 0xFFFF) == 0)
            out += hexLinearBase(quint16(address >> 16), lineEnd);
        out += hexRecord(0, quint16(address & 0xFFFF), image.mid(at, recordSize), lineEnd);
    }
    return out + hexEndOfFile(lineEnd);
}

#endif
