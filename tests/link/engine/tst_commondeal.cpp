/*
 * Checks CommonDeal without a port: payload builders are compared with expected bytes, and
 * hand-written replies are passed to decodePayload, whose effect is read from the readyRead signal
 * or the codec's public fields. A payload here is a command byte, a big-endian 16-bit length and
 * the data, with no serial framing around it. In the last two tests one codec takes a series of
 * replies, so the order of the calls matters: later checks rely on values that earlier replies
 * left behind.
 */
#include <QtTest>

#include "boardprotocol.h"
#include "charlist.h"
#include "commondeal.h"

#include <ctime>

// Builders and the reply decoder, from byte tables.
class TstCommonDeal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void builders_data();
    void builders();
    void unboundSendsNothing();
    void decode_data();
    void decode();
    void baseInfoLayouts();
    void shortRepliesKeepValues();
};

void TstCommonDeal::initTestCase()
{
    // Payloads carry local calendar time, so the zone must be the same on every machine. tzset
    // makes the C library take up the changed variable.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

static qint64 localSecs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch();
}

void TstCommonDeal::builders_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");
    using CD = CommonDeal;
    // Index 0 goes out as 1, so a read from the very start asks for record 1.
    QTest::newRow("log index 0 -> 1") << CD::logRecordPayload(0) << QByteArray::fromHex("6500020001");
    // The index field has 16 bits: 0x12345 loses its top digit and is sent as 2345.
    QTest::newRow("log index low 16 bits") << CD::logRecordPayload(0x12345) << QByteArray::fromHex("6500022345");
    // Length 0x14 is 20: four bytes of number and a prefix field of 16, where AB leaves 14 zero
    // bytes.
    QTest::newRow("serial AB/1") << CD::serialNumberPayload(QStringLiteral("AB"), 1)
                                 << QByteArray::fromHex("a60014000000014142") + QByteArray(14, '\0');
    QTest::newRow("serial prefix cut to 16 bytes")
        << CD::serialNumberPayload(QStringLiteral("ABCDEFGHIJKLMNOPQR"), 2)
        << QByteArray::fromHex("a6001400000002") + QByteArray("ABCDEFGHIJKLMNOP");
    // 15 ASCII bytes and a 3-byte character: the character does not fit.
    QTest::newRow("serial prefix cut at character")
        << CD::serialNumberPayload(QStringLiteral("ABCDEFGHIJKLMNO") + QChar(0x4E2D), 3)
        << QByteArray::fromHex("a6001400000003") + QByteArray("ABCDEFGHIJKLMNO") + QByteArray(1, '\0');
    QTest::newRow("empty model") << CD::textPayload(BoardProtocol::CmdModel, {}, 24)
                                 << QByteArray::fromHex("aa0018") + QByteArray(24, '\0');
    QTest::newRow("production time full") << CD::textPayload(BoardProtocol::CmdProductionTime, toCharList("20260305"), 8)
                                          << QByteArray::fromHex("ab0008") + QByteArray("20260305");
    QTest::newRow("manufacturer too long is cut at width")
        << CD::textPayload(BoardProtocol::CmdManufacturer, toCharList(QByteArray(30, 'x')), 24)
        << QByteArray::fromHex("a90018") + QByteArray(24, 'x');
    const QByteArray han = QStringLiteral("中").toUtf8();
    // Seven digits leave one of the eight bytes free, and the character needs three in UTF-8. It
    // is dropped whole and the gap filled with zero, so the board never gets half a character.
    QTest::newRow("text cut at character boundary")
        << CD::textPayload(BoardProtocol::CmdProductionTime, toCharList(QByteArray("1234567") + han), 8)
        << QByteArray::fromHex("ab0008") + QByteArray("1234567") + QByteArray(1, '\0');
    // The year is sent less 2000: 1a is 26, followed by month 3, day 5 and 14:07:09.
    QTest::newRow("time calibration") << CD::timeCalibrationPayload(quint64(localSecs(2026, 3, 5, 14, 7, 9)))
                                      << QByteArray::fromHex("a400061a03050e0709");
    // Length 0x14 covers the address 0120, the count 0010 and 16 data bytes.
    QTest::newRow("ram write 16 bytes") << CD::writeRamPayload(0x0120, QByteArray(16, '\x5a'))
                                        << QByteArray::fromHex("12001401200010") + QByteArray(16, '\x5a');
    // Only the low 16 bits of the address are sent, so 0x10120 becomes 0120. The count is the
    // fixed chunk of 16 bytes.
    QTest::newRow("ram read") << CD::readRamPayload(0x10120) << QByteArray::fromHex("10000401200010");
    QTest::newRow("empty flash packet") << CD::writeFlashPayload(0x08004000, {}) << QByteArray::fromHex("04000408004000");
    // Each cell takes two bytes, high byte first: 3300 is 0ce4.
    QTest::newRow("voltage calibration") << CD::voltageCalibrationPayload({3300, 3301})
                                         << QByteArray::fromHex("a100040ce40ce5");
    QTest::newRow("guarded reboot") << CD::guardedPayload(BoardProtocol::CmdReboot)
                                    << QByteArray::fromHex("72000600000000") + QByteArray::fromHex("5aa5");
}

