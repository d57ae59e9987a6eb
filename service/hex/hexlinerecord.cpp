/*
 * Reads one text line as a record, digit pair by digit pair, and returns at the first problem. The
 * fields are filled on the way, so after a failure they can hold part of this line or values of an
 * earlier parse. Characters after the checksum pair are not looked at.
 */
#include "hexlinerecord.h"

#include <optional>

namespace {

constexpr quint8 lastRecordType = 5;

int nibble(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::optional<quint8> pairAt(const QString &line, int pos)
{
    if (pos + 2 > line.size())
        return std::nullopt;
    const int high = nibble(line.at(pos));
    const int low = nibble(line.at(pos + 1));
    if (high < 0 || low < 0)
        return std::nullopt;
    return quint8(high << 4 | low);
}

} // namespace

qint32 HexLineRecord::parse(const QString &line)
{
    if (!line.startsWith(QLatin1Char(':')))
        return NoRecordMark;
    int pos = 1;
    // The position advances even when a pair is unreadable, so the four header pairs can be read
    // in a row and tested together.
    const auto next = [&line, &pos] {
        const std::optional<quint8> b = pairAt(line, pos);
        pos += 2;
        return b;
    };
    const auto c = next(), high = next(), low = next(), t = next();
    if (!c || !high || !low || !t)
        return Malformed;
    count = *c;
    address = quint16(*high << 8 | *low);
    type = *t;
    if (type > lastRecordType)
        return UnknownType;
    quint32 sum = count + *high + *low + type;
    data.clear();
    for (int i = 0; i < count; ++i) {
        const auto b = next();
        if (!b)
            return Malformed;
        data.append(char(*b));
        sum += *b;
    }
    const auto check = next();
    if (!check)
        return Malformed;
    checksum = *check;
    // For ":00000001FF" the sum is 1 and 256 - 1 gives 0xFF. A sum that is a multiple of 256 gives
    // 256, which the cast turns into 0.
    return checksum == quint8(256 - sum % 256) ? Ok : BadChecksum;
}
