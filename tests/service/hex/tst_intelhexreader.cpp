/*
 * Feeds Intel HEX text to the reader and compares the image, the numbered messages and the start
 * addresses with exact expectations. runs turns the sparse image into one string per unbroken
 * stretch of addresses, so table rows and the output of a Python script can be compared in the
 * same form. Further tests cover the number of messages kept, the memory reserved, the widest data
 * span and very long lines. Each decode has a new reader, so its results belong to one text.
 */
#include <QtTest>

#include "hexrecords.h"
#include "intelhexreader.h"

#include <QProcess>

#include <fstream>
#include <sstream>

// Holds no state between tests, so each can run alone or in any order.
class TstIntelHexReader : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void matchesPythonIntelhex();
    void messagesKeptAndCounted();
    void imageFollowsSpan_data();
    void imageFollowsSpan();
    void spanLimit();
    void longLineKeepsCountBytes();
};

// Contiguous runs of the image as "AAAAAAAA:BYTES".
static QStringList runs(const IntelHexReader::Image &image)
{
    QStringList out;
    QByteArray bytes;
    // start is the address of the first byte collected and next the one that would extend the run;
    // both count only while bytes is not empty.
    quint32 start = 0;
    quint32 next = 0;
    // Relies on the image giving addresses in rising order, whatever the order of the records.
    for (const auto &[address, byte] : image) {
        // A gap closes the run: bytes at 0x10, 0x11 and 0x14 give one string for 00000010 and
        // another for 00000014.
        if (!bytes.isEmpty() && address != next) {
            out << QString::asprintf("%08X:", start) + bytes.toHex().toUpper();
            bytes.clear();
        }
        if (bytes.isEmpty())
            start = address;
        bytes.append(char(byte));
        next = address + 1;
    }
    // No gap follows the last run, so it is added here; an empty image gives an empty list.
    if (!bytes.isEmpty())
        out << QString::asprintf("%08X:", start) + bytes.toHex().toUpper();
    return out;
}

static QStringList toStringList(const std::vector<std::string> &list)
{
    QStringList out;
    for (const std::string &s : list)
        out << QString::fromStdString(s);
    return out;
}

