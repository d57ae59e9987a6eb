/*
 * Saves ChartsData stores as workbooks, reads them back with openpyxl in a separate Python process
 * and compares values, formats and layout with what was fed in. Most tests go the same way: set
 * the single figures, let fill() take the samples, write the file, then look cells up in the JSON
 * that readBack() returns. The remaining tests check the return codes and that a failed save
 * leaves the folder as it was. They need /usr/bin/python3 with openpyxl installed.
 */
#include <QtTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include <unistd.h>

#include "chartsdata.h"
#include "xlsxworkbook.h"

namespace {

// Reads a workbook back with openpyxl: every cell of the first rows as
// [value, type, size, fill, horizontal, vertical], the merges, the set column
// widths as [first, last, width] and the heights of rows 1 to 5.
QJsonObject readBack(const QString &path, int rows)
{
    // The row count is taken before iter_rows(), because openpyxl creates the cells it visits and
    // max_row would grow with them. Cells with neither value nor fill are left out, so a test can
    // tell an untouched cell by its absence.
    const char *script = R"(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = ws.max_row
cells = {}
for row in ws.iter_rows(min_row=1, max_row=int(sys.argv[2])):
    for c in row:
        if c.value is None and c.fill.fill_type is None:
            continue
        cells[c.coordinate] = [c.value, c.data_type, c.font.sz, (c.fill.fgColor.rgb or '')[-6:],
                               c.alignment.horizontal, c.alignment.vertical]
widths = sorted([d.min, d.max, d.width] for d in ws.column_dimensions.values() if d.customWidth)
heights = {str(r): ws.row_dimensions[r].height for r in range(1, 6)}
print(json.dumps({'cells': cells, 'merged': [str(m) for m in ws.merged_cells.ranges],
                  'widths': widths, 'heights': heights, 'rows': rows}))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path, QString::number(rows)});
    // A timeout gives an empty object. So does a failed script, since its output is then no valid
    // JSON.
    if (!python.waitForFinished(60000))
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// A cell that was left out gives an empty array, and at(0) of that reads as an empty string or 0
// in the callers.
QJsonArray cell(const QJsonObject &book, const QString &name)
{
    return book.value(QStringLiteral("cells")).toObject().value(name).toArray();
}

// A store with the given counts and samples one second apart from
// 2026-12-17 08:00:00 (Shanghai time); cell i reads 3300 + i + k in sample k.
void fill(ChartsData &store, int cells, int sensors, int samples)
{
    // This is midnight UTC on that day, hence 08:00 in the UTC+8 zone set by initTestCase().
    qint64 ms = 1797465600000;
    store.sampleTimer()->stop();
    // The clock reads the local variable by reference, so raising ms below moves the time of the
    // next sample.
    store.setClock([&ms] { return ms; });
    store.resetCellCount(quint8(cells));
    store.resetTempNumber(quint8(sensors));
    for (int k = 0; k < samples; ++k) {
        QList<quint16> v;
        // The cast wraps from 65535 to 0 once i + k reaches 62236, which matters only for the row
        // with more than a million samples, where no cell value is compared.
        for (int i = 0; i < cells; ++i)
            v.append(quint16(3300 + i + k));
        QList<float> t;
        for (int j = 0; j < sensors; ++j)
            t.append(-5.5f + j);
        store.addVoltageData(v);
        store.addTemperatureData(t);
        // The tick follows both reports and comes before the clock moves on, so sample k is
        // stamped with the start time plus k seconds.
        store.timerUp();
        ms += 1000;
    }
    // The earlier clock refers to ms, which ends with this function, so it has to be replaced
    // before the return.
    store.setClock([] { return qint64(0); });
}

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed too, so a temporary file left beside the workbook would show up.
    // Folders are not listed.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

}

class TstRecordWorkbook : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots, so the zone is set before any sample time is
    // written as text.
    void initTestCase();
    void smallStoreCellByCell();
    void informationValues_data();
    void informationValues();
    void emptyStoreAndManyColumns();
    void chineseLabels();
    void failedSaveIsReported_data();
    void failedSaveIsReported();
    void emptyPathKeepsTheTexts();
};

void TstRecordWorkbook::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
}

