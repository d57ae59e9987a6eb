/*
 * Feeds hand-made frame records to the two receive functions of CanPort, without a bus or device.
 * collectCanReply handles a batch in one call and returns the bytes with their checksum.
 * pollReplies keeps unfinished data in an assembler that the caller passes in again on each poll,
 * and returns finished payloads without the checksum. CanMessage builds the frames and objs()
 * turns them into adapter records.
 */
#include <QtTest>

#include "boardprotocol.h"
#include "canport.h"

#include <cstring>

using namespace BoardProtocol;
using ECanVci::CanObj;

Q_DECLARE_METATYPE(QList<CanFrame>)

// The ECanVci transport's receive side from frame records: the handshake's
// reply collection and the worker's per-poll reassembly.
class TstCanPort : public QObject
{
    Q_OBJECT
private slots:
    void collectCanReply_data();
    void collectCanReply();
    void pollReply();
};

static QVector<CanObj> objs(const QList<CanFrame> &frames)
{
    QVector<CanObj> out;
    for (const CanFrame &f : frames) {
        CanObj o;
        o.id = f.id;
        // dataLen tells the receiver how many bytes of the fixed data array count, so each frame's
        // data has to fit that array.
        o.dataLen = quint8(f.data.size());
        std::memcpy(o.data, f.data.constData(), size_t(f.data.size()));
        out.append(o);
    }
    return out;
}

void TstCanPort::collectCanReply_data()
{
    QTest::addColumn<QList<CanFrame>>("frames");
    QTest::addColumn<QByteArray>("collected");
    const QByteArray version = makePayload(CmdVersion, QByteArray::fromHex("0102020300"));
    const QList<CanFrame> segmented = CanMessage::reply(version);
    const CanFrame noise{0x070C7000, QByteArray("zz")};
    // A connect reply carrying the byte 0 is returned as the single byte 1, so the caller can tell
    // it from an empty result.
    QTest::newRow("connect reply") << QList<CanFrame>{noise, {0x110C6000, QByteArray(1, '\0')}} << QByteArray(1, '\1');
    QTest::newRow("single reply") << CanMessage::reply(makePayload(CmdCurrent))
                                  << makePayload(CmdCurrent) + frameChecksum(makePayload(CmdCurrent));
    QTest::newRow("single without data") << QList<CanFrame>{{0x070C6000, QByteArray()}} << QByteArray();
    // Version is 8 bytes and the checksum 2, so the reply takes two frames; a foreign frame
    // between them must not break the joining.
    QTest::newRow("first, noise, last") << QList<CanFrame>{segmented.at(0), noise, segmented.at(1)}
                                        << version + frameChecksum(version);
    // A request frame travels the other way and is ignored, even though its content is well
    // formed.
    QTest::newRow("nothing for the tool") << QList<CanFrame>{noise, CanMessage::request(version).at(0)} << QByteArray();
}

void TstCanPort::collectCanReply()
{
    QFETCH(QList<CanFrame>, frames);
    QFETCH(QByteArray, collected);
    const QVector<CanObj> in = objs(frames);
    QCOMPARE(CanPort::collectCanReply(in.constData(), in.size()), collected);
}

void TstCanPort::pollReply()
{
    const QByteArray a = makePayload(CmdCurrent);
    const QByteArray b = makePayload(CmdSerialNumber, QByteArray(20, 'x')); // four frames
    const QList<CanFrame> bFrames = CanMessage::reply(b);
    // One assembler serves the whole test, so each step starts from the state the previous one
    // left.
    CanAssembler assembler(CanFrameId::toTool(CanFunction::Reply));
    const auto poll = [&assembler](const QList<CanFrame> &frames) {
        const QVector<CanObj> in = objs(frames);
        return CanPort::pollReplies(assembler, in.constData(), in.size());
    };
    using Replies = QList<QByteArray>;
    // A reply spread over two polls.
    QCOMPARE(poll(bFrames.mid(0, 2)), Replies());
    QCOMPARE(poll(bFrames.mid(2)), Replies{b});
    // Two replies in one poll: both are handed on, in order.
    QCOMPARE(poll(CanMessage::reply(a) + bFrames), (Replies{a, b}));
    // The last frame alone, with no first frame before it, yields nothing.
    QCOMPARE(poll(bFrames.mid(3)), Replies());
    // A reply from another node is not taken.
    CanFrame other = CanMessage::reply(a).at(0);
    // Only the identifier changes, so the refusal cannot be due to the content.
    other.id = 0x070C7000;
    QCOMPARE(poll({other}), Replies());
    // A new first frame drops the bytes of an unfinished reply.
    QCOMPARE(poll(bFrames.mid(0, 2) + bFrames), Replies{b});
}

QTEST_MAIN(TstCanPort)
#include "tst_canport.moc"