// Each row states the complete result, so an unexpected extra message fails as well. hexRecord
// takes type, address and data and adds the mark, count, checksum and line feed. Rows about
// damaged records alter its output or write the line out.
void TstIntelHexReader::decode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("image");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<bool>("eof");
    QTest::addColumn<QString>("starts");

    const QStringList none;
    QTest::newRow("data record, end of file")
        << QByteArray(":10010000214601360121470136007EFE09D2190140\n:00000001FF\n")
        << QStringList{"00000100:214601360121470136007EFE09D21901"} << none << none << true << "";
    // The segment counts 16 bytes per step: 0x1200 * 16 + 0x0010 = 0x12010.
    QTest::newRow("extended segment address")
        << ":020000021200EA\n" + hexRecord(0, 0x0010, "\xAB\xCD") << QStringList{"00012010:ABCD"} << none << none << false
        << "";
    // The two data bytes become the upper half of the address: 0x0800 gives 0x08000000.
    QTest::newRow("extended linear address")
        << ":020000040800F2\n" + hexRecord(0, 0, "\x01") << QStringList{"08000000:01"} << none << none << false << "";
    // Base 0x0001 puts the first byte at 0x1FFFE, and the third goes on to 0x20000 instead of
    // wrapping back to 0x10000. fromHex is used because a string literal would end at its zero
    // byte.
    QTest::newRow("record crossing 64 KiB continues")
        << hexRecord(4, 0, QByteArray::fromHex("0001")) + hexRecord(0, 0xFFFE, "\x01\x02\x03\x04")
        << QStringList{"0001FFFE:01020304"} << none << none << false << "";
    // Reading stops without a message, so the second record never reaches the image.
    QTest::newRow("blank line ends decoding")
        << hexRecord(0, 0, "\x01") + "\n" + hexRecord(0, 1, "\x02") << QStringList{"00000000:01"} << none << none << false << "";
    // The CR must not count as a character of the record, or the line would be reported as odd in
    // length.
    QTest::newRow("CR LF and lower-case digits")
        << hexRecord(0, 0xA0, "\xAB").toLower().replace("\n", "\r\n") + ":00000001ff\r\n" << QStringList{"000000A0:AB"}
        << none << none << true << "";
    QTest::newRow("records after end of file are read")
        << ":00000001FF\n" + hexRecord(0, 0, "\x01") << QStringList{"00000000:01"} << none << none << true << "";
    QTest::newRow("second end of file on line 3")
        << hexRecord(0, 0, "\x01") + ":00000001FF\n:00000001FF\n" << QStringList{"00000000:01"} << none
        << QStringList{"1 Error: Additional End Of File record @ line 3 found."} << true << "";
    // The bytes before the checksum add up to 0xE2, so the right checksum would be 0x100 - 0xE2 =
    // 0x1E. The message shows the plain sum beside the checksum found, and nothing of the record
    // is stored.
    QTest::newRow("checksum wrong by one")
        << QByteArray(":0300300002337A1F\n") << none << none
        << QStringList{"1 Error: Checksum error @ line 1; calculated 0xE2 expected 0x1F"} << false << "";
    // An equal byte at a used address is a warning and a different one an error; in both cases the
    // first byte stays.
    QTest::newRow("same byte again, different byte")
        << hexRecord(0, 0x10, "\x11\x22") + hexRecord(0, 0x10, "\x11\x33") << QStringList{"00000010:1122"}
        << QStringList{"1 Warning: Location 0x00000010 already contains data 0x11"}
        << QStringList{"1 Error: Couldn't add 0x33 @ 0x00000011; already contains 0x22"} << false << "";
    // The second record ends at 0x13, just below the first, so the two form one run. The third
    // overlaps it with an equal byte at 0x12 and a different one at 0x13.
    QTest::newRow("records out of order, adjoining and overlapping")
        << hexRecord(0, 0x14, "\x05\x06") + hexRecord(0, 0x10, "\x01\x02\x03\x04") + hexRecord(0, 0x12, "\x03\x09")
        << QStringList{"00000010:010203040506"} << QStringList{"1 Warning: Location 0x00000012 already contains data 0x03"}
        << QStringList{"1 Error: Couldn't add 0x09 @ 0x00000013; already contains 0x04"} << false << "";
    // A missing mark on the first line gives the warning and also ends decoding; on a later line,
    // as in the next row, it gives only the warning.
    QTest::newRow("first line unmarked")
        << QByteArray("10010000214601360121470136007EFE09D2190140\n") << none
        << QStringList{"1 Warning: Line without record mark ':' found @ line 1"}
        << QStringList{"1 Error: Intel HEX File decode aborted; ':' missing in first line."} << false << "";
    QTest::newRow("later line unmarked, decoded anyway")
        << hexRecord(0, 0, "\x01") + hexRecord(0, 1, "\x02").mid(1) << QStringList{"00000000:0102"}
        << QStringList{"1 Warning: Line without record mark ':' found @ line 2"} << none << false << "";
    // The added 7 follows a complete record, so the digits before it still pass the checksum and
    // the byte is stored.
    QTest::newRow("odd length, last character ignored")
        << hexRecord(0, 0, "\x01").replace("\n", "7\n") << QStringList{"00000000:01"} << none
        << QStringList{"1 Error: Odd number of characters in line 1"} << false << "";
    // With G read as 0, G5 becomes 05 and the checksum still fits, so the byte is stored. The
    // first message shows address 0, and only the second shows the byte's own address 0x20.
    QTest::newRow("bad digit counts as 0, reported by both passes")
        << hexRecord(0, 0x20, "\x05").replace(":0100200005", ":01002000G5") << QStringList{"00000020:05"}
        << none
        << QStringList{"1 Error: Can't convert byte 0xG5 @ 0x00000000 to hex.",
                       "2 Error: Can't convert byte 0xG5 @ 0x00000020 to hex."}
        << false << "";
    // The format defines types 0 to 5, so 6 is the first unknown one.
    QTest::newRow("unknown type") << hexRecord(6, 0, "") << none << none
                                  << QStringList{"1 Error: Unknown Intel HEX record @ line 1"} << false << "";
    // Neither record moves the base, so the data byte lands at address 0.
    QTest::newRow("address records of the wrong length change nothing")
        << hexRecord(2, 0, "\x12") + hexRecord(4, 0, "\x12\x34\x56") + hexRecord(0, 0, "\x01") << QStringList{"00000000:01"} << none
        << QStringList{"1 Error: Extended Segment Address @ line 1 not 2 bytes as required.",
                       "2 Error: Extended Linear Address @ line 2 not 2 bytes as required."}
        << false << "";
    // A start segment already present brings an error but does not stop the start linear address
    // from being stored. The repeat is ignored, so the first EIP remains, and it still gets both
    // messages.
    QTest::newRow("start linear after start segment, then again")
        << hexRecord(3, 0, "\x12\x34\x56\x78") + hexRecord(5, 0, QByteArray::fromHex("08000145")) + hexRecord(5, 0, QByteArray(4, '\0')) << none
        << none
        << QStringList{"1 Error: Start Linear Address record found @ line 2 but Start Segment Address already exists.",
                       "2 Error: Start Linear Address record appears again @ line 3; repeated record ignored.",
                       "3 Error: Start Linear Address record found @ line 3 but Start Segment Address already exists."}
        << false << "CS 1234 IP 5678 EIP 08000145";
    // The same rules with the kinds exchanged. The short third record gets three messages, for
    // repetition, for the other kind and for its length, and leaves CS and IP unchanged.
    QTest::newRow("start segment after start linear, short one")
        << hexRecord(5, 0, QByteArray::fromHex("08000145")) + hexRecord(3, 0, "\x12\x34\x56\x78") + hexRecord(3, 0, "\x12\x34\x56") << none << none
        << QStringList{"1 Error: Start Segment Address record found @ line 2 but Start Linear Address already exists.",
                       "2 Error: Start Segment Address record appears again @ line 3; repeated record ignored.",
                       "3 Error: Start Segment Address record found @ line 3 but Start Linear Address already exists.",
                       "4 Error: Start Segment Address @ line 3 not 4 bytes as required."}
        << false << "CS 1234 IP 5678 EIP 08000145";
    QTest::newRow("start linear of the wrong length is not stored")
        << hexRecord(5, 0, QByteArray::fromHex("080001")) << none << none
        << QStringList{"1 Error: Start Linear Address @ line 1 not 4 bytes as required."} << false << "";
    // The checksum is tested before the length. Lines of zeros add up to 0 and so go on to be
    // found too short, while FF alone is taken as a checksum with nothing before it and fails
    // against the sum 0x00.
    QTest::newRow("lines too short for their fields")
        << QByteArray(":\n:00\n:0000\n:00000000\n:FF\n") << none << none
        << QStringList{"1 Error: Record too short @ line 1; ignored.", "2 Error: Record too short @ line 2; ignored.",
                       "3 Error: Record too short @ line 3; ignored.", "4 Error: Record too short @ line 4; ignored.",
                       "5 Error: Checksum error @ line 5; calculated 0x00 expected 0xFF"}
        << false << "";
    // The second line announces 16 bytes but holds two, and only these are stored. Its checksum
    // fits: 0x10 + 0xAA + 0xBB = 0x175, and 0x100 - 0x75 = 0x8B. The first line announces two
    // bytes and holds one, so the base stays 0.
    QTest::newRow("byte count beyond the line")
        << QByteArray(":0200000408F2\n:10000000AABB8B\n") << QStringList{"00000000:AABB"} << none
        << QStringList{"1 Error: Extended Linear Address @ line 1 not 2 bytes as required."} << false << "";
}

