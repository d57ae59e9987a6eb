#include "packagecrc32.h"

#include <QtEndian>

#include <array>

namespace {

constexpr quint32 polynomial = 0x04C11DB7;

// tables[0] advances the register by one byte; tables[k] by one byte followed
// by k zero bytes, so that a whole 32-bit word takes four look-ups.
using Tables = std::array<std::array<quint32, 256>, 4>;

constexpr Tables makeTables()
{
    Tables t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ polynomial : r << 1;
        t[0][i] = r;
    }
    for (std::size_t k = 1; k < 4; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return t;
}

constexpr Tables tables = makeTables();

// Feeds one word most significant bit first.
inline quint32 feedWord(quint32 crc, quint32 word)
{
    const quint32 x = crc ^ word;
    return tables[3][x >> 24] ^ tables[2][(x >> 16) & 0xFF] ^ tables[1][(x >> 8) & 0xFF] ^ tables[0][x & 0xFF];
}

} // namespace

quint32 packageCrc32(const QByteArray &data)
{
    const char *bytes = data.constData();
    const int whole = data.size() / 4 * 4;
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < whole; i += 4)
        crc = feedWord(crc, qFromLittleEndian<quint32>(bytes + i));
    if (whole < data.size()) {
        char last[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
        for (int i = whole; i < data.size(); ++i)
            last[i - whole] = bytes[i];
        crc = feedWord(crc, qFromLittleEndian<quint32>(last));
    }
    return crc;
}
