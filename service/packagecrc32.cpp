/*
 * Computes the checksum one byte at a time from a table built at compile time. An empty array
 * gives the start value, 0xFFFFFFFF.
 */
#include "service/packagecrc32.h"

#include <array>

namespace {

constexpr quint32 polynomial = 0x04C11DB7;

constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        // The byte starts in the top bits because this CRC shifts out its highest bit first.
        quint32 r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ polynomial : r << 1;
        table[i] = r;
    }
    return table;
}

constexpr std::array<quint32, 256> table = makeTable();

inline quint32 feed(quint32 crc, quint8 byte)
{
    return (crc << 8) ^ table[(crc >> 24) ^ byte];
}

} // namespace

quint32 packageCrc32(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const quint8 *>(data.constData());
    const int whole = data.size() / 4 * 4;
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < whole; i += 4) {
        // Highest address first: this is the top byte of a little-endian word.
        crc = feed(crc, bytes[i + 3]);
        crc = feed(crc, bytes[i + 2]);
        crc = feed(crc, bytes[i + 1]);
        crc = feed(crc, bytes[i]);
    }
    if (whole < data.size()) {
        // With 5 bytes of data, the fifth becomes word[0] and the tail is fed as FF, FF, FF, then
        // that byte.
        quint8 word[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (int i = whole; i < data.size(); ++i)
            word[i - whole] = bytes[i];
        for (int i = 3; i >= 0; --i)
            crc = feed(crc, word[i]);
    }
    return crc;
}
