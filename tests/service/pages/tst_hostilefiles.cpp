/*
 * Puts a set of generated files through two stages and compares the outcome of each with what the
 * file's own record expects. The first stage calls the loader classes directly; the second opens
 * the same file on the window's pages, with queued answers standing in for file dialogs. The files
 * and the window are made once and shared by the data rows, so each page check first brings its
 * page to a known state. A refusal must then leave that state as it was.
 */
#include <QtTest>
#include <QLineEdit>
#include <QTemporaryDir>

#include "bms_window.h"
#include "fakedialogs.h"
#include "hostilefiles.h"
#include "configfileformat.h"
#include "configimage.h"
#include "configmap.h"
#include "configview.h"
#include "createfileview.h"
#include "intelhexreader.h"
#include "packagecrc32.h"
#include "packagefile.h"
#include "parametermapformat.h"

#include <fstream>
#include <memory>

namespace {

// The map object is local, so each call parses the resource again and the returned list has to
// outlive the ConfigMap that made it.
ConfigParameterList map1()
{
    ConfigMap map;
    map.loadLimitXml(ParameterMapFormat::resourcePath(1));
    return map.parseLimit();
}

// The values the page shows before a file is opened: the top of each range,
// where the files hold the bottom.
QByteArray topImage()
{
    const ConfigParameterList list = map1();
    // A combo box holds one of its listed option values, so its top is the last option and not
    // max.
    for (const auto &p : list)
        p->value = p->type == ComboBox ? p->options.last().value : p->max;
    return packConfigImage(list);
}

// Copies the numbers out, because the list holds pointers: a kept list would show later changes
// too, and a before-and-after comparison would prove nothing.
QList<qint64> valuesOf(const ConfigParameterList &list)
{
    QList<qint64> out;
    for (const auto &p : list)
        out.append(p->value);
    return out;
}

// True when the loaders refuse the file or find nothing usable in it.
bool loaderRefuses(const HostileFile &file, bool &loadRefused)
{
    // There are two results. loadRefused tells that the load step itself failed; the return value
    // is also true for a file that loads but gives nothing usable.
    ConfigMap model;
    switch (file.kind) {
    case HostileFile::ConfigXml:
    case HostileFile::ConfigJson: {
        const bool json = file.kind == HostileFile::ConfigJson;
        const int format = json ? ConfigFileFormat::Json : ConfigFileFormat::Xml;
        const qint32 status = json ? model.loadDataJson(file.path) : model.loadDataXml(file.path);
        loadRefused = status != 0;
        if (loadRefused)
            return true;
        // The result of parseLimit() is dropped, as the call is made for what it leaves in the
        // model before the values are read. Board type 1 is demanded because the limits come from
        // map 1.
        model.loadLimitXml(ParameterMapFormat::resourcePath(1));
        model.parseLimit();
        return model.readDataBoardType(format) != 1 || model.readDataValues(format, 1).isEmpty();
    }
    case HostileFile::ParameterMap:
        loadRefused = model.loadLimitXml(file.path) != 0;
        // A map that loads still counts as refused when its number of parameters differs from that
        // of the built-in map 1.
        return loadRefused || model.parseLimit().size() != map1().size();
    case HostileFile::Hex: {
        std::ifstream in(file.path.toStdString());
        IntelHexReader reader{quint64(CreateFileView::maxImageSize)};
        reader.decode(in);
        // Decoding gives no load status here, so a bad hex file shows itself only through recorded
        // errors, an exceeded span or an empty image.
        loadRefused = false;
        return !reader.errors().empty() || reader.image().spanExceeded() || int(reader.image().size()) == 0;
    }
    case HostileFile::Package: {
        PackageFile package;
        package.setPassword(QLatin1String(HostileFiles::password));
        // The password has to be set before this read. A package that reads well is still refused
        // when the checksum of its payload differs from the stored one.
        loadRefused = package.readFile(file.path) < 0;
        return loadRefused || packageCrc32(package.payload) != package.crc32();
    }
    }
    return false;
}

} // namespace

// Hostile and oversized files through the loaders and through every page
// that opens them: each refused with the page's usual message and nothing
// applied, the files at the limits' edges taken.
class TstHostileFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedEverywhere_data();
    void refusedEverywhere();

private:
    void openConfigPage(const HostileFile &file);
    void openCreationPage(const HostileFile &file);
    void openDownloadPage(const HostileFile &file);

    QTemporaryDir dir;
    // Filled once in initTestCase(); the data rows hold indices into it, so its order must not
    // change afterwards.
    QList<HostileFile> files;
    std::unique_ptr<BMS_Window> window;
    Ui_MainWindow *ui = nullptr;
    FakeDialogs dialogs;
};

void TstHostileFiles::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path()); // the window writes ./log.txt
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    files = HostileFiles::write(dir.path());
    for (const HostileFile &f : qAsConst(files))
        QVERIFY2(!f.path.isEmpty(), f.name);
    window = std::make_unique<BMS_Window>(nullptr, &dialogs);
    ui = window->form();
    emit window->setOperationLevel(4);
}

