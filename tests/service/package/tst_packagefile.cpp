/*
 * Checks the package file format from both ends: what PackageFile writes is read back by
 * PackageFile, compared with literal bytes at fixed offsets, and decoded by a separate Python
 * script. A package here is a 256-byte big-endian header followed by the payload, encrypted in
 * 16-byte blocks. The tests share one temporary directory, which also holds the settings file that
 * the key phrase can come from. cleanup() removes that settings file after each test or data row,
 * so a phrase set by one row does not reach the next, while package files stay and therefore have
 * names of their own.
 */
#include <QtTest>

#include "packagecrc32.h"
#include "packagefile.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// A slot whose name ends in _data fills the table for the slot without that ending, and Qt Test
// runs the latter once per row.
class TstPackageFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void crc_data();
    void crc();
    void roundTrip_data();
    void roundTrip();
    void headerLayout_data();
    void headerLayout();
    void textFields_data();
    void textFields();
    void wrongPassword();
    void rewriteChangesOnlyFiller();
    void keyDerivation_data();
    void keyDerivation();
    void readFailures_data();
    void readFailures();
    void writeFailures();
    void independentReader();

private:
    QString path(const QString &name) const { return dir.filePath(name); }
    // Removed with its contents when the test object is destroyed. initTestCase() checks that it
    // could be created, because path() builds on it.
    QTemporaryDir dir;
};

// Several fields get patterns such as 01020304, so a swapped field or byte order shows in
// headerLayout(). The end address is the start plus data_length: 0x08004000 + 17 = 0x08004011. A
// test that checks these fields with a payload of another length has to set them itself.
static PackageFileHeader sampleHeader()
{
    PackageFileHeader h;
    h.file_version = PackageFormat::currentVersion;
    h.file_type = quint32(PackageFileType::Program);
    h.hardware_type = PackageFileHeader::encodeText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
    h.hardware_version = 0x01020304;
    h.software_version = 0x05060708;
    h.start_address = 0x08004000;
    h.end_address = 0x08004011;
    h.data_length = 17;
    h.flash_address_page_length = 2048;
    h.flash_write_packet_length = 256;
    h.reserved = 0;
    // The flag is a bit above the number: combined with 500, which is 1f4, it is stored as
    // 400001f4.
    h.bootloader_speed = PackageFormat::bootloaderCanFlag | 500;
    h.file_time = 0x5F5E1000;
    h.board_type = 0x0A0B0C0D;
    // The first character fits in one byte and the second does not, so one text covers both cases:
    // the field starts with e9 00 78 79 7a.
    h.explain = PackageFileHeader::encodeText(QString::fromUtf8("\xc3\xa9\xe4\xb8\xadxyz"));
    return h;
}

// Starts 11, 48, 85 and repeats only after 256 bytes, because 37 is odd, so a misplaced or
// repeated block is noticed. The same size gives the same bytes, which lets a test call it again
// instead of keeping a copy.
static QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + 11) & 0xFF);
    return bytes;
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller notices
// the failure only by comparing with something that is not empty.
static QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as a failure. The file is closed when f goes out of scope, before the
// caller reads it.
static bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void TstPackageFile::initTestCase()
{
    QVERIFY(dir.isValid());
    // Has to be set before a key is derived, so that the phrase comes from the temporary file and
    // not from the settings of whoever runs the test.
    qputenv("VOLTARO_SETTINGS", path("settings.ini").toUtf8());
}

void TstPackageFile::cleanup()
{
    QFile::remove(path("settings.ini"));
}

// The values are literals, so packageCrc32() cannot confirm its own mistakes. Together the rows
// fix its rules: no data gives 0xFFFFFFFF, four bytes form one little-endian word, and an
// incomplete last word is filled with 0xFF, so "abc" and "abc\xff" have the same sum.
void TstPackageFile::crc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("empty") << QByteArray() << 0xFFFFFFFFu;
    QTest::newRow("abc") << QByteArray("abc") << 0x6E4026ECu;
    QTest::newRow("abc padded by hand") << QByteArray("abc\xff") << 0x6E4026ECu;
    QTest::newRow("one word, little-endian 0x12345678") << QByteArray::fromHex("78563412") << 0xDF8A8A2Bu;
    QTest::newRow("123456789") << QByteArray("123456789") << 0xD9020D98u;
    QTest::newRow("zero word") << QByteArray(4, '\0') << 0xC704DD7Bu;
    QByteArray ramp;
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 256; ++b)
            ramp.append(char(b));
    // Leaves a half-filled word at the end of a long run: 1026 = 256 * 4 + 2.
    ramp.append("\x01\x02", 2);
    QTest::newRow("1026-byte ramp") << ramp << 0xE52D5C10u;
}

