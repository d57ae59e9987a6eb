/*
 * Builds and reads the adapter's fixed-size USB packets. Commands and data packets are both
 * zero-filled to the full size, and records() reverses what data() packs, using the count in byte
 * 0.
 */
#include "adapterpacket.h"

#include "boardprotocol.h"

namespace AdapterPacket {

namespace {
QByteArray command(quint8 code, const QByteArray &argument = QByteArray())
{
    QByteArray out(size, '\0');
    out[0] = char(code);
    // Replacing as many bytes as the argument has keeps the packet at 64. A rate of 500000 gives
    // 53 00 07 A1 20, then zeros.
    out.replace(1, argument.size(), argument);
    return out;
}
} // namespace

QByteArray setBitRate(quint32 bitRate)
{
    QByteArray rate;
    BoardProtocol::appendBe32(rate, bitRate);
    return command(setBitRateCommand, rate);
}

QByteArray start()
{
    return command(startCommand);
}

QByteArray stop()
{
    return command(stopCommand);
}

QByteArray data(const QList<CanFrameRecord> &records)
{
    if (records.isEmpty() || records.size() > maxRecords)
        return QByteArray();
    QByteArray out(1, char(records.size()));
    for (const CanFrameRecord &r : records)
        out += r.encode();
    // Three 20-byte records and the count take 61 bytes, leaving three to fill.
    out.append(QByteArray(size - out.size(), '\0'));
    return out;
}

QList<CanFrameRecord> records(const QByteArray &packet)
{
    QList<CanFrameRecord> out;
    if (packet.size() < size)
        return out;
    const int count = quint8(packet.at(0));
    if (count < 1 || count > maxRecords)
        return out;
    for (int i = 0; i < count; ++i)
        out.append(CanFrameRecord::decode(packet, 1 + i * CanFrameRecord::size));
    return out;
}

} // namespace AdapterPacket
