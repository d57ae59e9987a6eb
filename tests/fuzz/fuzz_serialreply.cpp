// Serial replies: bytes arrive in chunks, whole frames are cut out of the
// buffer and each payload is decoded.

#include "fuzzinput.h"

#include "commondeal.h"
#include "serialframe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets how many bytes arrive at a time.
    const std::size_t chunk = data[0] % 64 + 1;
    const QByteArray input = FuzzInput::bytes(data + 1, size - 1);
    CommonDeal codec;
    QByteArray buffer;
    for (int at = 0; at < input.size(); at += int(chunk)) {
        buffer.append(input.mid(at, int(chunk)));
        for (QByteArray payload = SerialFrame::parse(buffer, SerialFrame::boardAddress); !payload.isEmpty();
             payload = SerialFrame::parse(buffer, SerialFrame::boardAddress))
            codec.decodePayload(payload);
    }
    return 0;
}
