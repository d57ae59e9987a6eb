/*
 * Converts the header between host-order fields and its 130-byte big-endian form. toBytes appends
 * the fields and fromBytes takes them off again through Reader, each in its own hand-written list,
 * so a field added or moved in one has to change in the other and in fieldsSize. Text fields are
 * fixed arrays that encodeText and decodeText map to and from strings, one byte per character.
 */
#include "packagefileheader.h"

#include <QtEndian>

#include <cstring>

namespace {

void appendBe32(QByteArray &out, quint32 value)
{
    // 0x12345678 is stored as 12 34 56 78 whatever the byte order of the host.
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

template<std::size_t N>
void appendArray(QByteArray &out, const std::array<char, N> &field)
{
    out.append(field.data(), int(N));
}

// Steps a raw pointer through the bytes without bounds checks. fromBytes tests for 130 bytes
// before it creates one, and its reads add up to exactly that.
class Reader
{
public:
    explicit Reader(const char *data) : pos(data) {}
    quint32 be32()
    {
        const quint32 value = qFromBigEndian<quint32>(pos);
        pos += 4;
        return value;
    }
    template<std::size_t N>
    void array(std::array<char, N> &field)
    {
        std::memcpy(field.data(), pos, N);
        pos += N;
    }

private:
    const char *pos;
};

} // namespace

std::array<char, PackageFormat::magicSize> PackageFileHeader::makeMagic()
{
    // Copies the ten characters only; the literal's closing zero is not part of the file format.
    std::array<char, PackageFormat::magicSize> m{};
    std::memcpy(m.data(), PackageFormat::magic, m.size());
    return m;
}

QByteArray PackageFileHeader::toBytes() const
{
    QByteArray out;
    out.reserve(PackageFormat::fieldsSize);
    appendArray(out, magic);
    appendBe32(out, file_version);
    appendBe32(out, file_type);
    appendArray(out, hardware_type);
    appendBe32(out, hardware_version);
    appendBe32(out, software_version);
    appendBe32(out, start_address);
    appendBe32(out, end_address);
    appendBe32(out, data_length);
    appendBe32(out, crc32);
    appendBe32(out, flash_address_page_length);
    appendBe32(out, flash_write_packet_length);
    appendBe32(out, reserved);
    appendBe32(out, bootloader_speed);
    appendBe32(out, file_time);
    appendBe32(out, board_type);
    appendArray(out, explain);
    return out;
}

std::optional<PackageFileHeader> PackageFileHeader::fromBytes(const QByteArray &bytes)
{
    if (bytes.size() < PackageFormat::fieldsSize)
        return std::nullopt;
    PackageFileHeader h;
    Reader r(bytes.constData());
    r.array(h.magic);
    h.file_version = r.be32();
    h.file_type = r.be32();
    r.array(h.hardware_type);
    h.hardware_version = r.be32();
    h.software_version = r.be32();
    h.start_address = r.be32();
    h.end_address = r.be32();
    h.data_length = r.be32();
    h.crc32 = r.be32();
    h.flash_address_page_length = r.be32();
    h.flash_write_packet_length = r.be32();
    h.reserved = r.be32();
    h.bootloader_speed = r.be32();
    h.file_time = r.be32();
    h.board_type = r.be32();
    r.array(h.explain);
    return h;
}

bool PackageFileHeader::startsWithMagic(const QByteArray &bytes)
{
    // fromRawData wraps the constant without copying it. Input shorter than the magic gives false.
    return bytes.startsWith(QByteArray::fromRawData(PackageFormat::magic, PackageFormat::magicSize));
}

PackageFileHeader::Text PackageFileHeader::encodeText(const QString &text)
{
    Text field{};
    const int n = qMin(text.size(), PackageFormat::textSize);
    for (int i = 0; i < n; ++i) {
        const ushort unit = text.at(i).unicode();
        // A unit replaced by zero also ends the text for decodeText: "AΩB" is stored as 41 00 42
        // and reads back as "A".
        field[std::size_t(i)] = unit <= 0xFF ? char(unit) : '\0';
    }
    return field;
}

QString PackageFileHeader::decodeText(const Text &field)
{
    // A text of 32 characters fills the field and leaves no zero byte, so the search is bounded by
    // the field size and the whole field is then taken.
    const void *zero = std::memchr(field.data(), 0, field.size());
    const int length = zero ? int(static_cast<const char *>(zero) - field.data()) : int(field.size());
    return QString::fromLatin1(field.data(), length);
}
