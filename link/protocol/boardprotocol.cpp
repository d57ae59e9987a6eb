/*
 * Turns payloads, numbers and checksums into big-endian bytes and back. The 32-bit helpers are
 * built on the 16-bit ones, so byte order is decided in one place for each direction.
 */
#include "boardprotocol.h"

#include <QString>

namespace BoardProtocol {

quint16 checksumValue(const char *data, int size)
{
    quint16 sum = 0;
    // The cast to unsigned matters where char is signed: FF would otherwise subtract 1. FF and 02
    // add up to 0x0101.
    for (int i = 0; i < size; ++i)
        sum = quint16(sum + quint8(data[i]));
    return sum;
}

QByteArray frameChecksum(const QByteArray &bytes)
{
    QByteArray out;
    appendBe16(out, checksumValue(bytes.constData(), bytes.size()));
    return out;
}

QByteArray makePayload(quint8 command, quint16 length, const QByteArray &data)
{
    // The length field is taken as given and not compared with the data, so a request can name a
    // length without carrying that many bytes.
    QByteArray out;
    out.reserve(headerSize + data.size());
    out.append(char(command));
    appendBe16(out, length);
    out.append(data);
    return out;
}

QByteArray makePayload(quint8 command, const QByteArray &data)
{
    return makePayload(command, quint16(data.size()), data);
}

void appendBe16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void appendBe32(QByteArray &out, quint32 value)
{
    appendBe16(out, quint16(value >> 16));
    appendBe16(out, quint16(value & 0xFFFF));
}

quint16 readBe16(const QByteArray &in, int offset)
{
    return quint16((quint8(in.at(offset)) << 8) | quint8(in.at(offset + 1)));
}

quint32 readBe32(const QByteArray &in, int offset)
{
    return (quint32(readBe16(in, offset)) << 16) | readBe16(in, offset + 2);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace BoardProtocol