void TstPackageFile::crc()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, expected);
    QCOMPARE(packageCrc32(data), expected);
}

// The size is 256 for the header plus the payload rounded up to a multiple of 16, so 4101 bytes
// take 257 blocks or 4112 bytes. A payload of exactly 16 gets no extra block, and an empty one
// leaves the header alone.
void TstPackageFile::roundTrip_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("fileSize");
    QTest::newRow("empty") << 0 << 256;
    QTest::newRow("3 bytes") << 3 << 256 + 16;
    QTest::newRow("one block") << 16 << 256 + 16;
    QTest::newRow("17 bytes") << 17 << 256 + 32;
    QTest::newRow("4 KiB + 5") << 4101 << 256 + 4112;
}

// Writes with one object and reads with another, so length, fields and checksum have to come from
// the file. The length matters because the decrypted blocks are longer than the payload, 32 bytes
// for 17, and data_length tells where to cut.
void TstPackageFile::roundTrip()
{
    QFETCH(int, length);
    QFETCH(int, fileSize);
    const QString name = path("round.kqp");

    PackageFile out;
    out.header = sampleHeader();
    out.header.data_length = quint32(length);
    out.payload = pattern(length);
    out.setPassword(QStringLiteral("Secret42"));
    QCOMPARE(out.writeFile(name), 0);
    // writeFile() puts the checksum into the header of the object it writes, so it is compared
    // after that call.
    QCOMPARE(out.crc32(), packageCrc32(out.payload));
    QCOMPARE(QFileInfo(name).size(), qint64(fileSize));

    PackageFile in;
    in.setPassword(QStringLiteral("Secret42"));
    QCOMPARE(in.readFile(name), 0);
    QCOMPARE(in.payload, pattern(length));
    QCOMPARE(in.header.toBytes(), out.header.toBytes());
    QCOMPARE(in.crc32(), length == 0 ? 0xFFFFFFFFu : packageCrc32(pattern(length)));
}

// Offsets count from the start of the file. hardware_type takes 18 to 49 and hardware_version
// starts at 50; expecting both in one row proves that no terminator lies between them. The
// addresses and the length follow from the 9-byte payload in headerLayout().
void TstPackageFile::headerLayout_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("magic") << 0 << QByteArray("QUARN-VALE");
    QTest::newRow("file_version") << 10 << QByteArray::fromHex("00000002");
    QTest::newRow("file_type") << 14 << QByteArray::fromHex("00000001");
    QTest::newRow("hardware_type, 32 characters, no terminator")
        << 18 << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345") + QByteArray::fromHex("01020304");
    QTest::newRow("software_version") << 54 << QByteArray::fromHex("05060708");
    QTest::newRow("start and end address") << 58 << QByteArray::fromHex("0800400008004009");
    QTest::newRow("data_length") << 66 << QByteArray::fromHex("00000009");
    QTest::newRow("crc32 of the payload") << 70 << QByteArray::fromHex("d9020d98");
    QTest::newRow("page and packet length") << 74 << QByteArray::fromHex("0000080000000100");
    QTest::newRow("reserved, bootloader_speed") << 82 << QByteArray::fromHex("00000000400001f4");
    QTest::newRow("file_time, board_type") << 90 << QByteArray::fromHex("5f5e10000a0b0c0d");
    QTest::newRow("explain: Latin-1 kept, CJK zeroed, zero-filled")
        << 98 << QByteArray::fromHex("e90078797a") + QByteArray(27, '\0');
}

// The payload is one whose checksum crc_data() fixes. Finding d9020d98 at offset 70 proves that
// the sum covers the 9 plain bytes and not the 16 encrypted ones.
void TstPackageFile::headerLayout()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);
    PackageFile file;
    file.header = sampleHeader();
    file.header.data_length = 9;
    file.header.end_address = file.header.start_address + 9;
    file.payload = QByteArray("123456789");
    file.setPassword(QString());
    QCOMPARE(file.writeFile(path("layout.kqp")), 0);
    QCOMPARE(fileBytes(path("layout.kqp")).mid(offset, expected.size()), expected);
}

