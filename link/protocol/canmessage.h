#ifndef CANMESSAGE_H
#define CANMESSAGE_H

// One board message on CAN: the payload followed by its 16-bit checksum (over
// the payload alone, high byte first), cut into frames of at most 8 bytes:
// a single frame when it fits, else first, middles of 8 and a last of 1..8.

#include "canframeid.h"

#include <QByteArray>
#include <QList>

struct CanFrame
{
    quint32 id = 0;
    QByteArray data; // 0..8 bytes

    bool operator==(const CanFrame &o) const { return id == o.id && data == o.data; }
};

namespace CanMessage {

constexpr int maxFrameData = 8;

// The frames of `payload` with the function and direction of `single`
// (the identifier of its single-frame form).
QList<CanFrame> segment(const QByteArray &payload, quint32 single);

// Requests from the tool and replies from the board.
inline QList<CanFrame> request(const QByteArray &payload)
{
    return segment(payload, CanFrameId::toBoard(CanFunction::Request));
}
inline QList<CanFrame> reply(const QByteArray &payload)
{
    return segment(payload, CanFrameId::toTool(CanFunction::Reply));
}

} // namespace CanMessage

#endif