// Compares the whole sheet: a title block in rows 2 to 11, the column titles in row 12 and one row
// per sample from row 13 on.
void TstRecordWorkbook::smallStoreCellByCell()
{
    QTemporaryDir dir;
    ChartsData store;
    // Despite their names, the get calls hand a figure to the store. They come before fill(), and
    // all three sample rows are expected to repeat them.
    store.getSerialNumber(QStringLiteral("AB"), 1234);
    // Versions are written as high byte, dot, low byte: 0x0102 becomes 1.2 and 0x0A00 becomes
    // 10.0.
    store.getVersion(0x0102, 0x0A00, 3);
    store.getCapacityDesign(52000);
    store.getTotalVoltage(13206);
    store.getCapacityPercent(80);
    store.getCapacitySurplus(40000);
    store.getCapacityFull(50000);
    store.getTemperatureHigh(30.5f);
    store.getTemperatureLow(-5.5f);
    // The lower 32 bits are 0xFF, so the status column has to read 0xff.
    store.getBatteryState(Q_UINT64_C(0x1000000FF)); // bit 32 is not recorded
    store.setCellEqualization(0x10);
    store.addCurrentData(-12345);
    store.addMosTemperatureData(33.25f);
    fill(store, 4, 2, 3);
    const QString path = dir.filePath(QStringLiteral("run1.xlsx"));
    QCOMPARE(store.writeRecordWorkbook(path, QStringLiteral("charger 1"), QStringLiteral("load"),
                                       QStringLiteral("none"), QStringLiteral("李")), 0);
    // One row more than expected is read, so a stray row 16 could be seen as well.
    const QJsonObject book = readBack(path, 16);
    QVERIFY(!book.isEmpty());
    // 12 rows above the samples and 3 samples make 15.
    QCOMPARE(book.value(QStringLiteral("rows")).toInt(), 15);
    QCOMPARE(book.value(QStringLiteral("merged")).toArray(), QJsonArray{QStringLiteral("A2:G11")});

    // Columns 1 to 11 hold the fixed figures, A to K. The 4 cells and 2 sensors follow as columns
    // 12 to 17, which are narrower.
    QCOMPARE(book.value(QStringLiteral("widths")).toArray(), (QJsonArray{QJsonArray{1, 11, 20.0}, QJsonArray{12, 17, 15.0}}));
    const QJsonObject heights = book.value(QStringLiteral("heights")).toObject();
    QCOMPARE(heights.value(QStringLiteral("1")).toDouble(), 30.0);
    for (const char *row : {"2", "3", "4"})
        QCOMPARE(heights.value(QLatin1String(row)).toDouble(), 24.0);
    // Only rows 2 to 4 have the height of 24. A row without a height of its own comes back as
    // null, which reads as 0 here.
    QVERIFY(heights.value(QStringLiteral("5")).toDouble() != 24.0);

    using Row = QJsonArray;
    const Row title{QStringLiteral("Mervane Record File"), QStringLiteral("s"), 36.0, QStringLiteral("D8E4BC"),
                    QStringLiteral("center"), QStringLiteral("center")};
    QCOMPARE(cell(book, QStringLiteral("A2")), title);
    const auto info = [](const QString &value) {
        return Row{value, QStringLiteral("s"), 12.0, QStringLiteral("D8E4BC"), QStringLiteral("left"),
                   QStringLiteral("center")};
    };
    const struct { const char *label; const char *value; } block[] = {
        {"Serial Number", "AB-1234"}, {"Hardware Version", "1.2"}, {"Software Version", "10.0"},
        {"Cell Count", "4"}, {"Temperature Count", "2"}, {"Design Capacity", "52000mAh"},
        {"Charger", "charger 1"}, {"Discharge Device", "load"}, {"Other", "none"}, {"Staff", "李"},
    };
    // The ten entries start in row 2, labels in column H and values in column I, next to the
    // merged title A2:G11.
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(cell(book, QStringLiteral("H%1").arg(i + 2)), info(QString::fromUtf8(block[i].label)));
        QCOMPARE(cell(book, QStringLiteral("I%1").arg(i + 2)), info(QString::fromUtf8(block[i].value)));
    }

    // The expected openpyxl type follows from the value: "s" for text, "n" for a number. A number
    // that was saved as text would therefore fail even if it looked the same.
    const auto table = [](const QJsonValue &value) {
        return Row{value, QString::fromLatin1(value.isString() ? "s" : "n"), 12.0, QStringLiteral("EEECE1"),
                   QStringLiteral("center"), QStringLiteral("center")};
    };
    const QStringList titles = {
        QStringLiteral("Time"), QStringLiteral("Total Voltage (mV)"), QStringLiteral("Current (mA)"),
        QStringLiteral("RSOC (%)"), QStringLiteral("R-Cap (mah)"), QStringLiteral("Full Capacity (mah)"),
        QStringLiteral("Highest Temp (℃)"), QStringLiteral("Lowest Temp (℃)"), QStringLiteral("MOS Temp (℃)"),
        QStringLiteral("System Status (hex)"), QStringLiteral("Balanced (hex)"), QStringLiteral("cell 1 (mV)"),
        QStringLiteral("cell 2 (mV)"), QStringLiteral("cell 3 (mV)"), QStringLiteral("cell 4 (mV)"),
        QStringLiteral("temp 1 (℃)"), QStringLiteral("temp 2 (℃)")};
    const QString columns = QStringLiteral("ABCDEFGHIJKLMNOPQ");
    for (int c = 0; c < titles.size(); ++c)
        QCOMPARE(cell(book, columns.at(c) + QStringLiteral("12")), table(titles.at(c)));
    // Q is the last of the 17 columns, so R must have neither text nor fill.
    QVERIFY(cell(book, QStringLiteral("R12")).isEmpty());
    for (int k = 0; k < 3; ++k) {
        const QString row = QString::number(13 + k);
        // The time is text with a leading apostrophe and two spaces between date and time. Only
        // the time and the cell voltages change with k; status and balancing are hexadecimal text,
        // the rest are numbers.
        const QJsonArray expected{QStringLiteral("'2026-12-17  08:00:0%1").arg(k), 13206, -12345, 80, 40000, 50000,
                                  30.5, -5.5, 33.25, QStringLiteral("0xff"), QStringLiteral("0x10"),
                                  3300 + k, 3301 + k, 3302 + k, 3303 + k, -5.5, -4.5};
        for (int c = 0; c < expected.size(); ++c)
            QCOMPARE(cell(book, columns.at(c) + row), table(expected.at(c)));
    }
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("run1.xlsx")});
}