// The field is 32 bytes with one byte per UTF-16 unit. A text that fills it has no terminator, so
// decoding ends at the first zero or at byte 32, whichever comes first.
void TstPackageFile::textFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("decoded");
    const QString forty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    QTest::newRow("40 characters keep 32, no terminator") << forty << forty.left(32).toLatin1() << forty.left(32);
    QTest::newRow("short text zero-filled") << QStringLiteral("BMS-16S") << QByteArray("BMS-16S") + QByteArray(25, '\0')
                                            << QStringLiteral("BMS-16S");
    QTest::newRow("Latin-1 text reads back as written") << QString::fromUtf8("caf\xc3\xa9")
                                                        << QByteArray("caf\xe9") + QByteArray(28, '\0')
                                                        << QString::fromUtf8("caf\xc3\xa9");
    // The literal is split before cd because c and d are hex digits and would be taken as part of
    // \xad. The byte array needs its length, 5, or it would end at the embedded zero. The field
    // keeps cd, but decoding stops before it.
    QTest::newRow("unit above U+00FF ends the text") << QString::fromUtf8("ab\xe4\xb8\xad" "cd")
                                                     << QByteArray("ab\0cd", 5) + QByteArray(27, '\0')
                                                     << QStringLiteral("ab");
}

void TstPackageFile::textFields()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(QString, decoded);
    const PackageFileHeader::Text encoded = PackageFileHeader::encodeText(text);
    QCOMPARE(QByteArray(encoded.data(), int(encoded.size())), field);
    QCOMPARE(PackageFileHeader::decodeText(encoded), decoded);
}

// A wrong password is not a read error. The header is not encrypted, so readFile() returns 0 with
// correct fields and a payload of the right size but the wrong content. A caller finds out only by
// comparing the payload's checksum with the one in the header.
void TstPackageFile::wrongPassword()
{
    PackageFile out;
    out.header = sampleHeader();
    out.payload = pattern(17);
    out.setPassword(QStringLiteral("right"));
    QCOMPARE(out.writeFile(path("pw.kqp")), 0);

    PackageFile in;
    in.setPassword(QStringLiteral("wrong"));
    QCOMPARE(in.readFile(path("pw.kqp")), 0);
    QCOMPARE(in.payload.size(), 17);
    QCOMPARE(in.header.toBytes(), out.header.toBytes());
    QVERIFY(packageCrc32(in.payload) != in.crc32());

    // The same object reads again, so the new password has to replace the old key, and the second
    // read the old payload.
    in.setPassword(QStringLiteral("right"));
    QCOMPARE(in.readFile(path("pw.kqp")), 0);
    QCOMPARE(packageCrc32(in.payload), in.crc32());
}

// Fields and encrypted payload repeat exactly for the same input. The 126 bytes between the end of
// the fields at 130 and the payload at 256 are filler, which has to differ from one write to the
// next.
void TstPackageFile::rewriteChangesOnlyFiller()
{
    PackageFile file;
    file.header = sampleHeader();
    file.payload = pattern(100);
    file.setPassword(QStringLiteral("pw"));
    QCOMPARE(file.writeFile(path("a.kqp")), 0);
    QCOMPARE(file.writeFile(path("b.kqp")), 0);
    const QByteArray a = fileBytes(path("a.kqp"));
    const QByteArray b = fileBytes(path("b.kqp"));
    QCOMPARE(a.size(), b.size());
    QCOMPARE(a.left(PackageFormat::fieldsSize), b.left(PackageFormat::fieldsSize));
    QCOMPARE(a.mid(PackageFormat::headerSize), b.mid(PackageFormat::headerSize));
    // Also fails when neither file could be read, a case in which the comparisons above would
    // match two empty arrays.
    QVERIFY(a.mid(PackageFormat::fieldsSize, 126) != b.mid(PackageFormat::fieldsSize, 126));
}

