/*
 * Packs and unpacks the board link's CAN identifiers at compile time. A function, two node
 * addresses and a segment go through raw() into one number, and fromRaw() takes them apart again,
 * so a caller can change the segment alone. The two direction helpers differ only in which node
 * constant is the destination and which the source.
 */
#ifndef CANFRAMEID_H
#define CANFRAMEID_H

// The board link's 29-bit extended CAN identifier:
//   bits 24-28 function, 18-23 destination node, 12-17 source node,
//   10-11 segment, 0-9 zero.

#include <QtGlobal>

enum class CanFunction : quint8 {
    Request = 0x06,
    Reply = 0x07,
    ConnectRequest = 0x10,
    ConnectReply = 0x11,
    DisconnectNotice = 0x12,
};

enum class CanSegment : quint8 {
    Single = 0,
    First = 1,
    Middle = 2,
    Last = 3,
};

constexpr quint8 BoardNodeAddress = 6;
constexpr quint8 ToolNodeAddress = 3;

struct CanFrameId
{
    quint8 function = 0;
    quint8 destination = 0;
    quint8 source = 0;
    CanSegment segment = CanSegment::Single;

    constexpr quint32 raw() const
    {
        // Each masked field loses its excess high bits instead of spilling into its neighbour. A
        // request to the board gives 0x06 << 24, 6 << 18 = 0x180000 and 3 << 12 = 0x3000, together
        // 0x06183000.
        return (quint32(function & 0x1F) << 24) | (quint32(destination & 0x3F) << 18)
            | (quint32(source & 0x3F) << 12) | (quint32(segment) << 10);
    }

    static constexpr CanFrameId fromRaw(quint32 id)
    {
        // Bits 0-9 and 29-31 are dropped, so raw() of the result equals `id & canIdMask`.
        return CanFrameId{quint8((id >> 24) & 0x1F), quint8((id >> 18) & 0x3F), quint8((id >> 12) & 0x3F),
                          CanSegment((id >> 10) & 0x3)};
    }

    // Frames from the tool to the board and back.
    static constexpr quint32 toBoard(CanFunction f, CanSegment s = CanSegment::Single)
    {
        return CanFrameId{quint8(f), BoardNodeAddress, ToolNodeAddress, s}.raw();
    }
    static constexpr quint32 toTool(CanFunction f, CanSegment s = CanSegment::Single)
    {
        return CanFrameId{quint8(f), ToolNodeAddress, BoardNodeAddress, s}.raw();
    }
};

// The sender clears the low ten bits.
constexpr quint32 canIdMask = 0x1FFFFC00;

static_assert(CanFrameId::toBoard(CanFunction::Request) == 0x06183000, "request identifier");
static_assert(CanFrameId::toTool(CanFunction::Reply, CanSegment::Last) == 0x070C6C00, "reply identifier");
static_assert(CanFrameId::toBoard(CanFunction::ConnectRequest) == 0x10183000, "connect identifier");
static_assert(CanFrameId::toTool(CanFunction::ConnectReply) == 0x110C6000, "connect reply identifier");
static_assert(CanFrameId::toBoard(CanFunction::DisconnectNotice) == 0x12183000, "disconnect identifier");

#endif
