// The own adapter's IN packets: 64-byte packets cut into frame records, the
// reply frames among them put back together and decoded.

#include "fuzzinput.h"

#include "adapterpacket.h"
#include "canassembler.h"
#include "commondeal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = FuzzInput::bytes(data, size);
    CanAssembler assembler(CanFrameId::toTool(CanFunction::Reply));
    CommonDeal codec;
    // A short tail is a short read: no records.
    for (int at = 0; at < input.size(); at += AdapterPacket::size) {
        const QList<CanFrameRecord> records = AdapterPacket::records(input.mid(at, AdapterPacket::size));
        for (const CanFrameRecord &record : records) {
            if (const std::optional<QByteArray> message = assembler.feed(record.frame()))
                codec.decodePayload(*message);
        }
    }
    return 0;
}