// The column hashed holds the 16 bytes that go into MD5: the phrase, its start overwritten by the
// password with one byte per UTF-16 unit, zero for a unit above U+00FF.
void TstPackageFile::keyDerivation_data()
{
    QTest::addColumn<QString>("phraseSetting");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("hashed");
    const QByteArray builtIn = PackageFile::defaultKeyPhrase.toLatin1();
    // The rows take mid(3) or mid(2) of the phrase as the tail of a 16-byte buffer, which is right
    // only for this length.
    QCOMPARE(builtIn.size(), 16);
    QTest::newRow("empty password leaves the phrase") << QString() << QString() << builtIn;
    QTest::newRow("short password overlays the start")
        << QString() << QStringLiteral("abc") << QByteArray("abc") + builtIn.mid(3);
    QTest::newRow("beyond 16 characters ignored")
        << QString() << QStringLiteral("0123456789ABCDEFxyz") << QByteArray("0123456789ABCDEF");
    QTest::newRow("unit above U+00FF gives zero") << QString() << QString::fromUtf8("a\xe4\xb8\xad\xc3\xa9")
                                                  << QByteArray::fromHex("6100e9") + builtIn.mid(3);
    QTest::newRow("phrase from the settings")
        << QStringLiteral("Fedcba9876543210") << QStringLiteral("xy") << QByteArray("xydcba9876543210");
    QTest::newRow("phrase of the wrong length falls back")
        << QStringLiteral("tooShort") << QStringLiteral("xy") << QByteArray("xy") + builtIn.mid(2);
}

void TstPackageFile::keyDerivation()
{
    QFETCH(QString, phraseSetting);
    QFETCH(QString, password);
    QFETCH(QByteArray, hashed);
    // An empty phrase stands for no entry in the settings. The block ends the QSettings object
    // before the key is derived.
    if (!phraseSetting.isEmpty()) {
        QSettings s(path("settings.ini"), QSettings::IniFormat);
        s.setValue(QStringLiteral("package/keyPhrase"), phraseSetting);
    }
    // Has to come before the key is derived. It also demands the warning, since Qt Test fails the
    // row when no matching message appears.
    if (phraseSetting.size() != 0 && phraseSetting.size() != 16)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("keyPhrase"));
    PackageFile file;
    file.setPassword(password);
    const QByteArray key(reinterpret_cast<const char *>(file.key().data()), int(file.key().size()));
    QCOMPARE(key.toHex(), QCryptographicHash::hash(hashed, QCryptographicHash::Md5).toHex());
}

// The magic decides first: content without all ten of its bytes is NotPackage however short it is,
// while content that has them but ends before byte 256 is Truncated. So "QUARN" gives the one
// result and "QUARN-VALE" the other.
void TstPackageFile::readFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");

    PackageFile valid;
    valid.header = sampleHeader();
    valid.payload = pattern(17);
    valid.setPassword(QString());
    QVERIFY(valid.writeFile(path("valid.kqp")) == 0);
    const QByteArray good = fileBytes(path("valid.kqp"));

    QTest::newRow("firmware image") << pattern(1024) << int(PackageFile::NotPackage);
    QTest::newRow("shorter than the magic") << QByteArray("QUARN") << int(PackageFile::NotPackage);
    QTest::newRow("magic only") << QByteArray("QUARN-VALE") << int(PackageFile::Truncated);
    QTest::newRow("header cut at 255 bytes") << good.left(255) << int(PackageFile::Truncated);
    QTest::newRow("empty file") << QByteArray() << int(PackageFile::NotPackage);
}

// A failed read has to leave the object as it was, so the version and the payload get marks that
// must survive it.
void TstPackageFile::readFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QVERIFY(putFile(path("bad.kqp"), content));

    PackageFile file;
    file.header.file_version = 77;
    file.payload = "keep";
    file.setPassword(QString());
    QCOMPARE(file.readFile(path("bad.kqp")), result);
    QCOMPARE(file.fileVersion(), 77u);
    QCOMPARE(file.payload, QByteArray("keep"));
}

void TstPackageFile::writeFailures()
{
    PackageFile file;
    file.header = sampleHeader();
    file.payload = pattern(64 * 1024);
    file.setPassword(QString());
    QCOMPARE(file.readFile(path("missing.kqp")), int(PackageFile::OpenFailed));
    QCOMPARE(file.writeFile(path("no/such/dir/x.kqp")), int(PackageFile::OpenFailed));

#ifdef Q_OS_UNIX
    // A file size limit makes the write come up short, as a full disk would.
    const QString name = path("old.kqp");
    QVERIFY(putFile(name, "previous contents"));
    // A write beyond the limit raises SIGXFSZ, which would end the test process. With the signal
    // ignored, the write returns an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, because the process may raise that again itself. 4096 is
    // less than the header and the 65536 payload bytes, so the write cannot complete.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const qint32 result = file.writeFile(name);
    // Restored before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the rest of the run under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);
    QCOMPARE(result, int(PackageFile::WriteFailed));
    // The target must not be touched before the new contents are complete, or a failed write would
    // cost the user the old file.
    QCOMPARE(fileBytes(name), QByteArray("previous contents"));
#endif
}

