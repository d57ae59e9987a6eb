/*
 * Drives a page object through the widgets of a freshly built main window and checks what it shows
 * and what it writes. A test writes a source into a temporary directory, hands its path to a fake
 * dialog object and clicks the open button; it then compares the page's image, edits and message
 * boxes with expected values. Saving takes the same route, and the written package is read back
 * through PackageFile to check header and payload. Window, page and dialogs are rebuilt for each
 * test or data row, while the directory and its files last for the whole run.
 */
#include <QtTest>
#include <QHeaderView>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include "configimage.h"
#include "configmap.h"
#include "createfileview.h"
#include "fakedialogs.h"
#include "hexrecords.h"
#include "packagecrc32.h"
#include "packagefile.h"
#include "parametermapformat.h"

#include <memory>

namespace {

const QByteArray endOfFile = hexEndOfFile();

// Makes n predictable bytes: the byte at position i is (from + i) * 7 cut to eight bits, so
// counting(3) gives 00 07 0e. As 7 is odd, 256 bytes in a row hold each value once before the
// pattern repeats.
QByteArray counting(int n, int from = 0)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out.append(char((from + i) * 7));
    return out;
}

} // namespace

// The creation page on the real form: opening firmware images and
// configuration files, the hex view, and saving packaged files.
class TstCreateFileView : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() and cleanup() around each test function, and for data-driven ones around
    // each row, so no row sees the page state of the one before.
    void init();
    void cleanup();
    void hexImagePackagedAndCrossChecked();
    // QtTest pairs a slot with the one of the same name ending in _data: that one fills the table,
    // and the test then runs once per row. Renaming one without the other breaks the pair.
    void hexRefusalsKeepPreviousSource_data();
    void hexRefusalsKeepPreviousSource();
    void recognition_data();
    void recognition();
    void hexView();
    void configFiles();
    void saveRules();
    void explanationOutsideLatin1_data();
    void explanationOutsideLatin1();
    void operationLevels();

private:
    QString write(const QString &name, const QByteArray &content);
    void open(const QString &path);
    QStringList save(const QString &path);
    PackageFile readBack(const QString &path);

    // Lives as long as the test object, so files from earlier tests and rows are still there. A
    // test that checks for a missing file must use a fresh name or remove the old file first.
    QTemporaryDir dir;
    std::unique_ptr<QMainWindow> window;
    // Holds plain pointers to widgets owned by the window. They are set again by setupUi() in
    // init() and must not be used once cleanup() has deleted the window.
    Ui_MainWindow ui;
    std::unique_ptr<CreateFileView> page;
    std::unique_ptr<FakeDialogs> dialogs;
};

// The order matters: setupUi() must create the widgets and the dialogs must exist before the page
// is constructed with both. A failed QVERIFY here makes QtTest skip the test function.
void TstCreateFileView::init()
{
    QVERIFY(dir.isValid());
    window = std::make_unique<QMainWindow>();
    ui.setupUi(window.get());
    dialogs = std::make_unique<FakeDialogs>();
    page = std::make_unique<CreateFileView>(ui, *dialogs);
}

// Takes things down in the reverse order of init(): the page goes before the dialogs and widgets
// it was constructed with. Deleting the window also deletes its child widgets.
void TstCreateFileView::cleanup()
{
    page.reset();
    dialogs.reset();
    window.reset();
}

// Returns the full path of the new file, or an empty string when opening or writing fails. An
// existing file of that name is replaced. The QFile closes as it goes out of scope, so the content
// is on disk before the caller opens it.
QString TstCreateFileView::write(const QString &name, const QByteArray &content)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return f.fileName();
}

// The path has to be in the fake's list before the click, because click() runs the connected
// handler before it returns. Boxes raised by the open stay in the fake until takeBoxes() collects
// them.
void TstCreateFileView::open(const QString &path)
{
    dialogs->files << path;
    ui.create_file_open->click();
}

