/*
 * Decides whether a header's numbers agree with each other and with the payload, and interprets
 * the boot loader speed field. isConsistent tests the length, then the end address, then the
 * limits of the file type, with pageCount giving the span to erase. speedText and speedFitsLink
 * both rely on isCanRate to tell the two speed encodings apart.
 */
#include "packageheadercheck.h"

#include <algorithm>
#include <iterator>

namespace PackageHeaderCheck {

namespace {

// The rates the engine sets on each kind of link.
constexpr quint32 serialRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr quint32 canRatesK[] = {5, 10, 20, 40, 50, 80, 100, 125, 200, 250, 400, 500, 666, 800, 1000};

constexpr quint64 addressSpace = Q_UINT64_C(1) << 32;

bool isCanRate(quint32 speed)
{
    return (speed & 0x80000000u) == 0 && (speed & PackageFormat::bootloaderCanFlag) != 0;
}

template <typename Table>
bool contains(const Table &table, quint32 value)
{
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

} // namespace

quint32 pageCount(const PackageFileHeader &header)
{
    const quint32 page = header.flash_address_page_length;
    if (page == 0)
        return 0;
    // Rounds up: 2049 bytes in pages of 1024 need (2049 + 1023) / 1024 = 3 pages. The 64-bit sum
    // cannot wrap.
    return quint32((quint64(header.data_length) + page - 1) / page);
}

bool isConsistent(const PackageFileHeader &header, qint64 payloadLength)
{
    if (payloadLength < 0 || payloadLength > maxPayloadSize || quint64(payloadLength) != header.data_length)
        return false;
    // The sum wraps at 32 bits, so 0x1000 bytes at 0xFFFFF000 need an end address of 0.
    if (header.end_address != quint32(header.start_address + header.data_length))
        return false;
    switch (PackageFileType(header.file_type)) {
    case PackageFileType::Program: {
        if (header.flash_address_page_length == 0)
            return false;
        if (header.flash_write_packet_length == 0 || header.flash_write_packet_length > maxWritePacketLength)
            return false;
        // Whole pages are erased, so the limit applies to 3072 bytes in the example of 2049, not
        // to the data alone.
        const quint64 erased = quint64(pageCount(header)) * header.flash_address_page_length;
        return header.start_address + erased <= addressSpace;
    }
    case PackageFileType::Config:
        return quint64(header.start_address) + header.data_length <= configMemoryEnd;
    }
    // Reached when file_type is neither 1 nor 2, since the cast accepts any number.
    return false;
}

QString speedText(quint32 bootloaderSpeed)
{
    // 0x400001F4 has bit 30 set and 500 in its low bits, which gives "500K".
    if (isCanRate(bootloaderSpeed))
        return QString::number(bootloaderSpeed & PackageFormat::bootloaderRateMask) + QLatin1Char('K');
    return QString::number(bootloaderSpeed);
}

bool speedFitsLink(quint32 bootloaderSpeed, PortKind kind)
{
    if (kind == SerialPortKind)
        return !isCanRate(bootloaderSpeed) && contains(serialRates, bootloaderSpeed);
    return isCanRate(bootloaderSpeed) && contains(canRatesK, bootloaderSpeed & PackageFormat::bootloaderRateMask);
}

} // namespace PackageHeaderCheck
