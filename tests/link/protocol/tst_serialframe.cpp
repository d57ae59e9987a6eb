/*
 * Pins the serial frame down to the byte: 0x3A, sender, receiver, payload, a 16-bit big-endian
 * checksum, then CR LF. Checksum and request building are compared with fixed bytes, and reply()
 * then builds the board's side for the two readers of a receive buffer. parse takes a frame out of
 * the buffer, while missingBytes tells how much a started frame still lacks.
 */
#include <QtTest>

#include "boardprotocol.h"
#include "serialframe.h"

class TstSerialFrame : public QObject
{
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
    void requestFrame();
    void parse_data();
    void parse();
    void missingBytes_data();
    void missingBytes();
};

void TstSerialFrame::checksum_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray() << QByteArray::fromHex("0000");
    // 0x61 + 0x62 + 0x63 = 0x0126, high byte first.
    QTest::newRow("abc") << QByteArray("abc") << QByteArray::fromHex("0126");
    // 258 * 255 = 65790 = 65536 + 254, so 16 bits keep 0x00fe.
    QTest::newRow("wraps") << QByteArray(258, char(0xFF)) << QByteArray::fromHex("00fe");
}

void TstSerialFrame::checksum()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const QByteArray before = input;
    QCOMPARE(BoardProtocol::frameChecksum(input), expected);
    QCOMPARE(input, before);
}

void TstSerialFrame::requestFrame()
{
    // The sum covers both addresses and the payload but not the leading 0x3A: 0x03 + 0x06 + 0xA0 =
    // 0xA9.
    QCOMPARE(SerialFrame::build(SerialFrame::toolAddress, SerialFrame::boardAddress, QByteArray::fromHex("a00000")),
             QByteArray::fromHex("3a0306a0000000a90d0a"));
}

static QByteArray reply(const QByteArray &payload)
{
    return SerialFrame::build(SerialFrame::boardAddress, SerialFrame::toolAddress, payload);
}

void TstSerialFrame::parse_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("rest");

    const QByteArray empty = QByteArray::fromHex("a30000");
    const QByteArray data = QByteArray::fromHex("a6000400003039");
    QTest::newRow("exact 10 bytes, L=0") << reply(empty) << empty << QByteArray();
    QTest::newRow("9 bytes never examined") << reply(empty).left(9) << QByteArray() << reply(empty).left(9);
    QTest::newRow("noise before frame") << QByteArray("xx:") + reply(data) << data << QByteArray();
    QByteArray wrongSender = reply(empty);
    wrongSender[1] = char(0x03);
    QTest::newRow("sender 0x03 not recognised") << wrongSender << QByteArray() << wrongSender;
    QByteArray anyReceiver = QByteArray::fromHex("3a0677a30000");
    BoardProtocol::appendBe16(anyReceiver, BoardProtocol::checksumValue(anyReceiver.constData() + 1, 5));
    anyReceiver.append("\r\n");
    QTest::newRow("any receiver byte") << anyReceiver << empty << QByteArray();
    QByteArray badSum = reply(data);
    // Size - 3 is the low checksum byte, just ahead of CR LF.
    badSum[badSum.size() - 3] = char(badSum.at(badSum.size() - 3) ^ 1);
    QTest::newRow("checksum mismatch") << badSum << QByteArray() << badSum;
    // Length 0x0100 asks for a frame of 266 bytes where 16 are present, so the search waits there
    // and does not reach the whole frame behind it.
    const QByteArray overrun = QByteArray::fromHex("3a06030a0100") + reply(empty);
    QTest::newRow("length past buffer stops search") << overrun << QByteArray() << overrun;
    QTest::newRow("two replies, first taken") << reply(data) + reply(empty) << data << reply(empty);
    QByteArray noCrLf = reply(empty);
    noCrLf[noCrLf.size() - 1] = 'x';
    QTest::newRow("missing LF then valid frame") << noCrLf + reply(data) << data << QByteArray();
}

void TstSerialFrame::parse()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, rest);
    // parse cuts what it has used from the buffer, so the rest is compared after the call. An
    // empty payload means no frame was found.
    QCOMPARE(SerialFrame::parse(buffer, SerialFrame::boardAddress), payload);
    QCOMPARE(buffer, rest);
}

void TstSerialFrame::missingBytes_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("missing");

    const QByteArray whole = reply(QByteArray::fromHex("a6000400003039")); // 14 bytes
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("noise only") << QByteArray("noise:") << 0;
    // The length ends with the sixth byte, so five bytes give no size to count towards.
    QTest::newRow("length not yet there") << whole.left(5) << 0;
    QTest::newRow("length there") << whole.left(6) << 8;
    QTest::newRow("one byte short") << whole.left(13) << 1;
    QTest::newRow("noise before part") << QByteArray("xx") + whole.left(9) << 5;
    QTest::newRow("whole frame") << whole << 0;
    QByteArray bad = whole;
    bad[bad.size() - 1] = 'x';
    QTest::newRow("bad frame, then part") << bad + whole.left(7) << 7;
    // 256 data bytes and 10 of framing make 266; with 20 present, 246 are missing.
    QTest::newRow("length past buffer") << QByteArray::fromHex("3a06030a0100") + whole << 246;
}

void TstSerialFrame::missingBytes()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, missing);
    QCOMPARE(SerialFrame::missingBytes(buffer, SerialFrame::boardAddress), missing);
}

QTEST_APPLESS_MAIN(TstSerialFrame)
#include "tst_serialframe.moc"
