// Intel-HEX firmware images.

#include "intelhexreader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    IntelHexReader reader;
    reader.decode(in);
    const std::optional<std::uint32_t> low = reader.lowestAddress();
    const std::optional<std::uint32_t> high = reader.highestAddress();
    // Either both addresses exist or neither does. When they exist, each must hold a byte; low may
    // equal high, as in an image of one byte.
    if (low.has_value() != high.has_value() || (low && (!reader.byteAt(*low) || !reader.byteAt(*high) || *low > *high)))
        __builtin_trap();
    std::size_t bytes = 0;
    for (const auto &[address, byte] : reader.image()) {
        if (reader.byteAt(address) != byte)
            __builtin_trap();
        ++bytes;
    }
    // Walking the image must visit as many bytes as size() claims, and the message lists stay
    // capped however many bad lines the input has.
    if (bytes != reader.image().size() || reader.errors().size() > IntelHexReader::keptMessages
        || reader.warnings().size() > IntelHexReader::keptMessages)
        __builtin_trap();
    return 0;
}