void TstIntelHexReader::decode()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, image);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, errors);
    QFETCH(bool, eof);
    QFETCH(QString, starts);

    std::istringstream in(text.toStdString());
    IntelHexReader reader;
    reader.decode(in);
    QCOMPARE(runs(reader.image()), image);
    QCOMPARE(toStringList(reader.warnings()), warnings);
    QCOMPARE(toStringList(reader.errors()), errors);
    // Count and list size agree because the rows stay below the number of messages kept;
    // messagesKeptAndCounted covers the case where they part.
    QCOMPARE(reader.warningCount(), quint32(warnings.size()));
    QCOMPARE(reader.errorCount(), quint32(errors.size()));
    QCOMPARE(reader.endOfFileSeen(), eof);
    // Holds only the addresses the reader says it has, so a missing or unexpected one changes the
    // text.
    QString stored;
    if (reader.hasStartSegmentAddress())
        stored += QString::asprintf("CS %04X IP %04X", reader.startSegmentCs(), reader.startSegmentIp());
    if (reader.hasStartLinearAddress())
        stored += QString::asprintf("%sEIP %08X", stored.isEmpty() ? "" : " ", reader.startLinearEip());
    QCOMPARE(stored, starts);
}

// A multi-segment firmware file (linear and segment addressing, a record across
// 64 KiB, a start address) decoded by Debian's python3-intelhex as reference.
void TstIntelHexReader::matchesPythonIntelhex()
{
    // The macro has to expand to a string literal, because the path is joined to it by literal
    // concatenation.
    const QString fixture = QStringLiteral(VOLTARO_SOURCE_DIR "/tests/service/hex/data/multisegment.hex");
    // Prints each segment in the form that runs produces, then the start address. A missing module
    // prints SKIP and exits with 0, which keeps it apart from a real failure. segments gives an
    // end one past the last byte while tobinarray includes its end, hence b - 1.
    static const char script[] = R"(
import sys
try:
    import intelhex
except ImportError:
    print('SKIP'); sys.exit(0)
ih = intelhex.IntelHex(sys.argv[1])
for a, b in ih.segments():
    print('%08X:%s' % (a, bytes(ih.tobinarray(start=a, end=b - 1)).hex().upper()))
print('EIP %08X' % ih.start_addr['EIP'])
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), fixture});
    if (!python.waitForStarted())
        QSKIP("/usr/bin/python3 is not available");
    // Waits at most 60 seconds; the exit code and the full output are there only once the process
    // has finished.
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // Without trimming, the final line feed would give split an extra empty entry.
    const QString output = QString::fromLatin1(python.readAllStandardOutput()).trimmed();
    if (output == QLatin1String("SKIP"))
        QSKIP("python3-intelhex is not installed");

    std::ifstream in(fixture.toStdString());
    QVERIFY(in.is_open());
    IntelHexReader reader;
    reader.decode(in);
    QVERIFY(reader.errors().empty());
    QVERIFY(reader.warnings().empty());
    QVERIFY(reader.endOfFileSeen());
    QVERIFY(reader.hasStartLinearAddress());
    const QStringList expected = output.split('\n');
    // Five segments and the EIP line.
    QCOMPARE(expected.size(), 6);
    QCOMPARE(runs(reader.image()) << QString::asprintf("EIP %08X", reader.startLinearEip()), expected);
    // An absent address becomes 0, which differs from the expected value and fails the comparison.
    QCOMPARE(reader.lowestAddress().value_or(0), 0x0003FFF8u);
    QCOMPARE(reader.highestAddress().value_or(0), 0x1FFF780Fu);
}