// Reads a written file with Python's own MD5, AES and zlib, so the layout, the
// key derivation and the checksum are checked against code that is not ours.
void TstPackageFile::independentReader()
{
    // Prints one JSON object, or SKIP without the AES module. The last lines turn zlib's CRC into
    // the package's: zlib takes each byte from its lowest bit and inverts the result, so each word
    // is turned round, each byte bit-reversed, and the inversion and bit order of the result
    // undone. The 37 payload bytes are first padded to 40 with 0xFF.
    static const char script[] = R"(
import sys, struct, hashlib, zlib, json
try:
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
except ImportError:
    print('SKIP'); sys.exit(0)
path, phrase, password = sys.argv[1:4]
buf = bytearray(phrase.encode('latin-1'))
for i, ch in enumerate(password[:16]):
    buf[i] = ord(ch) if ord(ch) < 256 else 0
key = hashlib.md5(bytes(buf)).digest()
data = open(path, 'rb').read()
names = ['file_version', 'file_type', 'hardware_version', 'software_version', 'start_address',
         'end_address', 'data_length', 'crc32', 'flash_address_page_length',
         'flash_write_packet_length', 'reserved', 'bootloader_speed', 'file_time', 'board_type']
values = struct.unpack('>II', data[10:18]) + struct.unpack('>12I', data[50:98])
out = dict(zip(names, values))
out['magic'] = data[:10].decode()
out['hardware_type'] = data[18:50].hex()
out['explain'] = data[98:130].hex()
dec = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
plain = (dec.update(data[256:]) + dec.finalize())[:out['data_length']]
out['payload'] = plain.hex()
def rbits(x, n): return int(format(x, '0%db' % n)[::-1], 2)
padded = plain + b'\xff' * (-len(plain) % 4)
swapped = b''.join(padded[i:i + 4][::-1] for i in range(0, len(padded), 4))
out['crc'] = rbits(zlib.crc32(bytes(rbits(b, 8) for b in swapped)) ^ 0xFFFFFFFF, 32)
print(json.dumps(out))
)";
    PackageFile file;
    file.header = sampleHeader();
    file.payload = pattern(37);
    file.header.data_length = 37;
    // Mixes ASCII, a Latin-1 character that keeps its byte value, and one above U+00FF that
    // becomes zero in the key buffer.
    const QString password = QString::fromUtf8("p\xc3\xa4ss\xe4\xb8\xad");
    file.setPassword(password);
    QCOMPARE(file.writeFile(path("py.kqp")), 0);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path("py.kqp"), PackageFile::defaultKeyPhrase,
                  password});
    if (!python.waitForStarted())
        QSKIP("/usr/bin/python3 is not available");
    QVERIFY(python.waitForFinished(60000));
    const QByteArray output = python.readAllStandardOutput().trimmed();
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // The script ends with exit code 0 in this case too, so the check above does not take a
    // missing module for a failure.
    if (output == "SKIP")
        QSKIP("python3-cryptography is not installed");
    const QJsonObject o = QJsonDocument::fromJson(output).object();
    const PackageFileHeader &h = file.header;
    QCOMPARE(o.value("magic").toString(), QStringLiteral("QUARN-VALE"));
    QCOMPARE(o.value("file_version").toInt(), int(h.file_version));
    // Read as a double because toInt() returns its default for a number beyond the int range,
    // which an unsigned 32-bit value can be. A double holds all 32-bit values exactly.
    QCOMPARE(o.value("start_address").toDouble(), double(h.start_address));
    QCOMPARE(o.value("bootloader_speed").toDouble(), double(h.bootloader_speed));
    QCOMPARE(o.value("board_type").toDouble(), double(h.board_type));
    QCOMPARE(o.value("data_length").toInt(), 37);
    QCOMPARE(o.value("hardware_type").toString().toLatin1(), QByteArray(h.hardware_type.data(), 32).toHex());
    QCOMPARE(o.value("explain").toString().toLatin1(), QByteArray(h.explain.data(), 32).toHex());
    QCOMPARE(o.value("payload").toString().toLatin1(), pattern(37).toHex());
    // The script computed crc from the decrypted payload and read crc32 from the header; both have
    // to match what the writer stored.
    QCOMPARE(o.value("crc").toDouble(), double(h.crc32));
    QCOMPARE(o.value("crc32").toDouble(), double(h.crc32));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included because the class
// is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstPackageFile)
#include "tst_packagefile.moc"
