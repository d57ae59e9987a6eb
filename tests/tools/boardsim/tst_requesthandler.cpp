/*
 * Checks the simulator's answers at payload level, with no port or framing: bytes go into
 * RequestHandler::handle() together with a time in milliseconds, and a list of replies comes out.
 * Single exchanges run against a fresh handler with options of their own, while sequences send
 * several requests to one handler, so that later replies reveal what earlier requests changed. The
 * image checksum used when leaving the boot loader is tested by itself as well.
 */
#include <QtTest>

#include "boardprotocol.h"
#include "bootloader.h"
#include "requesthandler.h"

using namespace BoardProtocol;

using Exchange = QList<QByteArray>; // request, expected reply (empty: none), request, ...
// Needed for the options column in replyLayouts_data(), and has to stand at global scope.
Q_DECLARE_METATYPE(BoardSimOptions)

namespace {

QByteArray h(const char *hexDigits)
{
    return QByteArray::fromHex(hexDigits);
}

QByteArray be32(quint32 value)
{
    QByteArray out;
    appendBe32(out, value);
    return out;
}

// A small steady pack: 4 cells at 3300 mV, 2 sensors, clock at
// 2026-03-05 14:07:09 in the test's time zone (+08:00).
BoardSimOptions smallPack()
{
    BoardSimOptions o;
    o.cellCount = 4;
    o.sensorCount = 2;
    o.drift = false;
    // The fixed offset makes this the same instant whatever the machine's zone; the handler then
    // turns it back into local time under the zone set in initTestCase().
    o.clockSeconds = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::OffsetFromUTC, 8 * 3600).toSecsSinceEpoch();
    return o;
}

// Pack figures shared by both base-information layouts.
const char *const voltageAndCurrent = "00003390fffffa24";
// Three 32-bit big-endian values: 40000, 50000 and 52000. The string before it holds 13200, which
// is 4 cells of 3300 mV, and -1500 in two's complement.
const char *const capacities = "00009c400000c3500000cb20";
// Five 16-bit values: 3011, 2981 and 3031, then 12 and 3. The second, 0x0ba5, is also what both
// sensors report in the temperature reply.
const char *const temperaturesCyclesTime = "0bc30ba50bd7000c0003";

} // namespace

class TstRequestHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replyLayouts_data();
    void replyLayouts();
    void sequences_data();
    void sequences();
    void clockFollowsTime();
    void imageCrc32_data();
    void imageCrc32();
};

void TstRequestHandler::initTestCase()
{
    // Set before any handler converts a time, since the expected clock and log bytes are written
    // for +08:00.
    qputenv("TZ", "Asia/Shanghai");
}