// A file of bad lines keeps the first messages as they are and counts the rest.
void TstIntelHexReader::messagesKeptAndCounted()
{
    // Goes 200 past the limit, so both lists fill up while the counts keep rising.
    const int lines = int(IntelHexReader::keptMessages) + 200;
    QByteArray text = hexRecord(0, 0x40, "\x01");
    // Starts at 1 because the record above is the one that stores the byte. Each pass adds a
    // repeat of it, which gives a warning, and a record with a wrong checksum, which gives an
    // error.
    for (int i = 1; i < lines; ++i)
        text += hexRecord(0, 0x40, "\x01") + ":0100000001FF\n";
    std::istringstream in(text.toStdString());
    IntelHexReader reader;
    reader.decode(in);
    QCOMPARE(reader.warnings().size(), IntelHexReader::keptMessages);
    QCOMPARE(reader.errors().size(), IntelHexReader::keptMessages);
    QCOMPARE(reader.warningCount(), quint32(lines - 1));
    QCOMPARE(reader.errorCount(), quint32(lines - 1));
    QCOMPARE(reader.warnings().front(), std::string("1 Warning: Location 0x00000040 already contains data 0x01"));
    QCOMPARE(reader.errors().back(),
             std::string("1000 Error: Checksum error @ line 2001; calculated 0x02 expected 0xFF"));
    QCOMPARE(runs(reader.image()), QStringList{"00000040:01"});
}

// A step must divide the span evenly, since span / step is the expected byte count. It must also
// divide 0x10000, or the loop in imageFollowsSpan would miss the addresses where a new base is
// due.
void TstIntelHexReader::imageFollowsSpan_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("a byte at every other address") << 2;
    QTest::newRow("a byte every 16 addresses") << 16;
    QTest::newRow("every address") << 1;
}

