/*
 * Builds serial frames and finds them again in a byte stream that may hold noise, partial frames
 * or several frames. The searches look for a start byte followed by the sender and trust neither
 * until the length field has been weighed against the buffer. parse() alone checks the end bytes
 * and the checksum; the other two functions go by length only.
 */
#include "serialframe.h"

#include "boardprotocol.h"

namespace SerialFrame {

QByteArray build(quint8 sender, quint8 receiver, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + overhead);
    frame.append(char(startByte));
    frame.append(char(sender));
    frame.append(char(receiver));
    frame.append(payload);
    // The checksum skips the start byte, hence the offset of 1 and the size less 1.
    BoardProtocol::appendBe16(frame, BoardProtocol::checksumValue(frame.constData() + 1, frame.size() - 1));
    frame.append(char(endByte1));
    frame.append(char(endByte2));
    return frame;
}

QByteArray parse(QByteArray &buffer, quint8 sender)
{
    const int n = buffer.size();
    // A frame without data already takes 10 bytes: start, two addresses, command, two length
    // bytes, two checksum bytes and two end bytes.
    if (n <= 9)
        return QByteArray();
    const auto at = [&buffer](int i) { return quint8(buffer.at(i)); };
    // Stopping at n - 6 keeps both length bytes, at i + 4 and i + 5, inside the buffer.
    for (int i = 0; i <= n - 6; ++i) {
        if (at(i) != startByte || at(i + 1) != sender)
            continue;
        const int length = BoardProtocol::readBe16(buffer, i + 4);
        if (n <= i + 9 + length)
            return QByteArray();
        if (at(i + 8 + length) != endByte1 || at(i + 9 + length) != endByte2)
            continue;
        // The 5 covers sender, receiver, command and the two length bytes.
        const quint16 sum = BoardProtocol::checksumValue(buffer.constData() + i + 1, 5 + length);
        if (at(i + 6 + length) != (sum >> 8) || at(i + 7 + length) != (sum & 0xFF))
            continue;
        const QByteArray payload = buffer.mid(i + 3, 3 + length);
        buffer.remove(0, i + 10 + length);
        return payload;
    }
    return QByteArray();
}

int missingBytes(const QByteArray &buffer, quint8 sender)
{
    const int n = buffer.size();
    for (int i = 0; i <= n - 6; ++i) {
        if (quint8(buffer.at(i)) != startByte || quint8(buffer.at(i + 1)) != sender)
            continue;
        // With 2 data bytes a frame at i = 0 ends at 12, so a buffer of 9 bytes is 3 short.
        const int end = i + 10 + BoardProtocol::readBe16(buffer, i + 4);
        if (end > n)
            return end - n;
    }
    return 0;
}

bool holdsWholeFrame(const QByteArray &buffer, quint8 sender)
{
    const int n = buffer.size();
    for (int i = 0; i <= n - 6; ++i) {
        if (quint8(buffer.at(i)) == startByte && quint8(buffer.at(i + 1)) == sender
            && i + 10 + BoardProtocol::readBe16(buffer, i + 4) <= n)
            return true;
    }
    return false;
}

} // namespace SerialFrame
