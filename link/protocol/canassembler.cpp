/*
 * Joins the CAN frames of one message and returns its body once the trailing two-byte checksum
 * matches. feed() filters by id and collects segments; test() empties the buffer whatever the
 * result, so each message starts afresh.
 */
#include "canassembler.h"

#include "boardprotocol.h"

// Bits 10 and 11 are cleared here and in accepts(), so ids differing only there belong to the same
// message stream.
CanAssembler::CanAssembler(quint32 single)
    : base(single & canIdMask & ~(quint32(3) << 10))
{
}

bool CanAssembler::accepts(quint32 id) const
{
    return (id & ~(quint32(3) << 10)) == base;
}

std::optional<QByteArray> CanAssembler::feed(const CanFrame &frame)
{
    if (!accepts(frame.id))
        return std::nullopt;
    const QByteArray data = frame.data.left(CanMessage::maxFrameData);
    switch (CanFrameId::fromRaw(frame.id).segment) {
    case CanSegment::Single:
        // Assigning instead of appending drops any unfinished message.
        assembly = data;
        return test();
    case CanSegment::First:
        assembly = data;
        return std::nullopt;
    case CanSegment::Middle:
        if (assembly.size() + data.size() > maxMessageSize)
            assembly.clear(); // a run of middles without an end is noise
        else
            assembly.append(data);
        return std::nullopt;
    case CanSegment::Last:
        assembly.append(data);
        return test();
    }
    return std::nullopt;
}

std::optional<QByteArray> CanAssembler::test()
{
    const QByteArray message = assembly;
    assembly.clear();
    // Too short to hold a checksum, so it is dropped without counting as spoiled.
    if (message.size() < 2)
        return std::nullopt;
    const QByteArray body = message.left(message.size() - 2);
    if (BoardProtocol::frameChecksum(body) != message.right(2)) {
        ++spoiled;
        return std::nullopt;
    }
    return body;
}
