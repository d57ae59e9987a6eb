#ifndef BOOTLOADER_H
#define BOOTLOADER_H

#include <QByteArray>
#include <QtGlobal>

// The board's boot loader and the application flash it programs. The flash
// covers [flashStart, flashStart + size); erased bytes read 0xFF. Requests for
// addresses outside it change nothing there. As on real flash, a byte can be
// written once after an erase of its page; the pages hold the old application
// at start, so each must be erased before it is written.
class BootLoader
{
public:
    // `needsErase` false accepts every write.
    BootLoader(quint32 flashStart, int flashSize, int pageSize, bool needsErase = true);

    bool active() const { return active_; }
    void enter() { active_ = true; }

    // Erases the page that holds `address`.
    void erasePage(quint32 address);
    // False, and nothing written, when a byte was not erased since it was
    // last written (or since start).
    bool write(quint32 address, const QByteArray &data);
    // Leaves the boot loader. True when the `length` bytes from `start` lie in
    // the flash and their checksum is `crc`.
    bool exit(quint32 start, quint32 length, quint32 crc);

    const QByteArray &flash() const { return flash_; }

    // CRC-32/MPEG-2 over the data padded with 0xFF to whole 32-bit words, each
    // word taken little-endian and fed most significant bit first.
    static quint32 imageCrc32(const QByteArray &data);

private:
    // Offset of `address` in the flash, or -1 outside it.
    int offsetOf(quint32 address) const;

    quint32 flashStart_;
    int pageSize_;
    bool needsErase_;
    QByteArray flash_;
    QByteArray writable_; // per byte: 1 when erased and not written since
    bool active_ = false;
};

#endif