void TstCommonDeal::builders()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    QCOMPARE(payload.toHex(), expected.toHex());
}

void TstCommonDeal::unboundSendsNothing()
{
    CommonDeal codec;
    // Neither this kind nor, further down, a serial binding with null pointers gives the codec a
    // port. Requests must then return 0 rather than reach through a null pointer.
    codec.setBinding(PortKind(7), nullptr, nullptr, nullptr);
    QCOMPARE(codec.requestVersion(), 0);
    QCOMPARE(codec.writeRam(0, QByteArray(16, 'a')), 0);
    codec.setBinding(SerialPortKind, nullptr, nullptr, nullptr);
    QCOMPARE(codec.requestTime(), 0);
}

void TstCommonDeal::decode_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("code"); // -1: nothing emitted
    // A reply needs at least three bytes, the command and the length; anything less is dropped
    // without a signal.
    QTest::newRow("two bytes dropped") << QByteArray::fromHex("a300") << -1;
    QTest::newRow("current ack") << QByteArray::fromHex("a30000") << 0xA3;
    // A reply without cells, by length 0 or by a count of 0, has its own code 0x55. It is not an
    // error, unlike the short one below, which promises two cells, brings one and reports 0.
    QTest::newRow("cells length 0") << QByteArray::fromHex("a10000") << 0x55;
    QTest::newRow("cells n=0") << QByteArray::fromHex("a1000100") << 0x55;
    QTest::newRow("cells two") << QByteArray::fromHex("a10005020ce40ce5") << 0xA1;
    QTest::newRow("cells short") << QByteArray::fromHex("a10005020ce4") << 0x00;
    QTest::newRow("log end") << QByteArray::fromHex("650000") << 0x56;
    QTest::newRow("log short") << QByteArray::fromHex("6500081a0305") << 0x00;
    QTest::newRow("factory 2e") << QByteArray::fromHex("2e0000") << 0x3E;
    QTest::newRow("factory 3e") << QByteArray::fromHex("3e0000") << 0x3E;
    QTest::newRow("unknown") << QByteArray::fromHex("990000") << 0x00;
    // These replies are reported under the command they answer, not under their own first byte:
    // 0x11 comes out as 0x10, the byte a RAM read request starts with.
    QTest::newRow("ram read reply") << QByteArray::fromHex("11000401200000") << 0x10;
    QTest::newRow("ram write reply") << QByteArray::fromHex("1300020120") << 0x12;
    QTest::newRow("flash write reply") << QByteArray::fromHex("140000") << 0x04;
    QTest::newRow("exit reply") << QByteArray::fromHex("16000100") << 0x06;
}

void TstCommonDeal::decode()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, code);
    CommonDeal codec;
    QSignalSpy spy(&codec, &CommonDeal::readyRead);
    codec.decodePayload(payload);
    if (code < 0) {
        QCOMPARE(spy.count(), 0);
        return;
    }
    QCOMPARE(spy.count(), 1);
    // The code travels as char, which may be signed: without the step through quint8, 0xA3 could
    // compare as -93.
    QCOMPARE(int(quint8(spy.at(0).at(0).value<char>())), code);
}