// Returns the boxes gathered since the last takeBoxes(), not just those of this save. A test
// expecting an exact list must first collect what an earlier open() left behind.
QStringList TstCreateFileView::save(const QString &path)
{
    dialogs->files << path;
    ui.create_file_save->click();
    return dialogs->takeBoxes();
}

// Uses the password now in the edit, so that must still be the one the file was saved with. The
// result of readFile() is not passed on; a failed read has to show up in the caller's comparisons
// of header and payload.
PackageFile TstCreateFileView::readBack(const QString &path)
{
    PackageFile file;
    file.setPassword(ui.create_file_password->text());
    file.readFile(path);
    return file;
}

// The image python3-intelhex makes of the same file, holes padded with `pad`.
static QByteArray intelhexImage(const QString &path, int pad)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; from intelhex import IntelHex; "
                                 "ih = IntelHex(sys.argv[1]); ih.padding = int(sys.argv[2]); sys.stdout.buffer.write(ih.tobinstr())"),
                  path, QString::number(pad)});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return QByteArray("python failed: ") + python.readAllStandardError();
    return python.readAllStandardOutput();
}

void TstCreateFileView::hexImagePackagedAndCrossChecked()
{
    // 256 bytes, a hole of 256, 256 bytes.
    const QByteArray first = counting(256), second = counting(256, 512);
    // The base record supplies the upper 16 address bits, so the data begins at 0x08000000 +
    // 0x4000 = 0x08004000. The first block ends at 0x4100 and the second begins at 0x4200, which
    // leaves the 256-byte hole.
    const QString hex = write(QStringLiteral("gap.hex"),
                              hexLinearBase(0x0800) + hexDataRecords(0x4000, first) + hexDataRecords(0x4200, second) + endOfFile);
    QSignalSpy path(page.get(), &CreateFileView::setDefaultPath);
    open(hex);
    QCOMPARE(dialogs->takeBoxes(), QStringList());
    QCOMPARE(path.takeFirst().at(0).toString(), dir.path() + QLatin1Char('/'));
    const QByteArray ffImage = first + QByteArray(256, '\xFF') + second;
    QCOMPARE(page->sourceImage(), ffImage);
    QCOMPARE(ui.create_file_flash_start_address->text(), QStringLiteral("0x08004000"));
    QCOMPARE(ui.create_file_path->text(), hex);
    // toUpper() applies to the eight digits alone, so the prefix stays a small "0x". The checksum
    // covers the fill bytes of the hole as well as the data.
    QCOMPARE(ui.create_file_crc->text(),
             QStringLiteral("0x") + QStringLiteral("%1").arg(packageCrc32(ffImage), 8, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(intelhexImage(hex, 0xFF), ffImage);

    ui.create_file_hardware_type->setText(QString(32, QLatin1Char('A')));
    ui.create_file_hardware_version->setText(QStringLiteral("3"));
    ui.create_file_software_version->setText(QStringLiteral("7"));
    ui.create_file_page_length->setCurrentText(QStringLiteral("2048"));
    ui.create_file_packet->setCurrentText(QStringLiteral("256"));
    ui.create_file_bootloader_speed->setCurrentText(QStringLiteral("500K"));
    ui.create_file_explain->setMaxLength(64); // the field keeps 32 whatever the edit holds
    ui.create_file_explain->setText(QString(40, QLatin1Char('e')));
    ui.create_file_password->setText(QStringLiteral("abc123"));
    // Taken before the save, so the file time can be checked against a range instead of an exact
    // second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(save(dir.filePath(QStringLiteral("gap.kqp"))), QStringList{QStringLiteral("information|save file ok")});
    const PackageFile file = readBack(dir.filePath(QStringLiteral("gap.kqp")));
    const PackageFileHeader &h = file.header;
    QCOMPARE(file.payload, ffImage);
    QCOMPARE(h.file_version, 2u);
    QCOMPARE(h.file_type, 1u);
    QCOMPARE(QByteArray(h.hardware_type.data(), 32), QByteArray(32, 'A'));
    QCOMPARE(h.hardware_version, 3u);
    QCOMPARE(h.software_version, 7u);
    QCOMPARE(h.start_address, 0x08004000u);
    QCOMPARE(h.data_length, 768u);
    // The end address is exclusive: 0x08004000 + 768 = 0x08004300, one past the last byte.
    QCOMPARE(h.end_address, 0x08004000u + 768);
    QCOMPARE(h.crc32, packageCrc32(ffImage));
    QCOMPARE(h.flash_address_page_length, 2048u);
    QCOMPARE(h.flash_write_packet_length, 256u);
    // A speed chosen in K is stored as its number with bit 30 set, here 500. The 115200 entry
    // saved further down is stored as the plain number without that bit.
    QCOMPARE(h.bootloader_speed, (1u << 30) | 500u);
    QVERIFY(h.file_time >= before && h.file_time <= QDateTime::currentSecsSinceEpoch());
    QCOMPARE(h.board_type, 0u);
    QCOMPARE(PackageFileHeader::decodeText(h.explain), QString(32, QLatin1Char('e')));

    // The fill byte applies from the next conversion on.
    ui.hex_fill_0x00->click();
    QCOMPARE(page->sourceImage(), ffImage);
    open(hex);
    const QByteArray zeroImage = first + QByteArray(256, '\0') + second;
    QCOMPARE(page->sourceImage(), zeroImage);
    QCOMPARE(intelhexImage(hex, 0), zeroImage);
    ui.create_file_bootloader_speed->setCurrentText(QStringLiteral("115200"));
    QCOMPARE(save(dir.filePath(QStringLiteral("zero.kqp"))), QStringList{QStringLiteral("information|save file ok")});
    QCOMPARE(readBack(dir.filePath(QStringLiteral("zero.kqp"))).payload, zeroImage);
    QCOMPARE(readBack(dir.filePath(QStringLiteral("zero.kqp"))).header.bootloader_speed, 115200u);
}

void TstCreateFileView::hexRefusalsKeepPreviousSource_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    const QByteArray data = hexDataRecords(0, counting(32));
    QByteArray badSum = hexRecord(0, 0x20, counting(16));
    // The record ends in a line feed, so size() - 2 is the last checksum digit. Swapping it for a
    // different digit makes the sum wrong for certain while the record keeps its length and form.
    badSum[badSum.size() - 2] = badSum.at(badSum.size() - 2) == '0' ? '1' : '0';
    QTest::newRow("reader error") << data + badSum + endOfFile << "1 Error: Checksum error @ line 3";
    QTest::newRow("no end of file") << data << "No End Of File record";
    // Both the later data and the end record are present, yet the expected message says the end
    // record is missing: nothing after the blank line counts.
    QTest::newRow("blank line mid-file") << data + "\n" + hexDataRecords(0x40, counting(16)) + endOfFile
                                         << "No End Of File record";
    QTest::newRow("no data") << endOfFile << "No data records.";
    // Recognised by its second line, read past a first line far longer than any record.
    QTest::newRow("long first line") << QByteArray(100000, 'x') + '\n' + data + endOfFile
                                     << "1 Error: Intel HEX File decode aborted; ':' missing in first line.";
    // The span runs from the lowest to the highest address, however little data lies between. Base
    // 0x0100 means 0x01000000, or 16777216, and 16 more bytes make 16777232.
    QTest::newRow("above 16 MiB") << data + hexLinearBase(0x0100) + hexDataRecords(0, counting(16)) + endOfFile
                                  << "Image spans 16777232 bytes";
    // The last byte lies at 0xFFFFFFFF, so the span from 0 is exactly 2^32, which a 32-bit count
    // would turn into 0.
    QTest::newRow("4 GiB span") << data + hexLinearBase(0xFFFF) + hexDataRecords(0xFFF0, counting(16)) + endOfFile
                                << "Image spans 4294967296 bytes";
}

// Loads a good raw file, tries the refused one, then checks that image, checksum, path, start
// address and hex view still belong to the first.
void TstCreateFileView::hexRefusalsKeepPreviousSource()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString raw = write(QStringLiteral("before.bin"), counting(40));
    open(raw);
    // Typed by hand so that a refused open which resets this edit would be noticed.
    ui.create_file_flash_start_address->setText(QStringLiteral("0x1234"));
    const QString crc = ui.create_file_crc->text();

    open(write(QStringLiteral("refused.hex"), content));
    const QStringList boxes = dialogs->takeBoxes();
    QCOMPARE(boxes.size(), 1);
    // Compares just the beginning, so a box may carry more text after the reason.
    QVERIFY2(boxes.first().startsWith(QStringLiteral("warning|Hex File Error\n") + reason), qPrintable(boxes.first()));
    QCOMPARE(page->sourceImage(), counting(40));
    QCOMPARE(ui.create_file_crc->text(), crc);
    QCOMPARE(ui.create_file_path->text(), raw);
    QCOMPARE(ui.create_file_flash_start_address->text(), QStringLiteral("0x1234"));
    // 40 bytes at 16 per row need two full rows and one of 8 bytes.
    QCOMPARE(ui.create_file_hex_view->model()->rowCount(), 3);
}

