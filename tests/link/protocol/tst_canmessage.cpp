/*
 * Checks how a payload travels as CAN frames: the fields packed into an identifier, the cutting of
 * a message into frames of up to 8 bytes, and the assembler that joins reply frames again. A
 * message is the payload followed by its checksum, and the segment field of each identifier tells
 * whether a frame is the only one, the first, a middle one or the last. The assembler is fed one
 * frame at a time and gives a payload only on the frame that completes a valid reply, so the order
 * of the frames matters.
 */
#include <QtTest>

#include "boardprotocol.h"
#include "canassembler.h"
#include "canframeid.h"
#include "canmessage.h"

using namespace BoardProtocol;

// Makes the frame list known to Qt's meta type system, through which the reassembly rows store and
// fetch it.
Q_DECLARE_METATYPE(QList<CanFrame>)

// Identifier layout, segmenting and reassembly: pure functions, no bus.
class TstCanMessage : public QObject
{
    Q_OBJECT
private slots:
    void identifierLayout_data();
    void identifierLayout();
    void segmenting_data();
    void segmenting();
    void reassembly_data();
    void reassembly();
};

// The 5 bytes taken off are the command, two length bytes and two checksum bytes, so messageSize
// must be at least 5; a size of 9 gives the data 01 02 03 04. The counting values make swapped or
// missing frames show up in the comparison.
static QByteArray payloadOfMessage(int messageSize)
{
    // A payload whose message (payload and checksum) has `messageSize` bytes.
    QByteArray data;
    for (int i = 0; i < messageSize - 5; ++i)
        data.append(char(i + 1));
    return makePayload(0x12, data);
}

void TstCanMessage::identifierLayout_data()
{
    QTest::addColumn<quint32>("raw");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("destination");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("segment");
    // The function starts at bit 24, the destination at bit 18, the source at bit 12 and the
    // segment at bit 10. So 0x06183000 is function 6, 6 << 18 = 0x180000 for destination 6 and 3
    // << 12 = 0x3000 for source 3, with segment 0.
    QTest::newRow("request single") << 0x06183000u << 0x06 << 6 << 3 << 0;
    QTest::newRow("request first") << 0x06183400u << 0x06 << 6 << 3 << 1;
    QTest::newRow("request middle") << 0x06183800u << 0x06 << 6 << 3 << 2;
    QTest::newRow("request last") << 0x06183C00u << 0x06 << 6 << 3 << 3;
    QTest::newRow("reply single") << 0x070C6000u << 0x07 << 3 << 6 << 0;
    QTest::newRow("reply last") << 0x070C6C00u << 0x07 << 3 << 6 << 3;
    QTest::newRow("connect") << 0x10183000u << 0x10 << 6 << 3 << 0;
    QTest::newRow("connect reply") << 0x110C6000u << 0x11 << 3 << 6 << 0;
    QTest::newRow("disconnect") << 0x12183000u << 0x12 << 6 << 3 << 0;
    QTest::newRow("reply from node 7") << 0x070C7000u << 0x07 << 3 << 7 << 0;
}

void TstCanMessage::identifierLayout()
{
    QFETCH(quint32, raw);
    QFETCH(int, function);
    QFETCH(int, destination);
    QFETCH(int, source);
    QFETCH(int, segment);
    const CanFrameId id = CanFrameId::fromRaw(raw);
    QCOMPARE(int(id.function), function);
    QCOMPARE(int(id.destination), destination);
    QCOMPARE(int(id.source), source);
    QCOMPARE(int(id.segment), segment);
    QCOMPARE(id.raw(), raw);
    // Bits 0-9 never survive.
    QCOMPARE(CanFrameId::fromRaw(raw | 0x3FF).raw(), raw);
}

void TstCanMessage::segmenting_data()
{
    QTest::addColumn<int>("messageSize");
    QTest::addColumn<QList<quint32>>("ids");
    QTest::addColumn<QList<int>>("sizes");
    const quint32 s = 0x06183000, f = 0x06183400, m = 0x06183800, l = 0x06183C00;
    QTest::newRow("5 (no data)") << 5 << QList<quint32>{s} << QList<int>{5};
    QTest::newRow("8") << 8 << QList<quint32>{s} << QList<int>{8};
    QTest::newRow("9") << 9 << QList<quint32>{f, l} << QList<int>{8, 1};
    // A message that fills its frames exactly ends with a full last frame; no empty one follows.
    QTest::newRow("16") << 16 << QList<quint32>{f, l} << QList<int>{8, 8};
    QTest::newRow("17") << 17 << QList<quint32>{f, m, l} << QList<int>{8, 8, 1};
    QTest::newRow("24") << 24 << QList<quint32>{f, m, l} << QList<int>{8, 8, 8};
    // Middle frames carry the same identifier, with no sequence number, so the receiver depends on
    // their order.
    QTest::newRow("25") << 25 << QList<quint32>{f, m, m, l} << QList<int>{8, 8, 8, 1};
}