void TstCommonDeal::baseInfoLayouts()
{
    CommonDeal codec;
    // Before any version reply nothing is decoded.
    QByteArray v2 = QByteArray::fromHex("a00027");
    // The length 0x27 is 39 and counts two resistances of two bytes each. Only 35 data bytes are
    // appended here, so the reply is four bytes short of its own length and must still decode.
    BoardProtocol::appendBe32(v2, 52000);
    BoardProtocol::appendBe32(v2, quint32(-1500));
    BoardProtocol::appendBe32(v2, 0x00010002);
    v2.append(char(87));
    for (quint32 cap : {17400u, 20000u, 21000u})
        BoardProtocol::appendBe32(v2, cap);
    for (quint16 t : {2982, 2731, 3031})
        BoardProtocol::appendBe16(v2, t);
    BoardProtocol::appendBe16(v2, 123); // cycles
    BoardProtocol::appendBe16(v2, 45);  // max unchanged time
    codec.decodePayload(v2);
    QCOMPARE(codec.totalVoltage, 0u);

    // The last byte of the version reply is the memory-map version. It selects the layout by which
    // later base information is read.
    codec.decodePayload(QByteArray::fromHex("6a000500010002") + QByteArray(1, 2));
    QCOMPARE(codec.memoryMapVersion, quint8(2));
    codec.decodePayload(v2); // 38 bytes: no resistances
    QCOMPARE(codec.totalVoltage, 52000u);
    QCOMPARE(codec.current, -1500);
    QCOMPARE(codec.batteryState, quint64(0x00010002));
    QCOMPARE(codec.capacityPercent, quint8(87));
    QCOMPARE(codec.designCapacity, 21000u);
    // Temperatures arrive in tenths of a kelvin: 298.2 - 273.15 gives 25.05, and 273.1 - 273.15
    // gives -0.05.
    QVERIFY(qAbs(codec.highTemperature - 25.05f) < 0.001f);
    QVERIFY(qAbs(codec.lowTemperature + 0.05f) < 0.001f);
    QCOMPARE(codec.batteryCycles, quint64(123));
    QCOMPARE(codec.maxUnchangedTime, quint64(45));
    // Resistances missing from the reply read as -1, which no measured 16-bit value can be.
    QCOMPARE(codec.shellToBatteryVccRes, -1);
    QCOMPARE(codec.shellToBatteryGndRes, -1);
    QByteArray withRes = v2;
    BoardProtocol::appendBe16(withRes, 500);
    BoardProtocol::appendBe16(withRes, 600);
    codec.decodePayload(withRes);
    QCOMPARE(codec.shellToBatteryVccRes, 500);
    QCOMPARE(codec.shellToBatteryGndRes, 600);

    // Memory-map version 4: status is 48-bit little-endian, no resistances.
    codec.decodePayload(QByteArray::fromHex("6a000500010002") + QByteArray(1, 4));
    // Length 0x25 is 37, the data with no resistances: 4 + 4 + 1 + 12 + 6 + 2 + 2 and 6 bytes of
    // status at the end.
    QByteArray v4 = QByteArray::fromHex("a00025");
    BoardProtocol::appendBe32(v4, 48000);
    BoardProtocol::appendBe32(v4, 2500);
    v4.append(char(50));
    for (quint32 cap : {10000u, 20000u, 21000u})
        BoardProtocol::appendBe32(v4, cap);
    for (quint16 t : {2982, 2731, 3031})
        BoardProtocol::appendBe16(v4, t);
    BoardProtocol::appendBe16(v4, 7);
    BoardProtocol::appendBe16(v4, 8);
    v4 += QByteArray::fromHex("010000803412");
    QCOMPARE(v4.size(), 40);
    codec.decodePayload(v4);
    QCOMPARE(codec.totalVoltage, 48000u);
    QCOMPARE(codec.batteryState, Q_UINT64_C(0x0000123480000001));
    QCOMPARE(codec.batteryCycles, quint64(7));
    // This layout has no resistances, so the value from the reply before it stays.
    QCOMPARE(codec.shellToBatteryVccRes, 500);
}