void TstCreateFileView::recognition_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("image");
    const QByteArray hex = hexDataRecords(0x10, counting(20)) + endOfFile;
    // Content decides before the suffix does: records are read as HEX even under a .json name. The
    // image begins at the first data address, 0x10, with no padding up from 0.
    QTest::newRow("HEX named .json") << "a.json" << hex << counting(20);
    QTest::newRow("HEX with CR LF") << "a.hex" << QByteArray(hex).replace("\n", "\r\n") << counting(20);
    const QByteArray notHex = "no\nrecords\nin\nthe\nfirst five\n" + hex;
    QTest::newRow("no record in five lines") << "b.hex" << notHex << notHex;
    // Suffixes are matched with their case: .JSON and .XML are not taken for configuration files,
    // and their bytes become the image unchanged.
    QTest::newRow("upper-case JSON") << "c.JSON" << QByteArray("{\"a\": 1}") << QByteArray("{\"a\": 1}");
    QTest::newRow("upper-case XML") << "c.XML" << QByteArray("<data/>") << QByteArray("<data/>");
    // The last data byte sits at the highest address.
    QTest::newRow("top of the address space") << "top.hex"
                                               << hexLinearBase(0xFFFF) + hexDataRecords(0xFFF0, counting(16)) + endOfFile
                                               << counting(16);
}