// One-byte records over 1 MiB: the image holds about the span however the
// bytes are split, far below the text that describes them.
void TstIntelHexReader::imageFollowsSpan()
{
    QFETCH(int, step);
    constexpr int span = 1 << 20;
    QByteArray text;
    for (int address = 0; address < span; address += step) {
        // A record holds 16 address bits, so each 64 KiB needs its own base: at 0x10000 the base
        // is 1 and the record address starts again at 0.
        if (address % 0x10000 == 0)
            text += hexLinearBase(quint16(address >> 16));
        text += hexRecord(0, quint16(address), QByteArray(1, char(address)));
    }
    std::istringstream in(text.toStdString());
    IntelHexReader reader;
    reader.decode(in);
    QVERIFY(reader.errors().empty());
    QCOMPARE(reader.image().size(), std::size_t(span / step));
    QCOMPARE(reader.highestAddress().value_or(0), quint32(span - step));
    // Each byte is the low eight bits of its address. With step 16 the last one lies at 0xFFFF0
    // and is 0xF0.
    QCOMPARE(reader.byteAt(quint32(span - step)).value_or(0), quint8(span - step));
    // Address 1 is filled only by step 1; for the other steps it must read as absent, not as 0.
    QCOMPARE(reader.byteAt(1).has_value(), step == 1);
    const std::size_t reserved = reader.image().reservedBytes();
    // The first bound allows an eighth of the span and 4096 bytes on top, 1183744 bytes in all.
    // The second ties memory to the size of the text.
    QVERIFY2(reserved <= span + span / 8 + 4096 && reserved < std::size_t(text.size()) * 2,
             qPrintable(QStringLiteral("%1 bytes reserved for a text of %2").arg(reserved).arg(text.size())));
}

// Data reaching over more than the limit empties the image; the addresses it
// reached stay known and decoding goes on to the end.
void TstIntelHexReader::spanLimit()
{
    // Covers exactly the limit of 0x100 addresses, both ends counted: 0x10F - 0x10 + 1.
    const QByteArray within = hexRecord(0, 0x10, "\x01") + hexRecord(0, 0x10F, "\x02");
    for (const bool over : {false, true}) {
        // The byte at 0x110 makes the span 0x101, one too many. The record at 0x20 comes after it,
        // so it also shows that the emptied image takes no new data.
        const QByteArray text = within + (over ? hexRecord(0, 0x110, "\x03") : QByteArray()) + hexRecord(0, 0x20, "\x04")
                                + ":00000001FF\n";
        std::istringstream in(text.toStdString());
        IntelHexReader reader{0x100};
        reader.decode(in);
        QCOMPARE(reader.image().spanExceeded(), over);
        QCOMPARE(reader.image().dataSpan(), over ? quint64(0x101) : quint64(0x100));
        QCOMPARE(reader.image().size(), over ? std::size_t(0) : std::size_t(3));
        // After the overflow the addresses are no longer given here, though dataSpan still reports
        // how far the data reached.
        QCOMPARE(reader.lowestAddress().has_value(), !over);
        QCOMPARE(reader.image().reservedBytes() == 0, over);
        QVERIFY(reader.endOfFileSeen());
    }
}

// A record line of several megabytes, its checksum right, stores the bytes
// of its count; one wrong digit far into it is a checksum error.
void TstIntelHexReader::longLineKeepsCountBytes()
{
    // trimmed removes the line feed, so the last two characters are the checksum and zeros can be
    // put in before it. Zero digits leave the sum, and so the checksum, as it was.
    const QByteArray first = hexRecord(0, 0x40, QByteArray(4, '\x5A')).trimmed();
    // Long enough for its CR to be the last byte of a 64 KiB read.
    const QByteArray line = first.left(first.size() - 2) + QByteArray(6029292, '0') + first.right(2);
    // The line has 19 + 6029292 = 6029311 characters, one less than 92 * 65536. The CR therefore
    // ends one block and its LF begins the next.
    QCOMPARE(line.size() % 65536, 65535);
    for (const bool broken : {false, true}) {
        QByteArray text = line + "\r\n:00000001FF\r\n";
        // An odd offset is the first digit of a byte, since the mark stands at 0. The byte becomes
        // 0x10, the sum no longer fits, and the whole record is dropped.
        if (broken)
            text[3000001] = '1';
        std::istringstream in(text.toStdString());
        IntelHexReader reader;
        reader.decode(in);
        QCOMPARE(runs(reader.image()), broken ? QStringList() : QStringList{"00000040:5A5A5A5A"});
        QCOMPARE(reader.errorCount(), broken ? 1u : 0u);
        QVERIFY(reader.endOfFileSeen());
    }
}

// Creates a core application without a GUI, the usual setting for the QProcess used above.
QTEST_GUILESS_MAIN(TstIntelHexReader)
#include "tst_intelhexreader.moc"
