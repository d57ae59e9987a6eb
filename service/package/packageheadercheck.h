#ifndef PACKAGEHEADERCHECK_H
#define PACKAGEHEADERCHECK_H

#include "portkind.h"
#include "packagefileheader.h"

#include <QString>
#include <QtGlobal>

// Checks on a packaged file's header made before anything is written to a
// file or sent to a board.
namespace PackageHeaderCheck {

// Largest payload a packaged file may carry.
constexpr qint64 maxPayloadSize = 16 * 1024 * 1024;
// A flash write request carries its 4-byte address and the packet in a 16-bit length.
constexpr quint32 maxWritePacketLength = 0xFFFF - 4;
// Configuration memory is addressed with 16 bits.
constexpr quint64 configMemoryEnd = 0x10000;

// True when the header describes `payloadLength` bytes consistently: type 1
// or 2, data length and end address, erase pages and write packets a boot
// loader can use, the erased span inside 32-bit addresses, a configuration
// image inside the configuration memory.
bool isConsistent(const PackageFileHeader &header, qint64 payloadLength);

// Erase pages the payload needs; 0 for a page length of 0.
quint32 pageCount(const PackageFileHeader &header);

// The boot loader's link rate as the engine takes it: "500K" for a CAN rate
// (bit 31 clear, bit 30 set), else the decimal value ("115200").
QString speedText(quint32 bootloaderSpeed);

// True when the engine applies the rate on a link of `kind`: a serial baud
// rate on the serial link, a CAN bit rate on the CAN links.
bool speedFitsLink(quint32 bootloaderSpeed, PortKind kind);

} // namespace PackageHeaderCheck

#endif