void TstCreateFileView::recognition()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, image);
    // Starts from the data type, so the checks below prove that opening a firmware source switches
    // the page back to the program type.
    ui.create_file_type_data->click();
    open(write(name, content));
    QCOMPARE(dialogs->takeBoxes(), QStringList());
    QCOMPARE(page->sourceImage(), image);
    QVERIFY(ui.create_file_type_program->isChecked());
    QVERIFY(ui.create_file_page_length->isEnabled());
}

void TstCreateFileView::hexView()
{
    open(write(QStringLiteral("twenty.bin"), counting(20)));
    const QAbstractItemModel *m = ui.create_file_hex_view->model();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->columnCount(), 17);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Address"));
    QCOMPARE(m->headerData(16, Qt::Horizontal).toString(), QStringLiteral("f"));
    QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("0x00000010"));
    // Column 0 is the address, so byte k of a row sits in column k + 1. Column 16 of row 0 is byte
    // 15, 105 or "69"; column 4 of row 1 is byte 19, 133 or "85". The next cell is past the end
    // and has no data.
    QCOMPARE(m->index(0, 16).data().toString(), QStringLiteral("%1").arg(quint8(15 * 7), 2, 16, QLatin1Char('0')));
    QCOMPARE(m->index(1, 4).data().toString(), QStringLiteral("%1").arg(quint8(19 * 7), 2, 16, QLatin1Char('0')));
    QVERIFY(!m->index(1, 5).data().isValid());
    QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
    QCOMPARE(ui.create_file_hex_view->horizontalHeader()->sectionSize(0), 80);
    QCOMPARE(ui.create_file_hex_view->horizontalHeader()->sectionSize(16), 30);

    // 16 MiB shows at once: rows are formatted when drawn.
    const QString big = write(QStringLiteral("big.bin"), QByteArray(int(CreateFileView::maxImageSize), '\x5A'));
    open(big);
    QCOMPARE(ui.create_file_hex_view->model()->rowCount(), int(CreateFileView::maxImageSize / 16));
    // The limit is inclusive: the file of exactly maxImageSize bytes was accepted, while one byte
    // more raises a box and leaves the earlier image in place.
    open(write(QStringLiteral("too-big.bin"), QByteArray(int(CreateFileView::maxImageSize) + 1, '\0')));
    QCOMPARE(dialogs->takeBoxes().size(), 1);
    QCOMPARE(page->sourceImage().size(), int(CreateFileView::maxImageSize));
    // A source past the read limit is refused before any byte is read: a
    // HEX text first, then a hole.
    const QString huge = write(QStringLiteral("huge.hex"), hexDataRecords(0, counting(16)) + endOfFile);
    // Growing the file by resize() sets its length without writing the added bytes from here. The
    // title "File Error" in the box, as opposed to "Hex File Error", shows that the size check
    // comes before any HEX reading.
    QVERIFY(QFile::resize(huge, CreateFileView::maxSourceSize + 1));
    open(huge);
    const QStringList boxes = dialogs->takeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith(QStringLiteral("warning|File Error\nFile of 134217729 bytes")), qPrintable(boxes.first()));
    QCOMPARE(page->sourceImage().size(), int(CreateFileView::maxImageSize));
}