void TstCanMessage::segmenting()
{
    QFETCH(int, messageSize);
    QFETCH(QList<quint32>, ids);
    QFETCH(QList<int>, sizes);
    const QByteArray payload = payloadOfMessage(messageSize);
    const QList<CanFrame> frames = CanMessage::request(payload);
    QList<quint32> gotIds;
    QList<int> gotSizes;
    QByteArray joined;
    for (const CanFrame &frame : frames) {
        gotIds.append(frame.id);
        gotSizes.append(frame.data.size());
        joined += frame.data;
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotSizes, sizes);
    QCOMPARE(joined, payload + frameChecksum(payload));

    // The board's reply side uses the same cuts, and the tool takes it back whole.
    CanAssembler assembler(CanFrameId::toTool(CanFunction::Reply));
    std::optional<QByteArray> out;
    for (const CanFrame &frame : CanMessage::reply(payload)) {
        // Nothing may be reported before the last frame has been fed; a reply completed too early
        // fails here on the next round.
        QVERIFY(!out);
        out = assembler.feed(frame);
    }
    QCOMPARE(out.value_or(QByteArray("none")), payload);
}

void TstCanMessage::reassembly_data()
{
    QTest::addColumn<QList<CanFrame>>("frames");
    QTest::addColumn<QList<QByteArray>>("replies");

    const QByteArray a = makePayload(CmdCurrent);                 // one frame
    const QByteArray b = makePayload(CmdVersion, QByteArray::fromHex("0102020300040506")); // 13 bytes: first + last
    const QByteArray c = makePayload(CmdSerialNumber, QByteArray(20, 'x')); // 25 bytes: four frames
    const auto frames = [](const QByteArray &p) { return CanMessage::reply(p); };
    QList<CanFrame> cFrames = frames(c);
    QList<CanFrame> bFrames = frames(b);

    QTest::newRow("single") << frames(a) << QList<QByteArray>{a};
    QTest::newRow("four frames") << cFrames << QList<QByteArray>{c};
    // Equal replies in a row are each reported; the assembler does not filter repeats.
    QTest::newRow("two singles") << frames(a) + frames(a) << QList<QByteArray>{a, a};

    // An unfinished reply never leaks into the next one.
    QTest::newRow("first, then single") << cFrames.mid(0, 2) + frames(a) << QList<QByteArray>{a};
    QTest::newRow("first, then first") << cFrames.mid(0, 2) + bFrames << QList<QByteArray>{b};

    CanFrame bad = frames(a).at(0);
    // Byte 4 is the last of the 5-byte message and belongs to the checksum. The intact reply after
    // it shows that a rejected frame does not disturb the next one.
    bad.data[4] = char(bad.data.at(4) ^ 1);
    QTest::newRow("bad checksum dropped") << QList<CanFrame>{bad} + frames(a) << QList<QByteArray>{a};
    QTest::newRow("last without first") << QList<CanFrame>{bFrames.at(1)} << QList<QByteArray>{};
    // First, middle, last is a valid order by identifier, so the loss shows only in the content: 8
    // + 8 + 1 = 17 bytes arrive of the 25 sent.
    QTest::newRow("lost middle") << QList<CanFrame>{cFrames.at(0), cFrames.at(1), cFrames.at(3)} << QList<QByteArray>{};

    CanFrame otherNode = frames(a).at(0);
    otherNode.id = 0x070C7000;
    CanFrame request = CanMessage::request(a).at(0);
    CanFrame connectReply{0x110C6000, QByteArray(1, '\1')};
    // The three foreign frames stand between the first and second frame of c. They must neither be
    // reported, though otherNode carries a complete reply, nor reset the reply being collected.
    QTest::newRow("other identifiers ignored")
        << QList<CanFrame>{cFrames.at(0), otherNode, request, connectReply, cFrames.at(1), cFrames.at(2), cFrames.at(3)}
        << QList<QByteArray>{c};
    // A last frame with no data and no first frame before it must be dropped quietly.
    QTest::newRow("empty last") << QList<CanFrame>{{0x070C6C00, QByteArray()}} << QList<QByteArray>{};
}

void TstCanMessage::reassembly()
{
    QFETCH(QList<CanFrame>, frames);
    QFETCH(QList<QByteArray>, replies);
    // One assembler takes the whole row, so whatever a broken reply leaves behind would show in
    // the replies after it.
    CanAssembler assembler(CanFrameId::toTool(CanFunction::Reply));
    QList<QByteArray> got;
    for (const CanFrame &frame : frames)
        if (const auto reply = assembler.feed(frame))
            got.append(*reply);
    QCOMPARE(got, replies);
}

QTEST_MAIN(TstCanMessage)
#include "tst_canmessage.moc"
