#ifndef PACKAGEFILEHEADER_H
#define PACKAGEFILEHEADER_H

// Packaged file (".kqp" program, ".kqc" config): a 256-byte plain header, then
// the payload zero-padded to whole 16-byte blocks, each block encrypted alone
// with AES-128 (ECB). Every number in the header is unsigned 32-bit big-endian.
//
//   0 magic "QUARN-VALE" (10 bytes)   62 end_address         90 file_time
//  10 file_version                    66 data_length         94 board_type
//  14 file_type                       70 crc32               98 explain (32 bytes)
//  18 hardware_type (32 bytes)        74 flash_address_page_length
//  50 hardware_version                78 flash_write_packet_length
//  54 software_version                82 reserved            130 filler to 256
//  58 start_address                   86 bootloader_speed

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace PackageFormat {

constexpr int headerSize = 256;
constexpr int fieldsSize = 130;
constexpr int magicSize = 10;
constexpr int textSize = 32;
constexpr int blockSize = 16;
constexpr int keySize = 16;
constexpr quint32 currentVersion = 2;
// bootloader_speed: with bit 31 clear and bit 30 set, bits 0-29 are a CAN bit
// rate in kbit/s; any other value is a serial baud rate.
constexpr quint32 bootloaderCanFlag = 1u << 30;
constexpr quint32 bootloaderRateMask = bootloaderCanFlag - 1;
constexpr char magic[magicSize + 1] = "QUARN-VALE";

} // namespace PackageFormat

enum class PackageFileType : quint32 {
    Program = 1,
    Config = 2,
};

// The first 130 bytes of a packaged file, numbers in host order.
struct PackageFileHeader
{
    using Text = std::array<char, PackageFormat::textSize>;

    std::array<char, PackageFormat::magicSize> magic = makeMagic();
    quint32 file_version = 0;
    quint32 file_type = 0;
    Text hardware_type{};
    quint32 hardware_version = 0;
    quint32 software_version = 0;
    quint32 start_address = 0;
    quint32 end_address = 0;
    quint32 data_length = 0;
    quint32 crc32 = 0;
    quint32 flash_address_page_length = 0;
    quint32 flash_write_packet_length = 0;
    quint32 reserved = 0;
    quint32 bootloader_speed = 0;
    quint32 file_time = 0;
    quint32 board_type = 0;
    Text explain{};

    // The 130 field bytes in file order.
    QByteArray toBytes() const;
    // Parses the fields from the start of `bytes`; nothing when fewer than 130
    // bytes. The magic is copied, not checked.
    static std::optional<PackageFileHeader> fromBytes(const QByteArray &bytes);
    static bool startsWithMagic(const QByteArray &bytes);

    // One byte per UTF-16 unit (units above 0xFF give 0), at most 32, zero-filled.
    static Text encodeText(const QString &text);
    // One character per byte up to the first zero byte, as encodeText wrote it.
    static QString decodeText(const Text &field);

private:
    static std::array<char, PackageFormat::magicSize> makeMagic();
};

#endif