void TstCreateFileView::configFiles()
{
    ConfigMap map;
    QCOMPARE(map.loadLimitXml(ParameterMapFormat::resourcePath(2)), 0);
    const ConfigParameterList list = map.parseLimit();
    QVERIFY(!list.isEmpty());
    const QString json = dir.filePath(QStringLiteral("board.json"));
    const QString xml = dir.filePath(QStringLiteral("board.xml"));
    QCOMPARE(ConfigMap::saveJson(json, 2, list), 0);
    QCOMPARE(ConfigMap::saveXml(xml, 2, list), 0);
    const QByteArray image = packConfigImage(list);

    // The JSON file is opened twice in a row to show that a second load replaces the first and
    // adds nothing to it. The XML form must then give the same image.
    for (const QString &path : {json, json, xml}) {
        open(path);
        QCOMPARE(dialogs->takeBoxes(), QStringList());
        QCOMPARE(page->sourceImage(), image);
        // The address from a configuration file is shown in hexadecimal without leading zeros,
        // unlike the eight digits shown for a HEX source.
        QCOMPARE(ui.create_file_flash_start_address->text(),
                 QStringLiteral("0x") + QString::number(list.first()->startAddress, 16));
        QVERIFY(ui.create_file_type_data->isChecked());
        QVERIFY(!ui.create_file_software_version->isEnabled());
        QVERIFY(!ui.create_file_bootloader_speed->isEnabled());
    }

    // Saved while the version edits are disabled, they still count.
    ui.create_file_hardware_version->setText(QStringLiteral("12"));
    QCOMPARE(save(dir.filePath(QStringLiteral("board.kqc"))), QStringList{QStringLiteral("information|save file ok")});
    const PackageFile file = readBack(dir.filePath(QStringLiteral("board.kqc")));
    QCOMPARE(file.header.file_type, 2u);
    QCOMPARE(file.header.board_type, 2u);
    QCOMPARE(file.header.hardware_version, 12u);
    QCOMPARE(file.payload, image);

    // A broken configuration file, or one of an unknown board, changes nothing.
    open(write(QStringLiteral("broken.json"), "[{\"boardType\": 99}, {}]"));
    open(write(QStringLiteral("broken.xml"), "not xml"));
    QCOMPARE(dialogs->takeBoxes(), (QStringList{QStringLiteral("warning|Open Config File Error"),
                                                QStringLiteral("warning|Open Config File Error")}));
    QCOMPARE(page->sourceImage(), image);
    QVERIFY(ui.create_file_type_data->isChecked());
    QCOMPARE(ui.create_file_path->text(), xml);
    QCOMPARE(save(dir.filePath(QStringLiteral("again.kqc"))), QStringList{QStringLiteral("information|save file ok")});
    // The board type kept for saving is still 2, so the failed opens did not touch it either.
    QCOMPARE(readBack(dir.filePath(QStringLiteral("again.kqc"))).header.board_type, 2u);

    // A firmware source after it takes the board type back to 0.
    open(write(QStringLiteral("fw.bin"), counting(64)));
    QCOMPARE(save(dir.filePath(QStringLiteral("fw.kqp"))), QStringList{QStringLiteral("information|save file ok")});
    QCOMPARE(readBack(dir.filePath(QStringLiteral("fw.kqp"))).header.board_type, 0u);
}

