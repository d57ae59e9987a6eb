#ifndef CANASSEMBLER_H
#define CANASSEMBLER_H

#include "canmessage.h"

#include <QByteArray>
#include <optional>
#include <utility>

// Puts one direction's messages back together, one frame at a time. Only the
// four segment identifiers of that direction are taken; others are ignored.
// A single or first frame always starts a new message: bytes left from an
// unfinished one are dropped. A single or last frame ends the message, which
// is handed out without its checksum when the checksum matches and dropped
// when it does not.
class CanAssembler
{
public:
    // `single`: the single-frame identifier of the direction to assemble.
    explicit CanAssembler(quint32 single);

    bool accepts(quint32 id) const;
    // The whole payload when `frame` completes a valid message.
    std::optional<QByteArray> feed(const CanFrame &frame);
    void clear() { assembly.clear(); }
    // Whole messages that failed their checksum since the last call.
    int takeSpoiled() { return std::exchange(spoiled, 0); }

    // Upper bound on a message: a 16-bit length, its header and checksum.
    static constexpr int maxMessageSize = 0xFFFF + 3 + 2;

private:
    std::optional<QByteArray> test();

    quint32 base;
    QByteArray assembly;
    int spoiled = 0;
};

#endif