void TstCommonDeal::shortRepliesKeepValues()
{
    CommonDeal codec;
    codec.decodePayload(QByteArray::fromHex("a20007030ba60aab0bd7"));
    QCOMPARE(codec.temperatures.size(), 3);
    // The reply is dropped as a whole: the third reading is still 0x0bd7, or 303.1 K, from the
    // reply before.
    codec.decodePayload(QByteArray::fromHex("a20005030ba60aab")); // 3 sensors, 4 value bytes
    QCOMPARE(codec.temperatures.size(), 3);
    QVERIFY(qAbs(codec.temperatures.at(2) - 29.95f) < 0.01f);

    codec.decodePayload(QByteArray::fromHex("a10005020ce40ce5"));
    QCOMPARE(codec.cellVoltages.size(), 2);
    // A count of 0 is a complete answer, so it clears the list where a short reply would leave it.
    codec.decodePayload(QByteArray::fromHex("a1000100")); // a board without cells
    QCOMPARE(codec.cellCount, quint8(0));
    QVERIFY(codec.cellVoltages.isEmpty());

    // The prefix ends at its first zero byte, so the C behind it is not taken in.
    codec.decodePayload(QByteArray::fromHex("a6000800003039414200") + "C");
    QCOMPARE(codec.serialNumber, 12345u);
    QCOMPARE(codec.serialPrefix, QStringLiteral("AB"));

    // A log record carries its time only to the hour: 1a 03 05 0e, then event 0x15, location 2 and
    // value 0x01f4.
    codec.decodePayload(QByteArray::fromHex("6500081a03050e150201f4"));
    QCOMPARE(codec.logRow.time, localSecs(2026, 3, 5, 14, 0, 0));
    QCOMPARE(codec.logRow.eventCode, 21);
    QCOMPARE(codec.logRow.location, quint64(2));
    QCOMPARE(codec.logRow.value, quint64(500));

    codec.decodePayload(QByteArray::fromHex("a400061a0d050e0709")); // month 13
    QCOMPARE(codec.boardTime, quint64(4294967295u));
    codec.decodePayload(QByteArray::fromHex("a400061a03050e0709"));
    QCOMPARE(codec.boardTime, quint64(localSecs(2026, 3, 5, 14, 7, 9)));
    codec.decodePayload(QByteArray::fromHex("a400061a03050e070a")); // the next second
    QCOMPARE(codec.boardTime, quint64(localSecs(2026, 3, 5, 14, 7, 10)));
    // An impossible month must give the invalid mark, all 32 bits set, even right after a valid
    // time with the same remaining fields.
    codec.decodePayload(QByteArray::fromHex("a400061a0d050e070a"));
    QCOMPARE(codec.boardTime, quint64(4294967295u));

    codec.decodePayload(QByteArray::fromHex("a5000900") + QByteArray::fromHex("8000000000000001"));
    QCOMPARE(codec.cellEqualization, Q_UINT64_C(0x8000000000000001));

    for (const auto &row : {std::make_pair("16000100", true), std::make_pair("16000101", false),
                            std::make_pair("160000", true)}) {
        // Set to the opposite first, so that the check passes only if the reply itself changed it.
        // A reply without a result byte counts as success.
        codec.exitResult = !row.second;
        codec.decodePayload(QByteArray::fromHex(row.first));
        QCOMPARE(codec.exitResult, row.second);
    }

    codec.decodePayload(QByteArray::fromHex("1100140120001") + QByteArray(16, '\x11'));
    codec.decodePayload(QByteArray::fromHex("11001401300010") + QByteArray(16, '\x22'));
    QCOMPARE(codec.ramReadAddress, 0x0130u);
    QCOMPARE(codec.ramReadData, QByteArray(16, '\x22'));
}

// No application object is needed: the codec emits its signal within decodePayload, so no event
// loop has to run.
QTEST_APPLESS_MAIN(TstCommonDeal)
#include "tst_commondeal.moc"