void TstCreateFileView::saveRules()
{
    // Box texts are compared letter for letter, so the case and spelling of their titles are part
    // of what is checked here.
    QCOMPARE(save(dir.filePath(QStringLiteral("nothing.kqp"))), QStringList{QStringLiteral("Warning|Path is empty")});
    open(QString());
    QCOMPARE(dialogs->takeBoxes(), QStringList{QStringLiteral("warning|path is empty")});
    open(write(QStringLiteral("empty.bin"), QByteArray()));
    QCOMPARE(dialogs->takeBoxes(), QStringList{QStringLiteral("waring|file is empty")});

    const QByteArray source = counting(256);
    open(write(QStringLiteral("source.bin"), source));
    const QString crc = ui.create_file_crc->text();
    ui.create_file_flash_start_address->setText(QStringLiteral("0x08004000"));

    // The data start address is an offset into the source, and the bytes before it are left out of
    // the payload. 0x10 drops 16 of 256 bytes, leaving 240 and an end address of 0x080040F0.
    // 0x0100 equals the source size and still saves, with an empty payload and an end address
    // equal to the start.
    const struct
    {
        const char *dataStart;
        QByteArray payload;
    } starts[] = {
        {"0x00000010", source.mid(16)},
        {"0x80000000", source}, // 2^31 and more count as 0
        {"0x0100", QByteArray()},
    };
    for (const auto &row : starts) {
        ui.create_file_data_start_address->setText(QLatin1String(row.dataStart));
        const QString path = dir.filePath(QLatin1String(row.dataStart) + QStringLiteral(".kqp"));
        QCOMPARE(save(path), QStringList{QStringLiteral("information|save file ok")});
        const PackageFile file = readBack(path);
        QCOMPARE(file.payload, row.payload);
        QCOMPARE(file.header.data_length, quint32(row.payload.size()));
        QCOMPARE(file.header.end_address, 0x08004000u + quint32(row.payload.size()));
        // The checksum edit goes on showing the value for the whole source, not for the shortened
        // payload.
        QCOMPARE(ui.create_file_crc->text(), crc);
    }

    // 0x0101 is 257, one past the 256-byte source. 0xFFFFFF00 + 256 is 2^32, which no longer fits
    // the 32-bit end address. An empty path stands for a cancelled dialog, and the last row names
    // a directory that does not exist. In each case no file may appear.
    const struct
    {
        const char *dataStart;
        const char *flashStart;
        QString path;
        QString box;
    } refusals[] = {
        {"0x0101", "0x08004000", dir.filePath(QStringLiteral("beyond.kqp")),
         QStringLiteral("Warning|Data start address error")},
        {"0x0000", "0xFFFFFF00", dir.filePath(QStringLiteral("wraps.kqp")), QStringLiteral("Warning|File header error")},
        {"0x0000", "0x08004000", QString(), QStringLiteral("Warning|User Cancelled")},
        {"0x0000", "0x08004000", dir.filePath(QStringLiteral("no/such/dir/x.kqp")), QStringLiteral("warning|save file error")},
    };
    for (const auto &row : refusals) {
        ui.create_file_data_start_address->setText(QLatin1String(row.dataStart));
        ui.create_file_flash_start_address->setText(QLatin1String(row.flashStart));
        QCOMPARE(save(row.path), QStringList{row.box});
        if (!row.path.isEmpty())
            QVERIFY(!QFile::exists(row.path));
    }
}

