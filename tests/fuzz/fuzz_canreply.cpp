// CAN replies: a stream of frames of the reply identifiers (and others) put
// back together, each whole message decoded.
//
// Input: per frame one control byte (bits 0-1 segment, bits 2-5 data length
// up to 15, bit 7 a raw 32-bit identifier follows instead), then the data.

#include "fuzzinput.h"

#include "canassembler.h"
#include "commondeal.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const quint32 single = CanFrameId::toTool(CanFunction::Reply);
    CanAssembler assembler(single);
    CommonDeal codec;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        CanFrame frame;
        frame.id = single | quint32(control & 3) << 10;
        if (control & 0x80) {
            if (size - at < 4)
                break;
            frame.id = qFromLittleEndian<quint32>(data + at);
            at += 4;
        }
        const std::size_t length = std::min<std::size_t>((control >> 2) & 0xF, size - at);
        frame.data = FuzzInput::bytes(data + at, length);
        at += length;
        if (const std::optional<QByteArray> message = assembler.feed(frame))
            codec.decodePayload(*message);
    }
    return 0;
}