void TstRequestHandler::replyLayouts_data()
{
    QTest::addColumn<BoardSimOptions>("options");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // The rows share this pack, and variants are made as copies, so a changed option does not leak
    // into other rows.
    const BoardSimOptions pack = smallPack();
    BoardSimOptions noResistance = pack;
    noResistance.reportResistance = false;
    BoardSimOptions map4 = pack;
    map4.memoryMapVersion = 4;
    // Six bytes, sent lowest first: 01 00 00 80 34 12. The value reads differently in the two byte
    // orders, so a swapped one would show.
    map4.status = 0x123480000001ULL;

    // The parts add up to the length 0x27: 8 + 5 + 12 + 10 + 4 = 39. Without the last four bytes
    // it is 35, as in the next row.
    QTest::newRow("base info, map 2, 39 bytes")
        << pack << h("a00000")
        << h("a00027") + h(voltageAndCurrent) + h("0000000150") + h(capacities) + h(temperaturesCyclesTime)
               + h("138813ec");
    QTest::newRow("base info, map 2 without resistances, 35 bytes")
        << noResistance << h("a00000")
        << h("a00023") + h(voltageAndCurrent) + h("0000000150") + h(capacities) + h(temperaturesCyclesTime);
    // This layout has one byte, 50, where map 2 has five, and ends in the 6-byte status: 8 + 1 +
    // 12 + 10 + 6 = 37.
    QTest::newRow("base info, map 4, 37 bytes, status little-endian")
        << map4 << h("a00000")
        << h("a00025") + h(voltageAndCurrent) + h("50") + h(capacities) + h(temperaturesCyclesTime)
               + h("010000803412");
    QTest::newRow("cells") << pack << h("a10000") << h("a1000904") + h("0ce40ce40ce40ce4");
    QTest::newRow("temperatures") << pack << h("a20000") << h("a2000502" "0ba50ba5");
    // Year since 2000, month, day, hour, minute, second: 1a 03 05 0e 07 09 is 2026-03-05 14:07:09.
    QTest::newRow("clock, local time") << pack << h("a40000") << h("a400061a03050e0709");
    QTest::newRow("balancing") << pack << h("a50000") << h("a5000904") + h("0000000000000005");
    // A 4-byte number, 0x3039 or 12345, and 16 bytes of text padded with zeros make up the 20 data
    // bytes.
    QTest::newRow("serial number") << pack << h("a60000") << h("a6001400003039") + "VT" + QByteArray(14, '\0');
    QTest::newRow("versions") << pack << h("6a0000") << h("6a00050102020302");
    QTest::newRow("manufacturer, 24 bytes")
        << pack << h("a90000") << h("a90018") + "Voltaro Cells" + QByteArray(11, '\0');
    QTest::newRow("production time, 8 bytes") << pack << h("ab0000") << h("ab0008") + "20260301";
    // Record 1 of 20, one per hour before the clock: 2026-03-04 18:00.
    QTest::newRow("log record 1") << pack << h("6500020001") << h("6500081a0304120801" "0bc2");
    // Index 0x15 is 21, one more than the log holds. Indexes start at 1, so 0 is out of range as
    // well; both are answered with an empty reply and not with silence.
    QTest::newRow("log past the last record, empty") << pack << h("6500020015") << h("650000");
    QTest::newRow("log index 0, empty") << pack << h("6500020000") << h("650000");
    // The fill pattern grows by 7 per byte from 03 at address 0, modulo 256. At address 0x10 that
    // gives 3 + 16 * 7 = 115, or 0x73.
    QTest::newRow("RAM read 16 bytes") << pack << h("1000040010" "0010")
                                       << h("110014" "0010" "0010") + h("737a81888f969da4abb2b9c0c7ced5dc");
    // Memory ends at 0x0400, so nothing can be read there; the reply still carries the address,
    // with a count of 0.
    QTest::newRow("RAM read past the end, no data") << pack << h("1000040400" "0010") << h("110004" "0400" "0000");
    // The same command byte reads when it has no data and calibrates when it has some.
    QTest::newRow("voltage calibration acknowledged empty") << pack << h("a10008" "0ce40ce50ce60ce7") << h("a10000");
    QTest::newRow("current calibration") << pack << h("a30004ffffff9c") << h("a30000");
    QTest::newRow("factory reset") << pack << h("3e0000") << h("3e0000");
    // The guard is 5aa5 after four zero bytes. Save, reboot and sleep share it, while clearing the
    // log takes the two bytes a55a.
    QTest::newRow("save with guard") << pack << h("710006000000005aa5") << h("710000");
    QTest::newRow("reboot with guard") << pack << h("720006000000005aa5") << h("720000");
    QTest::newRow("sleep with guard") << pack << h("6f0006000000005aa5") << h("6f0000");
    QTest::newRow("clear log with guard") << pack << h("730002a55a") << h("730000");

    // From here on the handler must return no reply at all, which a tool sees as a timeout; it
    // does not send an error or an empty frame.
    QTest::newRow("save, wrong guard: silent") << pack << h("710006000000005aa6") << QByteArray();
    QTest::newRow("reboot, non-zero lead bytes: silent") << pack << h("720006000100005aa5") << QByteArray();
    QTest::newRow("sleep, no data: silent") << pack << h("6f0000") << QByteArray();
    QTest::newRow("clear log, command guard: silent") << pack << h("7300025aa5") << QByteArray();
    QTest::newRow("enter boot loader: silent") << pack << h("01000400000000") << QByteArray();
    QTest::newRow("flash write outside the boot loader: silent") << pack << h("04000408004000") << QByteArray();
    QTest::newRow("unknown command: silent") << pack << h("990000") << QByteArray();
    // The header promises 0x14 = 20 data bytes, but two follow.
    QTest::newRow("length past the data: silent") << pack << h("a60014000030") << QByteArray();
    QTest::newRow("two bytes: silent") << pack << h("a000") << QByteArray();
    // The header length is right at 6, but the count asks for 16 bytes where two are given, so the
    // count needs a check of its own.
    QTest::newRow("RAM write count past the data: silent") << pack << h("12000600200010aabb") << QByteArray();
    // Month 0x0d is 13.
    QTest::newRow("impossible calibration time: silent") << pack << h("a400061a0d050e0709") << QByteArray();
}