void TstRecordWorkbook::informationValues_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<quint64>("balancing");
    QTest::addColumn<QString>("serialText");
    QTest::addColumn<QString>("balancingText");
    QTest::addColumn<qint32>("current");
    QTest::newRow("empty prefix, no balancing") << QString() << quint64(0) << "-1234" << "0x0" << 0;
    // The balancing mask has to keep all 64 bits, which gives 16 hex digits. The current is
    // -2147483647, which a float would round to -2147483648.
    QTest::newRow("all 64 bits, a current past single precision")
        << "X" << ~quint64(0) << "X-1234" << "0xffffffffffffffff" << std::numeric_limits<qint32>::min() + 1;
}

void TstRecordWorkbook::informationValues()
{
    QFETCH(QString, prefix);
    QFETCH(quint64, balancing);
    QFETCH(QString, serialText);
    QFETCH(QString, balancingText);
    QFETCH(qint32, current);
    QTemporaryDir dir;
    ChartsData store;
    store.getSerialNumber(prefix, 1234);
    store.setCellEqualization(balancing);
    store.addCurrentData(current);
    fill(store, 1, 1, 1);
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    // saveDataToFile() takes a single name, which ends up in all four text entries: charger,
    // discharge device, other and staff, rows 8 to 11.
    QCOMPARE(store.saveDataToFile(path, QStringLiteral("Tester")), 0);
    const QJsonObject book = readBack(path, 13);
    // The dash is written even without a prefix, so an empty one gives -1234.
    QCOMPARE(cell(book, QStringLiteral("I2")).at(0).toString(), serialText);
    QCOMPARE(cell(book, QStringLiteral("K13")).at(0).toString(), balancingText);
    QCOMPARE(cell(book, QStringLiteral("C13")).at(0).toDouble(), double(current));
    for (int row = 8; row <= 11; ++row)
        QCOMPARE(cell(book, QStringLiteral("I%1").arg(row)).at(0).toString(), QStringLiteral("Tester"));
    QCOMPARE(store.staff(), QStringLiteral("Tester"));
}

// A store with counts but no samples still gives a valid workbook that ends with the column titles
// in row 12.
void TstRecordWorkbook::emptyStoreAndManyColumns()
{
    QTemporaryDir dir;
    ChartsData store;
    store.resetCellCount(16);
    store.resetTempNumber(4);
    const QString empty = dir.filePath(QStringLiteral("empty.xlsx"));
    QCOMPARE(store.writeRecordWorkbook(empty, {}, {}, {}, {}), 0);
    QJsonObject book = readBack(empty, 14);
    QCOMPARE(book.value(QStringLiteral("rows")).toInt(), 12);
    // Cells start at column 12, so cell 16 is column 27, AA. The 4 sensors follow as columns 28 to
    // 31, AB to AE.
    QCOMPARE(cell(book, QStringLiteral("AA12")).at(0).toString(), QStringLiteral("cell 16 (mV)"));
    QCOMPARE(cell(book, QStringLiteral("AB12")).at(0).toString(), QStringLiteral("temp 1 (℃)"));
    QCOMPARE(cell(book, QStringLiteral("AE12")).at(0).toString(), QStringLiteral("temp 4 (℃)"));
    // Without a sample row the cell and sensor columns keep the default width.
    QCOMPARE(book.value(QStringLiteral("widths")).toArray(), QJsonArray{QJsonArray({1, 11, 20.0})});
}