void TstCreateFileView::explanationOutsideLatin1_data()
{
    QTest::addColumn<QString>("explain");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("stored");
    QTest::newRow("Latin-1") << QStringLiteral("Pack café ±5") << false << false << QStringLiteral("Pack café ±5");
    QTest::newRow("Chinese, kept") << QStringLiteral("说明") << true << true << QString();
    QTest::newRow("Chinese, refused") << QStringLiteral("说明") << true << false << QString();
    // The Latin-1 beginning survives, including the blank after "V2".
    QTest::newRow("Latin-1 then Chinese") << QStringLiteral("V2 电池") << true << true << QStringLiteral("V2 ");
}

// A description the file cannot carry is named before anything is written;
// No writes nothing, Yes writes the file as it always was.
void TstCreateFileView::explanationOutsideLatin1()
{
    QFETCH(QString, explain);
    QFETCH(bool, asked);
    QFETCH(bool, answerYes);
    QFETCH(QString, stored);
    open(write(QStringLiteral("source.bin"), counting(64)));
    dialogs->takeBoxes();
    // Forgets the dialog used to open the source, so the count below covers the save alone.
    dialogs->fileDialogs.clear();
    ui.create_file_explain->setText(explain);
    dialogs->answerYes = answerYes;
    const QString path = dir.filePath(QStringLiteral("described.kqp"));
    // Rows share the directory and this file name; a file left by an earlier row would make the
    // exists() check meaningless.
    QFile::remove(path);
    const QStringList boxes = save(path);

    QCOMPARE(dialogs->questions.size(), int(asked));
    if (asked)
        QVERIFY2(dialogs->questions.first().contains(QLatin1String("description")), qPrintable(dialogs->questions.first()));
    // A file is expected when no question was needed or when it was answered Yes.
    const bool written = !asked || answerYes;
    QCOMPARE(dialogs->fileDialogs.size(), int(written));
    QCOMPARE(boxes, written ? QStringList{QStringLiteral("information|save file ok")} : QStringList());
    QCOMPARE(QFile::exists(path), written);
    if (written)
        QCOMPARE(PackageFileHeader::decodeText(readBack(path).header.explain), stored);
    // After a No, no file dialog has been shown, so the path added by save() was not used; it is
    // dropped here.
    dialogs->files.clear();
}

// Tab 7 is enabled at levels 4 and 5 and disabled at 0, 1 and 3. The rows go up and down again, so
// that enabling after a disable is covered too.
void TstCreateFileView::operationLevels()
{
    QTabWidget *tabs = ui.set_and_version;
    const struct { quint8 level; bool enabled; } rows[] = {{4, true}, {1, false}, {0, false}, {4, true}, {5, true}, {3, false}};
    for (const auto &row : rows) {
        // Cleared before each call, so the comparison below proves that this call set the style
        // sheet, whichever way the tab went.
        tabs->setStyleSheet(QString());
        page->getOperationLevel(row.level);
        QCOMPARE(tabs->isTabEnabled(7), row.enabled);
        QCOMPARE(tabs->styleSheet(), QStringLiteral("QTabBar::tab:disabled {width: 0; color: transparent;}"));
    }
}

// Supplies main() with the application object that widgets need. The moc output is included below
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstCreateFileView)
#include "tst_createfileview.moc"