void TstHostileFiles::cleanupTestCase()
{
    // The window holds a pointer to dialogs, which is declared after it and would be destroyed
    // first. Dropping the window here keeps that pointer valid for the window's whole life.
    window.reset();
}

// QtTest calls this after initTestCase(), so the list is filled. A row carries just an index,
// which spares HostileFile a metatype.
void TstHostileFiles::refusedEverywhere_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < files.size(); ++i)
        QTest::newRow(files.at(i).name) << i;
}

void TstHostileFiles::refusedEverywhere()
{
    QFETCH(int, row);
    const HostileFile &file = files.at(row);
    bool loadRefused = false;
    // This call also fills loadRefused, so it must come before the next comparison.
    QCOMPARE(loaderRefuses(file, loadRefused), file.refused);
    QCOMPARE(loadRefused, file.loadRefused);
    switch (file.kind) {
    case HostileFile::ConfigXml:
    case HostileFile::ConfigJson:
        // A failed check inside a helper returns from that helper only, so the second page is
        // still tried.
        openConfigPage(file);
        openCreationPage(file);
        break;
    case HostileFile::Package:
        openDownloadPage(file);
        break;
    case HostileFile::Hex:
        openCreationPage(file);
        break;
    case HostileFile::ParameterMap:
        break; // maps come only from the program's resources
    }
}

void TstHostileFiles::openConfigPage(const HostileFile &file)
{
    ConfigView *page = window->configPage();
    // Loads the top values as if a board had sent them. They are read back on the next line, so
    // the page must apply the image within this emit.
    emit window->engine()->setUploadConfigData(topImage());
    const QList<qint64> before = valuesOf(page->parameters());
    const QString shown = qobject_cast<QLineEdit *>(ui->config_grid_layout_1->itemAtPosition(0, 1)->widget())->text();
    dialogs.boxes.clear();

    QCOMPARE(page->openConfig(file.path), !file.refused);
    if (file.refused) {
        QCOMPARE(dialogs.takeBoxes(), QStringList{QStringLiteral("warning|Open Config File Error")});
        QCOMPARE(int(page->boardType()), 1);
        QCOMPARE(valuesOf(page->parameters()), before);
        QCOMPARE(qobject_cast<QLineEdit *>(ui->config_grid_layout_1->itemAtPosition(0, 1)->widget())->text(), shown);
    } else {
        QCOMPARE(dialogs.takeBoxes(), QStringList());
        // The page stood at the top of the range, so finding the minimum proves that the file's
        // values were applied.
        QCOMPARE(page->parameters().first()->value, map1().first()->min);
    }
}

void TstHostileFiles::openCreationPage(const HostileFile &file)
{
    // These 23 bytes fill two rows of 16, which is the row count a refused file must leave behind.
    const QByteArray raw("raw image opened before");
    QFile before(dir.filePath(QStringLiteral("before.bin")));
    QVERIFY(before.open(QIODevice::WriteOnly) && before.write(raw) == raw.size());
    before.close();
    dialogs.files << before.fileName();
    ui->create_file_open->click();
    QCOMPARE(dialogs.takeBoxes(), QStringList());

    dialogs.files << file.path;
    ui->create_file_open->click();
    if (file.refused) {
        const QStringList boxes = dialogs.takeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(file.kind == HostileFile::Hex ? QStringLiteral("warning|Hex File Error")
                                                                        : QStringLiteral("warning|Open Config File Error")),
                 qPrintable(boxes.first()));
        QCOMPARE(ui->create_file_path->text(), before.fileName());
        QCOMPARE(ui->create_file_hex_view->model()->rowCount(), 2);
    } else {
        QCOMPARE(dialogs.takeBoxes(), QStringList());
        QCOMPARE(ui->create_file_path->text(), file.path);
        // A config file becomes an image of the map's fixed length, a hex file keeps its own. The
        // row count rounds up: 16 bytes give 1 row, 17 give 2.
        const int bytes = file.kind == HostileFile::Hex ? file.image.size() : configImageLength(map1());
        QCOMPARE(ui->create_file_hex_view->model()->rowCount(), (bytes + 15) / 16);
        if (file.kind == HostileFile::Hex)
            QCOMPARE(ui->create_file_crc->text(),
                     QStringLiteral("0x") + QStringLiteral("%1").arg(packageCrc32(file.image), 8, 16, QLatin1Char('0')).toUpper());
    }
}

void TstHostileFiles::openDownloadPage(const HostileFile &file)
{
    // Cleared first, so that a length left by an earlier data row can't pass for this file's.
    ui->download_file_data_length->clear();
    dialogs.files << file.path;
    ui->download_view_open->click();
    ui->download_view_password->setText(QLatin1String(HostileFiles::password));
    ui->download_view_password_check->click();
    if (file.refused) {
        QCOMPARE(dialogs.takeBoxes(), QStringList{QStringLiteral("Warning|Open file error")});
        QCOMPARE(ui->download_file_data_length->text(), QString());
    } else {
        QCOMPARE(dialogs.takeBoxes(), QStringList());
        QCOMPARE(ui->download_file_data_length->text(), QStringLiteral("39"));
    }
}

// Creates the QApplication that the widgets need. The moc include after it is required because the
// Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TstHostileFiles)
#include "tst_hostilefiles.moc"