void TstRecordWorkbook::chineseLabels()
{
    QTranslator chinese;
    QVERIFY(chinese.load(QStringLiteral(":/Voltaro/voltaro_zh.qm")));
    // The translator has to be in place while the workbook is written, because the labels are
    // looked up then and saved as plain text.
    QCoreApplication::installTranslator(&chinese);
    QTemporaryDir dir;
    ChartsData store;
    fill(store, 1, 1, 1);
    const QString path = dir.filePath(QStringLiteral("zh.xlsx"));
    QCOMPARE(store.writeRecordWorkbook(path, {}, {}, {}, {}), 0);
    // Removed again so that the tests after this one get the untranslated labels.
    QCoreApplication::removeTranslator(&chinese);
    const QJsonObject book = readBack(path, 13);
    // The title and the cell and sensor headings are expected to stay the same in Chinese; the
    // other labels change.
    const struct { const char *cell; const char *text; } rows[] = {
        {"A2", "Mervane Record File"}, {"H2", "串号"}, {"H7", "设计容量"}, {"H11", "人员"}, {"A12", "时间"},
        {"E12", "剩余容量 (mah)"}, {"I12", "MOS温度 (℃)"}, {"K12", "均衡 (hex)"}, {"L12", "cell 1 (mV)"},
        {"M12", "temp 1 (℃)"},
    };
    for (const auto &row : rows)
        QCOMPARE(cell(book, QLatin1String(row.cell)).at(0).toString(), QString::fromUtf8(row.text));
}

void TstRecordWorkbook::failedSaveIsReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::addColumn<int>("samples");
    QTest::newRow("missing folder") << "no/such/a.xlsx" << false << 2;
    QTest::newRow("folder as path") << "sub" << false << 2;
    QTest::newRow("read-only folder") << "a.xlsx" << true << 2;
    // 12 rows above the first sample leave room for 1,048,564 samples.
    QTest::newRow("one sample past the last row") << "a.xlsx" << false << int(XlsxWorkbook::maxRows) - 11;
}

void TstRecordWorkbook::failedSaveIsReported()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnlyFolder);
    QFETCH(int, samples);
    // Permission bits do not stop root, so the save would succeed and the row would prove nothing.
    if (readOnlyFolder && geteuid() == 0)
        QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // This file stands for a result saved earlier. In two of the rows it is the very target of the
    // save, and it has to survive with its content.
    QFile earlier(dir.filePath(QStringLiteral("a.xlsx")));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    ChartsData store;
    fill(store, 1, 1, samples);
    QCOMPARE(store.sampleCount(), qint64(samples));
    // The folder is locked only now, because the earlier file had to be created in it first.
    if (readOnlyFolder)
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const int result = store.writeRecordWorkbook(dir.filePath(name), {}, {}, {}, {});
    // Write permission returns before the first comparison. A failing QCOMPARE leaves the function
    // at once, and QTemporaryDir could not empty a locked folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The codes differ by cause: -2 for a save that failed, -1 for an empty path, 0 for success.
    QCOMPARE(result, -2);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("a.xlsx")});
}

// An empty path writes nothing and returns -1, yet the four texts are stored before that, so they
// are not lost when no file name was given.
void TstRecordWorkbook::emptyPathKeepsTheTexts()
{
    ChartsData store;
    QCOMPARE(store.writeRecordWorkbook(QString(), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("o"),
                                       QStringLiteral("s")),
             -1);
    QCOMPARE(QStringList({store.charger(), store.dischargeDevice(), store.other(), store.staff()}),
             QStringList({QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("o"), QStringLiteral("s")}));
    // The single name replaces all earlier texts, even though this call returns -1 as well.
    QCOMPARE(store.saveDataToFile(QString(), QStringLiteral("Tester")), -1);
    QCOMPARE(store.charger(), QStringLiteral("Tester"));
}

QTEST_MAIN(TstRecordWorkbook)
#include "tst_recordworkbook.moc"
