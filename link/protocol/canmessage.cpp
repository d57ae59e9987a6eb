/*
 * Cuts a payload and its checksum into CAN frames that share the function and addresses of one
 * identifier and differ in their segment bits.
 */
#include "canmessage.h"

#include "boardprotocol.h"

namespace CanMessage {

QList<CanFrame> segment(const QByteArray &payload, quint32 single)
{
    const QByteArray message = payload + BoardProtocol::frameChecksum(payload);
    const auto id = [single](CanSegment s) {
        CanFrameId f = CanFrameId::fromRaw(single);
        f.segment = s;
        return f.raw();
    };
    QList<CanFrame> frames;
    if (message.size() <= maxFrameData) {
        frames.append({id(CanSegment::Single), message});
        return frames;
    }
    frames.append({id(CanSegment::First), message.left(maxFrameData)});
    int at = maxFrameData;
    // The strict comparison leaves 1 to 8 bytes for the last frame: 16 bytes go out as 8 + 8
    // without a middle, 17 as 8 + 8 + 1.
    while (message.size() - at > maxFrameData) {
        frames.append({id(CanSegment::Middle), message.mid(at, maxFrameData)});
        at += maxFrameData;
    }
    frames.append({id(CanSegment::Last), message.mid(at)});
    return frames;
}

} // namespace CanMessage
