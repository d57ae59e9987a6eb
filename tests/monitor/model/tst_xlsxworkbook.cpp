/*
 * Tests XlsxWorkbook, which wraps a libxlsxwriter workbook, on its own without a sample store.
 * Each test writes through sheet(), passes the library's result to check() and ends with finish(),
 * whose return value tells whether the file was saved. Then the folder and the file are examined:
 * sizes and formats through openpyxl, an earlier file that a failed save must not touch, and the
 * permission bits of the saved file.
 */
#include "xlsxworkbook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Reads a workbook back with openpyxl and prints the facts compared below.
static QString readBack(const QString &path)
{
    // All facts are printed on one line, separated by spaces, so one string comparison covers
    // them. A timeout gives an empty string, which fails it.
    const char *script = R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
c = ws['B2']
print(ws.column_dimensions['A'].width, ws.column_dimensions['C'].width, ws.row_dimensions[1].height,
      c.value, c.font.sz, c.fill.fgColor.rgb[-6:], c.fill.fill_type, c.alignment.horizontal, c.alignment.vertical)
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!python.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

class TestXlsxWorkbook : public QObject
{
    Q_OBJECT
private slots:
    void writesExactSizesAndFormats();
    void failedSaveLeavesNothing_data();
    void failedSaveLeavesNothing();
    void savedFileModes_data();
    void savedFileModes();
};

void TestXlsxWorkbook::writesExactSizesAndFormats()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    XlsxWorkbook book(path, true);
    book.setRowHeight(0, 30);
    // Columns count from 0 and the range includes both ends, so this sets A and B; the next call
    // sets C alone.
    book.setColumnWidth(0, 1, 30);
    book.setColumnWidth(2, 2, 15);
    // Row 1 and column 1 counted from 0 are the cell B2 that the script reads.
    book.check(worksheet_write_string(book.sheet(), 1, 1, "x", book.informationFormat()));
    QVERIFY(book.finish());
    QCOMPARE(readBack(path), QStringLiteral("30.0 15.0 30.0 x 12.0 D8E4BC solid left center"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.xlsx")});
}

void TestXlsxWorkbook::failedSaveLeavesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rowPastEnd");
    QTest::newRow("missing folder") << QStringLiteral("no/such/a.xlsx") << false;
    QTest::newRow("folder as path") << QStringLiteral("sub") << false;
    // Rows count from 0, so maxRows itself is the first row that does not exist.
    QTest::newRow("row past the last") << QStringLiteral("a.xlsx") << true;
}

void TestXlsxWorkbook::failedSaveLeavesNothing()
{
    QFETCH(QString, name);
    QFETCH(bool, rowPastEnd);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString path = dir.filePath(name);
    QFile earlier(dir.filePath(QStringLiteral("a.xlsx")));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    XlsxWorkbook book(path, true);
    // A workbook that could not be started may have no sheet, and then finish() alone has to
    // report the failure. For the row past the end, the library's error reaches finish() through
    // check().
    if (book.sheet())
        book.check(worksheet_write_number(book.sheet(), rowPastEnd ? XlsxWorkbook::maxRows : 0, 0, 1, nullptr));
    QVERIFY(!book.finish());
    // Whatever made the save fail, the earlier file keeps its content and no temporary file stays
    // behind.
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.xlsx")});
}

void TestXlsxWorkbook::savedFileModes_data()
{
    QTest::addColumn<int>("earlierMode"); // -1: no file there before
    QTest::addColumn<int>("expected");
    // With a umask of 022, 0666 becomes 0644.
    QTest::newRow("new file") << -1 << 0644;
    QTest::newRow("replaces a 0644 file") << 0644 << 0644;
    // A new file would get 0644 under this umask, so 0660 can only come from the file being
    // replaced.
    QTest::newRow("replaces a 0660 file") << 0660 << 0660;
}

// A workbook is created as any new file (0666 less the umask) and a replaced
// one keeps its mode, so that other accounts can read the results.
void TestXlsxWorkbook::savedFileModes()
{
    QFETCH(int, earlierMode);
    QFETCH(int, expected);
    // The umask belongs to the whole process. The guard puts it back even when a failed check
    // leaves the function early.
    const mode_t before = ::umask(022);
    const auto restore = qScopeGuard([before] { ::umask(before); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    const QByteArray name = QFile::encodeName(path);
    if (earlierMode >= 0) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();
        // chmod() is not subject to the umask, so the earlier file has exactly the mode of the
        // row.
        QCOMPARE(::chmod(name.constData(), mode_t(earlierMode)), 0);
    }
    XlsxWorkbook book(path, true);
    book.check(worksheet_write_number(book.sheet(), 0, 0, 1, nullptr));
    QVERIFY(book.finish());
    struct stat written;
    QCOMPARE(::stat(name.constData(), &written), 0);
    // The mask drops the file type bits, which st_mode also carries.
    QCOMPARE(int(written.st_mode & 07777), expected);
}

// No window is involved, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestXlsxWorkbook)
#include "tst_xlsxworkbook.moc"