void TstRequestHandler::replyLayouts()
{
    QFETCH(BoardSimOptions, options);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);

    RequestHandler handler(options);
    const QList<QByteArray> replies = handler.handle(request, 0);
    // An empty expectation stands for an empty list of replies, which is not the same as a list
    // holding one empty reply.
    QCOMPARE(replies, reply.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{reply});
}

void TstRequestHandler::sequences_data()
{
    QTest::addColumn<Exchange>("exchange");

    const QByteArray chunk = h("00112233445566778899aabbccddeeff");
    QTest::newRow("RAM write, then read back")
        << Exchange{h("120014" "0020" "0010") + chunk, h("130004" "0020" "0010"),
                    h("100004" "0020" "0010"), h("110014" "0020" "0010") + chunk};
    // Memory ends at 0x0400, so 8 of the 16 bytes from 0x03f8 fit. The write is still acknowledged
    // with the full count 0x0010; the shortfall shows when reading back, with count 8 and length 4
    // + 8 = 0x0c.
    QTest::newRow("RAM write across the end keeps what fits")
        << Exchange{h("120014" "03f8" "0010") + chunk, h("130004" "03f8" "0010"),
                    h("100004" "03f8" "0010"), h("11000c" "03f8" "0008") + chunk.left(8)};
    QTest::newRow("factory reset restores the memory")
        << Exchange{h("120008" "0000" "0004") + chunk.left(4), h("130004" "0000" "0004"),
                    h("3e0000"), h("3e0000"),
                    h("100004" "0000" "0004"), h("110008" "0000" "0004" "030a1118")};
    // Three voltages are given for four cells: the fourth keeps its 0x0ce4, or 3300.
    QTest::newRow("voltage calibration sets the cells")
        << Exchange{h("a10006" "0ce40ce50ce6"), h("a10000"),
                    h("a10000"), h("a1000904" "0ce40ce50ce60ce4")};
    // 0xffffff9c is -100. The other base information fields must stay as they were.
    QTest::newRow("current calibration sets the current")
        << Exchange{h("a30004ffffff9c"), h("a30000"),
                    h("a00000"), h("a00027") + h("00003390ffffff9c" "0000000150") + h(capacities)
                                     + h(temperaturesCyclesTime) + h("138813ec")};
    // Unlike the voltage and current calibrations, this one is answered with the time that was
    // set, here 2026-12-31 23:59:58.
    QTest::newRow("time calibration sets the clock")
        << Exchange{h("a400061a0c1f173b3a"), h("a400061a0c1f173b3a"),
                    h("a40000"), h("a400061a0c1f173b3a")};
    QTest::newRow("serial number write, prefix up to the first zero")
        << Exchange{h("a6001400000001") + "AB" + QByteArray(14, '\0'), h("a6001400000001") + "AB" + QByteArray(14, '\0'),
                    h("a60000"), h("a6001400000001") + "AB" + QByteArray(14, '\0')};
    QTest::newRow("model write answered with the same command")
        << Exchange{h("aa0018") + "NEW" + QByteArray(21, '\0'), h("aa0018") + "NEW" + QByteArray(21, '\0'),
                    h("aa0000"), h("aa0018") + "NEW" + QByteArray(21, '\0')};
    QTest::newRow("clear log with guard empties the log")
        << Exchange{h("730002a55a"), h("730000"), h("6500020001"), h("650000")};
    // Record 20 is the newest, 19 hours after record 1: 2026-03-05 13:00. Reading it shows that
    // the log has survived.
    QTest::newRow("clear log with a wrong guard keeps the log")
        << Exchange{h("730002a55b"), QByteArray(), h("6500020014"), h("6500081a03050d" "15" "04" "0c80")};

    const QByteArray enter = h("01000400000000");
    const QByteArray start = h("08004000");
    // The first four of the six exit fields; the rows add size and CRC. The values 7 and 9 turn up
    // as the versions reported after an accepted exit.
    const QByteArray exitHead = h("060018") + be32(7) + be32(9) + start + h("080043ff");
    QTest::newRow("boot loader: erase, write, exit accepted, new versions")
        << Exchange{enter, QByteArray(),
                    h("030004") + start, h("130004") + start,
                    h("040007") + start + "abc", h("140004") + start,
                    exitHead + be32(3) + be32(0x6E4026EC), h("16000100"),
                    h("6a0000"), h("6a0005" "0007" "0009" "02")};
    // The CRC is off by one. The exit is refused with 01, yet the handler leaves the boot loader
    // all the same: it answers the version request, with the old numbers.
    QTest::newRow("boot loader: wrong CRC rejected, back to normal mode with old versions")
        << Exchange{enter, QByteArray(),
                    h("030004") + start, h("130004") + start,
                    h("040007") + start + "abc", h("140004") + start,
                    exitHead + be32(3) + be32(0x6E4026ED), h("16000101"),
                    h("6a0000"), h("6a00050102020302")};
    // The write before the erase and the one over existing data both go unanswered. The accepted
    // CRC at the end is that of "abc", so "xyz" has not altered the flash.
    QTest::newRow("boot loader: writes only to flash erased since")
        << Exchange{enter, QByteArray(),
                    h("040007") + start + "abc", QByteArray(),
                    h("030004") + start, h("130004") + start,
                    h("040007") + start + "abc", h("140004") + start,
                    h("040007") + start + "xyz", QByteArray(),
                    exitHead + be32(3) + be32(0x6E4026EC), h("16000100")};
    // A tool that lost an acknowledgement can repeat its packet: identical bytes are acknowledged
    // once more, while a single different byte is treated as an overwrite and gets silence.
    QTest::newRow("boot loader: a packet sent again is acknowledged again")
        << Exchange{enter, QByteArray(),
                    h("030004") + start, h("130004") + start,
                    h("040007") + start + "abc", h("140004") + start,
                    h("040007") + start + "abc", h("140004") + start,
                    h("040007") + start + "abd", QByteArray(),
                    exitHead + be32(3) + be32(0x6E4026EC), h("16000100")};
    // The second erase names 080047ff, yet it also clears 08004000, so an erase covers a block
    // around its address. Three erased bytes give the CRC 0, as the last row of imageCrc32_data()
    // shows.
    QTest::newRow("boot loader: erase wipes what was written")
        << Exchange{enter, QByteArray(),
                    h("030004") + start, h("130004") + start,
                    h("040007") + start + "abc", h("140004") + start,
                    h("030004080047ff"), h("130004080047ff"),
                    exitHead + be32(3) + be32(0), h("16000100")};
    // 0x10001 bytes is one more than 64 KiB.
    QTest::newRow("boot loader: image past the end of flash rejected")
        << Exchange{enter, QByteArray(),
                    exitHead + be32(0x10001) + be32(0), h("16000101")};
    QTest::newRow("boot loader answers no poll request")
        << Exchange{enter, QByteArray(), h("a00000"), QByteArray(), h("6a0000"), QByteArray()};
}

