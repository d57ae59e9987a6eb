#ifndef ADAPTERPACKET_H
#define ADAPTERPACKET_H

// The own USB-CAN adapter's packets, always 64 bytes, unused bytes 0:
//   'S' set bit rate (bytes 1-4: bit/s, big-endian), 'Q' start, 'R' stop;
//   data packets: byte 0 the record count 1..3, then the CanFrameRecords at
//   bytes 1, 21 and 41.

#include "canframerecord.h"

#include <QByteArray>
#include <QList>

namespace AdapterPacket {

constexpr int size = 64;
constexpr int maxRecords = 3;
constexpr quint8 setBitRateCommand = 0x53;
constexpr quint8 startCommand = 0x51;
constexpr quint8 stopCommand = 0x52;
constexpr quint16 vendorId = 0x28E9;
constexpr quint16 productId = 0x028B;
constexpr int interfaceNumber = 0;
constexpr quint8 outEndpoint = 0x03;
constexpr quint8 inEndpoint = 0x83;

QByteArray setBitRate(quint32 bitRate);
QByteArray start();
QByteArray stop();
// Empty for no records or more than maxRecords.
QByteArray data(const QList<CanFrameRecord> &records);
// The records of a data packet; none for a short packet or a count outside 1..3.
QList<CanFrameRecord> records(const QByteArray &packet);

} // namespace AdapterPacket

#endif
