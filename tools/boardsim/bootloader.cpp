/*
 * Keeps a flash image in memory and programs it as a boot loader would. A parallel byte map marks
 * what was erased and not yet written: erasePage() sets the marks, write() checks and clears them,
 * and exit() ends the session by comparing a checksum over the image. Addresses become offsets in
 * one place, where -1 means outside the flash.
 */
#include "bootloader.h"

#include <algorithm>

namespace {

constexpr char erased = char(0xFF);
constexpr quint32 crcPolynomial = 0x04C11DB7;

} // namespace

BootLoader::BootLoader(quint32 flashStart, int flashSize, int pageSize, bool needsErase)
    : flashStart_(flashStart),
      pageSize_(std::max(1, pageSize)),
      needsErase_(needsErase),
      flash_(std::max(0, flashSize), erased),
      writable_(flash_.size(), '\0')
{
}

int BootLoader::offsetOf(quint32 address) const
{
    // The first test keeps the subtraction from wrapping for addresses below flashStart_. An empty
    // flash gives -1 for every address.
    if (address < flashStart_ || address - flashStart_ >= quint32(flash_.size()))
        return -1;
    return int(address - flashStart_);
}

void BootLoader::erasePage(quint32 address)
{
    const int offset = offsetOf(address);
    if (offset < 0)
        return;
    // Pages count from flashStart_: with 2048-byte pages, offset 5000 erases from 4096. The last
    // page may be shorter.
    const int first = offset - offset % pageSize_;
    const int n = std::min(pageSize_, flash_.size() - first);
    flash_.replace(first, n, QByteArray(n, erased));
    writable_.replace(first, n, QByteArray(n, '\1'));
}

bool BootLoader::write(quint32 address, const QByteArray &data)
{
    const int offset = offsetOf(address);
    if (offset < 0)
        return true;
    const int n = std::min(data.size(), flash_.size() - offset);
    if (needsErase_ && writable_.mid(offset, n).contains('\0')) {
        // A packet sent again after its answer was lost programs the bits
        // they already hold: acknowledged, as a real flash would take it.
        return flash_.mid(offset, n) == data.left(n);
    }
    flash_.replace(offset, n, data.constData(), n);
    writable_.replace(offset, n, QByteArray(n, '\0'));
    return true;
}

bool BootLoader::exit(quint32 start, quint32 length, quint32 crc)
{
    // The boot loader is left even when the check below fails.
    active_ = false;
    const int offset = offsetOf(start);
    if (offset < 0 || length > quint32(flash_.size() - offset))
        return false;
    return imageCrc32(flash_.mid(offset, int(length))) == crc;
}

quint32 BootLoader::imageCrc32(const QByteArray &data)
{
    QByteArray padded = data;
    while (padded.size() % 4 != 0)
        padded.append(erased);
    quint32 crc = 0xFFFFFFFF;
    for (int word = 0; word < padded.size(); word += 4) {
        // Bytes 01 02 03 04 enter the CRC as 04 03 02 01.
        for (int k = 3; k >= 0; --k) {
            crc ^= quint32(quint8(padded.at(word + k))) << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000) ? (crc << 1) ^ crcPolynomial : crc << 1;
        }
    }
    return crc;
}
