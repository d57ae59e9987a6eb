#include "redactedhex.h"

#include "boardprotocol.h"

using namespace BoardProtocol;

// Bytes of the payload before the data that must not be logged.
static int protectedDataStart(quint8 command)
{
    switch (command) {
    case CmdWriteFlash:   // command, length, 32-bit address
        return headerSize + 4;
    case CmdWriteRam:     // command, length, 16-bit address, 16-bit count
    case CmdReadRamReply:
        return headerSize + 4;
    default:
        return -1;
    }
}

QString redactedHex(const QByteArray &bytes, int payloadOffset)
{
    if (payloadOffset < 0 || payloadOffset >= bytes.size())
        return hex(bytes);
    const int start = protectedDataStart(quint8(bytes.at(payloadOffset)));
    if (start < 0)
        return hex(bytes);
    const int headerEnd = qMin(bytes.size(), payloadOffset + start);
    const int declared = bytes.size() >= payloadOffset + headerSize ? readBe16(bytes, payloadOffset + 1) : 0;
    const int dataLength = qMax(0, declared - (start - headerSize));
    return hex(bytes.left(headerEnd)) + QStringLiteral(" <%1 data bytes>").arg(dataLength);
}
