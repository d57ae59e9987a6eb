/*
 * Checks the adapter's packet format in both directions without a device. On the way out
 * CanMessage cuts a payload into frames, each frame becomes a 20-byte record, and up to three
 * records go behind a count byte in a 64-byte packet. On the way in the records are taken out
 * again and packetReplies feeds them to an assembler. The caller keeps that assembler between
 * packets, since a reply may be spread over more than one.
 */
#include <QtTest>

#include "adapterpacket.h"
#include "boardprotocol.h"
#include "quarnvalecan.h"

using namespace BoardProtocol;

Q_DECLARE_METATYPE(QList<CanFrameRecord>)

// The own adapter's USB packets and the receive side's reassembly, from bytes.
class TstAdapterPacket : public QObject
{
    Q_OBJECT
private slots:
    void commandPackets_data();
    void commandPackets();
    void dataPackets_data();
    void dataPackets();
    void inPackets_data();
    void inPackets();
    void repliesInPackets();
};

void TstAdapterPacket::commandPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("head");
    // The rate follows the command byte as four bytes, high byte first: 1000000 is 0x000F4240, so
    // 00 0f 42 40.
    QTest::newRow("bit rate 1000K") << AdapterPacket::setBitRate(1000000) << QByteArray::fromHex("53000f4240");
    QTest::newRow("bit rate 250K") << AdapterPacket::setBitRate(250000) << QByteArray::fromHex("530003d090");
    QTest::newRow("start") << AdapterPacket::start() << QByteArray::fromHex("51");
    QTest::newRow("stop") << AdapterPacket::stop() << QByteArray::fromHex("52");
}

void TstAdapterPacket::commandPackets()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, head);
    QCOMPARE(packet, head + QByteArray(AdapterPacket::size - head.size(), '\0'));
}

void TstAdapterPacket::dataPackets_data()
{
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<QList<int>>("packetCounts");
    QTest::newRow("3 bytes: one record") << 3 << QList<int>{1};
    QTest::newRow("17 with checksum: three records") << 15 << QList<int>{3};
    // Two checksum bytes are added to the payload and the sum is cut into frames of up to 8: 23 +
    // 2 = 25 gives 8 + 8 + 8 + 1, four records, so packets of 3 and 1.
    QTest::newRow("25 with checksum: 3 + 1") << 23 << QList<int>{3, 1};
    QTest::newRow("49 with checksum: 3 + 3 + 1") << 47 << QList<int>{3, 3, 1};
}

// What writePayload puts on the wire, read back packet by packet.
void TstAdapterPacket::dataPackets()
{
    QFETCH(int, payloadSize);
    QFETCH(QList<int>, packetCounts);
    const QByteArray payload = makePayload(CmdWriteRam, QByteArray(payloadSize - 3, '\x5a'));
    QList<CanFrameRecord> records;
    for (const CanFrame &frame : CanMessage::request(payload))
        records.append(CanFrameRecord::fromFrame(frame));
    QList<int> counts;
    QByteArray joined;
    for (int at = 0; at < records.size(); at += AdapterPacket::maxRecords) {
        const QByteArray packet = AdapterPacket::data(records.mid(at, AdapterPacket::maxRecords));
        QCOMPARE(packet.size(), AdapterPacket::size);
        counts.append(quint8(packet.at(0)));
        const QList<CanFrameRecord> back = AdapterPacket::records(packet);
        QCOMPARE(back.size(), counts.last());
        for (int i = 0; i < back.size(); ++i) {
            // Records start behind the count byte, at 1, 21 and 41; within a record byte 8 is the
            // extended flag and byte 9 the data length.
            const int offset = 1 + i * CanFrameRecord::size;
            QCOMPARE(quint8(packet.at(offset + 8)), quint8(1)); // extended
            QCOMPARE(quint8(packet.at(offset + 9)), quint8(back.at(i).data.size()));
            joined += back.at(i).data;
        }
        // Unused room must be zero: 43 bytes behind a single record, 3 behind three.
        QCOMPARE(packet.mid(1 + back.size() * CanFrameRecord::size), QByteArray(64 - 1 - back.size() * 20, '\0'));
    }
    QCOMPARE(counts, packetCounts);
    QCOMPARE(joined, payload + frameChecksum(payload));
    // The identifier goes out low byte first: 0x06183000 marks a message in a single frame,
    // 0x06183400 the first frame of several.
    QCOMPARE(records.first().encode().left(4), QByteArray::fromHex(records.size() == 1 ? "00301806" : "00341806"));
}

void TstAdapterPacket::inPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("records");
    const QByteArray one = AdapterPacket::data({CanFrameRecord{0x070C6000, true, QByteArray::fromHex("a3000000a3")}});
    QByteArray count0 = one, count4 = one, long9 = one;
    count0[0] = 0;
    // Four records would need 1 + 4 * 20 = 81 bytes, more than a packet has; such a packet must
    // give no records, not the three that fit.
    count4[0] = 4;
    long9[10] = 9; // length above 8 is cut to 8
    QTest::newRow("one record") << one << 1;
    QTest::newRow("count 0") << count0 << 0;
    QTest::newRow("count 4") << count4 << 0;
    QTest::newRow("short packet") << one.left(63) << 0;
    QTest::newRow("length 9") << long9 << 1;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TstAdapterPacket::inPackets()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, records);
    const QList<CanFrameRecord> got = AdapterPacket::records(packet);
    QCOMPARE(got.size(), records);
    for (const CanFrameRecord &r : got)
        QVERIFY(r.data.size() <= 8);
}

// Frames after an accepted reply are examined at once; a reply that spans
// packets completes with the later packet.
void TstAdapterPacket::repliesInPackets()
{
    const QByteArray a = makePayload(CmdCurrent);
    // Five data bytes make a message of 3 + 5 + 2 = 10 bytes, a frame of 8 and one of 2, so this
    // reply can be split between packets.
    const QByteArray b = makePayload(CmdVersion, QByteArray::fromHex("0102020300"));
    QList<CanFrameRecord> aRecords, bRecords;
    for (const CanFrame &f : CanMessage::reply(a))
        aRecords.append(CanFrameRecord::fromFrame(f));
    for (const CanFrame &f : CanMessage::reply(b))
        bRecords.append(CanFrameRecord::fromFrame(f));
    QCOMPARE(bRecords.size(), 2);

    // All three calls share this assembler: it holds the first part of b after the first call, and
    // a new one could not complete b in the second.
    CanAssembler assembler(CanFrameId::toTool(CanFunction::Reply));
    QCOMPARE(QuarnvaleCan::packetReplies(assembler, {aRecords.at(0), bRecords.at(0)}), QList<QByteArray>{a});
    QCOMPARE(QuarnvaleCan::packetReplies(assembler, {bRecords.at(1)}), QList<QByteArray>{b});
    QCOMPARE(QuarnvaleCan::packetReplies(assembler, {bRecords.at(0), bRecords.at(1), aRecords.at(0)}),
             (QList<QByteArray>{b, a}));
}

QTEST_MAIN(TstAdapterPacket)
#include "tst_adapterpacket.moc"