void TstRequestHandler::sequences()
{
    QFETCH(Exchange, exchange);

    // One handler serves the whole exchange at time 0, so state builds up from step to step while
    // the clock stands still.
    RequestHandler handler(smallPack());
    for (int i = 0; i + 1 < exchange.size(); i += 2) {
        const QList<QByteArray> replies = handler.handle(exchange.at(i), 0);
        const QByteArray expected = exchange.at(i + 1);
        QCOMPARE(replies, expected.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{expected});
    }
}

void TstRequestHandler::clockFollowsTime()
{
    RequestHandler handler(smallPack());
    // 65500 ms count as 65 whole seconds: 14:07:09 becomes 14:08:14, or 0e 08 0e.
    QCOMPARE(handler.handle(h("a40000"), 65500), QList<QByteArray>{h("a400061a03050e080e")});
    handler.handle(h("a400061a0c1f173b3a"), 70000);
    // Two seconds after 23:59:58 on New Year's Eve the date has to roll over through day, month
    // and year, to 2027-01-01 00:00:00. The clock counts from the moment it was set, 70000, and
    // not from 0.
    QCOMPARE(handler.handle(h("a40000"), 72000), QList<QByteArray>{h("a400061b0101000000")});
}

void TstRequestHandler::imageCrc32_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    // With no data the start value comes back unchanged, so there is no final inversion.
    QTest::newRow("empty") << QByteArray() << 0xFFFFFFFFu;
    // Padding fills the last word to four bytes, 61 62 63 ff, which is read as 0xff636261.
    QTest::newRow("abc, padded with 0xFF") << QByteArray("abc") << 0x6E4026ECu;
    QTest::newRow("two words, each little-endian") << QByteArray("12345678") << 0xFEFC54F9u;
    // Padded to the word 0xffffffff, which cancels the start value and leaves 0. This is why
    // erased flash passes with a CRC of 0.
    QTest::newRow("erased bytes") << QByteArray(3, char(0xFF)) << 0u;
}

void TstRequestHandler::imageCrc32()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(BootLoader::imageCrc32(data), crc);
}

QTEST_GUILESS_MAIN(TstRequestHandler)
#include "tst_requesthandler.moc"
