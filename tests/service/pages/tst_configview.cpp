/*
 * Drives the configuration page through its real window and checks what it shows, sends and saves.
 * Most tests emit the engine's or the window's signals directly to feed the page, then read
 * widgets, signal spies and recorded message boxes. The round trip and the valid-configuration
 * test instead run the real engine against a simulated board and compare board memory. Expected
 * bytes come from packing a separately parsed parameter map, so list position links a value, its
 * row and its place in the image. The tests share one temporary folder and one language setting,
 * so they use distinct file names and end in English.
 */
#include <QtTest>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest/qtestspontaneevent.h>

#include "bms_window.h"
#include "boardprotocol.h"
#include "boardsim.h"
#include "configexpression.h"
#include "configfileformat.h"
#include "configimage.h"
#include "configmap.h"
#include "configview.h"
#include "fakedialogs.h"
#include "parametermapformat.h"

// The configuration page in the real window, against the simulated board
// where the link matters.
class TstConfigView : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the others. A slot that has a partner ending in _data
    // runs once per row of that table, and builds a fresh Page each time.
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void boardWithValidConfig_data();
    void boardWithValidConfig();
    void entries_data();
    void entries();
    void choiceKeepsItsOwnValue();
    void refusedLoads_data();
    void refusedLoads();
    void xmlEntryNotANumber();
    void saveNames_data();
    void saveNames();
    void openPaths_data();
    void openPaths();
    void engineCodes_data();
    void engineCodes();
    void levelAndConnection();
    void mapVersions();
    void englishLabels();
    void wheelOverUnfocusedList();
    void formRow();

private:
    // Removed with its contents when the test object goes. Tests share it, so each keeps to its
    // own file or folder names, and several check that no file with their prefix appeared.
    QTemporaryDir dir;
};

namespace {

// Each parameter takes three grid cells across: the label in column 0, the entry or list here, and
// one more item in column 2.
constexpr int lineEditColumn = 1;
// The result is rounded to a whole number: 2985 gives 25.4 and shows 25, 2986 gives 25.5 and shows
// 26. The way back is 25 * 10 + 2731 = 2981, so an entry read back from its text can differ from
// the value it was made from.
const char *const tempExpression = "(num-2731)/10";

// The parameter widget of a row, from the grids the page fills.
QWidget *rowWidget(Ui_MainWindow *ui, int row, int column = lineEditColumn)
{
    // The first two grids hold 23 rows each and the scroll area takes the rest. Row 22 is the last
    // of grid 1, row 23 is row 0 of grid 2, and row 46 is row 0 of the scroll area. Grids are
    // looked up on each call because loading another map rebuilds the rows.
    QGridLayout *grid = row < 23 ? ui->config_grid_layout_1
                        : row < 46 ? ui->config_grid_layout_2
                                   : qobject_cast<QGridLayout *>(ui->config_scroll_area->layout());
    // An absent grid or an empty cell gives null here, and so does a row past the end.
    QLayoutItem *item = grid ? grid->itemAtPosition(row < 46 ? row % 23 : row - 46, column) : nullptr;
    return item ? item->widget() : nullptr;
}

// Null when the row holds a list instead, so the caller has to know the parameter's type first.
QLineEdit *edit(Ui_MainWindow *ui, int row)
{
    return qobject_cast<QLineEdit *>(rowWidget(ui, row));
}

// The counterpart of edit() for rows that offer a choice; null on a row with a line edit.
QComboBox *combo(Ui_MainWindow *ui, int row)
{
    return qobject_cast<QComboBox *>(rowWidget(ui, row));
}

// Replaces the whole text with real key events, so the page sees an edit by the user and not a
// programmatic setText. With everything selected, the first key overwrites the old text. An empty
// string has no keys to send, so Backspace deletes the selection.
void typeInto(QLineEdit *e, const QString &text)
{
    e->setFocus();
    e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Backspace);
    else
        QTest::keyClicks(e, text);
}

// Compares pixels, since a label does not tell which resource its pixmap came from. The resource
// is converted to the pixmap's format first, because images of different formats can compare
// unequal even when they look the same.
bool sameImage(const QLabel *label, const char *colour)
{
    const QPixmap p = label->pixmap(Qt::ReturnByValue);
    return !p.isNull()
        && p.toImage() == QImage(QStringLiteral(":/Voltaro/Resources/%1_round.png").arg(QLatin1String(colour)))
                              .convertToFormat(p.toImage().format());
}

// Parses the map independently of the page, so expectations do not lean on the page's own records.
// The loaded model is kept per board for the whole run and the XML is read once. Callers may
// overwrite the values of the returned records without touching another caller's list.
ConfigParameterList mapList(int board)
{
    static QMap<int, ConfigMap *> models;
    if (!models.contains(board)) {
        models[board] = new ConfigMap;
        models[board]->loadLimitXml(ParameterMapFormat::resourcePath(board));
    }
    // New records on every call.
    return models[board]->parseLimit();
}

// A valid value for every parameter: the low limit or the first choice.
QList<qint64> validValues(const ConfigParameterList &list)
{
    // One value per parameter in map order, the order imageOf() and the row numbers rely on.
    // value(0) yields a default option when a list has none, where at(0) would assert.
    QList<qint64> values;
    for (const auto &p : list)
        values.append(p->type == ComboBox ? p->options.value(0).value : p->min);
    return values;
}

// Builds the bytes a board would hold for these values. The list needs at least one value per
// parameter of that board's map, at the same index.
QByteArray imageOf(int board, const QList<qint64> &values)
{
    const ConfigParameterList list = mapList(board);
    for (int i = 0; i < list.size(); ++i)
        list.at(i)->value = values.at(i);
    return packConfigImage(list);
}

// Returns the first match at or after the start index, or -1. Passing the previous hit plus one
// finds the next, which is how two parameters with one name are told apart.
int indexOf(const ConfigParameterList &list, const std::function<bool(const ConfigParameter &)> &match, int from = 0)
{
    for (int i = from; i < list.size(); ++i)
        if (match(*list.at(i)))
            return i;
    return -1;
}

// Names are compared as they stand in the map, whatever language the page shows. The literals are
// UTF-8, hence the explicit conversion.
int byName(const ConfigParameterList &list, const char *name, int from = 0)
{
    return indexOf(list, [name](const ConfigParameter &p) { return p.name == QString::fromUtf8(name); }, from);
}

// Finds a row with the temperature conversion whose limits admit the raw values used in the round
// trip, 2985 up to 3031. The shared name is left out because its two rows get values of their own.
int temperatureRow(const ConfigParameterList &list, int from = 0)
{
    return indexOf(list, [](const ConfigParameter &p) {
        return p.numToDisplay == QLatin1String(tempExpression) && p.min <= 2985 && p.max >= 3031
            && p.name != QString::fromUtf8("二级故障高温报警恢复");
    }, from);
}

// The window, its page and the answers, with the page at level 3.
struct Page
{
    Page()
    {
        // Level 3 is the lowest one at which the rows accept input; level 2 opens the tab but
        // leaves them disabled.
        emit window.setOperationLevel(3);
    }
    ConfigView *page() const { return window.configPage(); }
    Ui_MainWindow *ui() { return window.form(); }
    // Shows the values of an uploaded image as if the engine had read it.
    void upload(const QByteArray &image) { emit window.engine()->setUploadConfigData(image); }
    // Opens the simulated board's port through the window's controls and
    // connects; true once the page has the board's map and may upload.
    bool connectTo(const BoardSim &sim, int board)
    {
        // The temporary settings object writes the extra port out when it is destroyed at the end
        // of this statement, so the entry is stored before the port list is clicked. The
        // environment variable names the settings file and has to be set before the run.
        QSettings(qEnvironmentVariable("VOLTARO_SETTINGS"), QSettings::IniFormat)
            .setValue(QStringLiteral("ports/extra"), QStringList{sim.portName()});
        Ui_MainWindow *ui = window.form();
        QTest::mouseClick(ui->com_select, Qt::LeftButton);
        ui->com_select->setCurrentText(sim.portName());
        ui->baud_select->setCurrentText(QStringLiteral("115200"));
        QTest::mouseClick(ui->open_off_com_button, Qt::LeftButton);
        // The connect button becomes enabled once the port is open. Clicking it sooner would do
        // nothing, as a disabled button ignores the click.
        if (!QTest::qWaitFor([ui] { return ui->connent_bms_button->isEnabled(); }, 5000))
            return false;
        QTest::mouseClick(ui->connent_bms_button, Qt::LeftButton);
        // Both conditions are needed: the map has to be the board's own, and the upload button has
        // to accept a click. The level is then set again, on a timeout too, so the rows can be
        // edited whatever happened while connecting.
        const bool ready = QTest::qWaitFor([&] {
            return int(page()->boardType()) == board && ui->upload_config_button->isEnabled();
        }, 10000);
        emit window.setOperationLevel(3);
        return ready;
    }
    // The engine outlives the window: stop it and deliver what it queued
    // while the form still stands.
    void stopEngine()
    {
        // Closing the port comes first so that the thread can end, then the wait, bounded at five
        // seconds. Events the thread posted in the meantime are delivered last, while the widgets
        // they reach still exist.
        window.engine()->getPortHandle(CommThread::ClosePort);
        window.engine()->wait(5000);
        QCoreApplication::sendPostedEvents();
    }
    // Declared before the window because members are built in order and destroyed in reverse: the
    // window gets a pointer to the answers and has to go first.
    FakeDialogs answers;
    BMS_Window window{nullptr, &answers};
};

// An independent reader, so a mistake shared by the program's own writer and loader would still
// show. JSON is passed through as it is; XML becomes [board type, [[name, value], ...]], which
// keeps order and repeated names. json.dumps escapes non-ASCII characters, so the console encoding
// does not matter. A timeout or a failed script gives a null document.
QJsonDocument pythonRead(const QString &path)
{
    const char *script =
        "import json, sys, xml.etree.ElementTree as E\n"
        "p = sys.argv[1]\n"
        "if p.endswith('.json'):\n"
        "    print(json.dumps(json.load(open(p, encoding='utf-8'))))\n"
        "else:\n"
        "    r = E.parse(p).getroot()\n"
        "    print(json.dumps([int(r.find('board/boardType').text),"
        " [[c.findtext('name'), int(c.findtext('data'))] for c in r.find('config')]]))\n";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return QJsonDocument();
    return QJsonDocument::fromJson(python.readAllStandardOutput());
}

// The page puts a stamp into the name it saves under, so the test cannot know the name beforehand.
// No match and several matches both give an empty string, which makes the following read fail.
QString onlyFile(const QString &folder, const QString &suffix)
{
    const QStringList found = QDir(folder).entryList({QStringLiteral("*") + suffix}, QDir::Files);
    return found.size() == 1 ? QDir(folder).filePath(found.first()) : QString();
}

} // namespace

void TstConfigView::initTestCase()
{
    QVERIFY(dir.isValid());
    // Relative paths follow the current folder, so this keeps files the window writes there out of
    // the source tree.
    QDir::setCurrent(dir.path()); // the window writes ./log.txt
    // Set before the first window is built, since the language the rows start in depends on it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The three maps differ in byte order and in whether two parameters carry the same name.
// boardWithValidConfig uses the same rows.
void TstConfigView::roundTrip_data()
{
    QTest::addColumn<int>("board");
    QTest::newRow("map 1, little-endian") << 1;
    QTest::newRow("map 9, big-endian") << 9;
    QTest::newRow("map 4, shared name") << 4;
}

// Upload, edit by keyboard, download, save, reopen and download again:
// only the fields the user changed ever change on the board.
void TstConfigView::roundTrip()
{
    QFETCH(int, board);
    const ConfigParameterList map = mapList(board);
    QList<qint64> values = validValues(map);
    const int warm = temperatureRow(map);
    // The search goes on behind the first hit to get a different row: warm is left alone later and
    // warmer is edited.
    const int warmer = temperatureRow(map, warm + 1);
    QVERIFY(warm >= 0 && warmer >= 0);
    values[warm] = 2985; // shows 25, which reads back as 2981
    values[warmer] = 2986;
    const int ovt = board == 1 ? byName(map, "过压保护延时") : -1;
    if (ovt >= 0)
        values[ovt] = 13; // the second "10S"
    const int pairFirst = byName(map, "二级故障高温报警恢复");
    const int pairSecond = pairFirst >= 0 ? byName(map, "二级故障高温报警恢复", pairFirst + 1) : -1;
    // The two values differ on purpose. JSON can keep one value per name, so 3001 and 3011 show
    // which of the two survives.
    if (pairSecond >= 0) {
        values[pairFirst] = 3001;
        values[pairSecond] = 3011;
    }
    const int start = int(map.first()->startAddress);
    const QByteArray image = imageOf(board, values);

    BoardSimOptions o;
    o.drift = false;
    o.memoryMapVersion = quint8(board);
    BoardSim sim(o);
    // The image overwrites just as many bytes in place. The rest of the memory keeps its contents,
    // which the later comparison of the whole memory relies on.
    QByteArray memory = sim.configMemory();
    memory.replace(start, image.size(), image);
    sim.setConfigMemory(memory);
    QVERIFY(sim.start());

    Page t;
    Ui_MainWindow *ui = t.ui();
    QSignalSpy reports(t.window.engine(), &CommThread::setConfigResetInfo);
    // A failed check returns from the test at once. The guard is declared after the page, so it
    // stops the engine before the window is destroyed, on that path too.
    const auto stop = qScopeGuard([&t] { t.stopEngine(); });
    QVERIFY(t.connectTo(sim, board));

    // Old reports are cleared first, otherwise the done report of an earlier transfer would end
    // the wait at once. False means no such report came within 15 seconds.
    const auto uploadAndWait = [&] {
        reports.clear();
        QTest::mouseClick(ui->upload_config_button, Qt::LeftButton);
        return QTest::qWaitFor([&] {
            for (const auto &r : reports)
                if (r.at(0).value<CommThread::ConfigResetInfo>() == CommThread::ConfigUploadDone)
                    return true;
            return false;
        }, 15000);
    };
    // Clears the board's request log as well, so the requests examined afterwards belong to this
    // download alone.
    const auto downloadAndWait = [&] {
        reports.clear();
        sim.clearRequests();
        QTest::mouseClick(ui->download_config_button, Qt::LeftButton);
        return QTest::qWaitFor([&] {
            for (const auto &r : reports)
                if (r.at(0).value<CommThread::ConfigResetInfo>() == CommThread::ConfigDownloadDone)
                    return true;
            return false;
        }, 15000);
    };
    // One text per row in map order. A row that is not a line edit is taken to be a list.
    const auto shownTexts = [&] {
        QStringList texts;
        for (int row = 0; row < map.size(); ++row) {
            QWidget *w = rowWidget(ui, row);
            texts.append(qobject_cast<QLineEdit *>(w) ? static_cast<QLineEdit *>(w)->text()
                                                      : static_cast<QComboBox *>(w)->currentText());
        }
        return texts;
    };

    QVERIFY(uploadAndWait());
    // 2985 and 2986 lie on either side of the rounding point, 25.4 and 25.5, so these two texts
    // pin down the rounding.
    QCOMPARE(edit(ui, warm)->text(), QStringLiteral("25"));
    QCOMPARE(edit(ui, warmer)->text(), QStringLiteral("26"));
    if (ovt >= 0)
        QCOMPARE(combo(ui, ovt)->currentIndex(), 13);
    if (pairSecond >= 0) {
        QCOMPARE(edit(ui, pairFirst)->text(), QStringLiteral("27"));
        QCOMPARE(edit(ui, pairSecond)->text(), QStringLiteral("28"));
    }
    const QStringList uploaded = shownTexts();

    // Two entries and one choice, by keyboard.
    const int plain = indexOf(map, [](const ConfigParameter &p) {
        return p.type == LineEdit && p.numToDisplay.isEmpty() && p.max - p.min >= 10;
    });
    // The second option has to differ in value from the first, or the key press would change no
    // byte on the board.
    const int choice = indexOf(map, [](const ConfigParameter &p) {
        return p.type == ComboBox && p.options.size() > 1 && p.options.at(1).value != p.options.at(0).value;
    });
    // The list with the two equal texts is excluded because it stands at position 13 on map 1,
    // while the Down key below is expected to lead from 0 to 1.
    QVERIFY(plain >= 0 && choice >= 0 && choice != ovt);
    typeInto(edit(ui, plain), QString::number(map.at(plain)->min + 7));
    typeInto(edit(ui, warmer), QStringLiteral("30"));
    combo(ui, choice)->setFocus();
    QTest::keyClick(combo(ui, choice), Qt::Key_Down);
    QCOMPARE(combo(ui, choice)->currentIndex(), 1);
    // Just the three edited rows change. The 30 typed becomes 30 * 10 + 2731 = 3031. The other
    // temperature still shows 25 and has to stay 2985; a page that reread each text would send
    // 2981.
    QList<qint64> changed = values;
    changed[plain] = map.at(plain)->min + 7;
    changed[warmer] = 3031;
    changed[choice] = map.at(choice)->options.at(1).value;
    const QByteArray changedImage = imageOf(board, changed);

    QVERIFY(downloadAndWait());
    // The whole memory is compared, so a write outside the image fails the test as well.
    QByteArray expected = memory;
    expected.replace(start, changedImage.size(), changedImage);
    QCOMPARE(sim.configMemory().toHex(), expected.toHex());
    // Of each write request the first three bytes are dropped, the command byte among them. What
    // remains is a 16-bit address, a 16-bit length and the data.
    QList<QByteArray> writes;
    for (const QByteArray &p : sim.requests())
        if (!p.isEmpty() && quint8(p.at(0)) == BoardProtocol::CmdWriteRam)
            writes.append(p.mid(3));
    // 16-byte chunks, then the empty write that ends the transfer.
    const auto writeRam = [](int address, const QByteArray &bytes) {
        QByteArray data;
        QDataStream(&data, QIODevice::WriteOnly) << quint16(address) << quint16(bytes.size());
        return data + bytes;
    };
    // The last chunk is shorter when the length is no multiple of 16. Map 1 has 138 bytes from
    // 0x52: eight full chunks, then 10 bytes at 0xD2.
    QList<QByteArray> chunks;
    for (int offset = 0; offset < changedImage.size(); offset += 16)
        chunks.append(writeRam(start + offset, changedImage.mid(offset, 16)));
    QVERIFY(!writes.isEmpty());
    // The closing write is taken off before the chunks are compared. It carries length 0, no data,
    // and the address just behind the image, for map 1 0x52 + 138 = 0xDC.
    const QByteArray last = writes.takeLast();
    QCOMPARE(writes, chunks);
    QCOMPARE(last.mid(2), QByteArray(2, '\0'));
    const int end = (quint8(last.at(0)) << 8) | quint8(last.at(1));
    QCOMPARE(end, start + changedImage.size());

    QVERIFY(sameImage(ui->download_config_led, "green"));
    QVERIFY(uploadAndWait());
    QVERIFY(sameImage(ui->upload_config_led, "green"));
    // Starts from the texts of the first upload, so the comparison also shows that no other row
    // changed after the board was read again.
    QStringList afterDownload = uploaded;
    afterDownload[plain] = QString::number(map.at(plain)->min + 7);
    afterDownload[warmer] = QStringLiteral("30");
    afterDownload[choice] = map.at(choice)->options.at(1).name;
    QCOMPARE(shownTexts(), afterDownload);

    // Save both formats; Python's own readers see every value as it is.
    const QString folder = dir.filePath(QStringLiteral("trip%1").arg(board));
    QVERIFY(QDir().mkpath(folder));
    for (const char *suffix : {".xml", ".json"}) {
        t.answers.files = QStringList{folder + QStringLiteral("/cfg") + QLatin1String(suffix)};
        QTest::mouseClick(ui->save_config_button, Qt::LeftButton);
    }
    QVERIFY2(t.answers.boxes.isEmpty(), qPrintable(t.answers.boxes.join(QLatin1Char('\n'))));
    const QString xmlFile = onlyFile(folder, QStringLiteral(".xml"));
    const QString jsonFile = onlyFile(folder, QStringLiteral(".json"));
    const QJsonDocument xml = pythonRead(xmlFile);
    QCOMPARE(xml.array().at(0).toInt(), board);
    // XML holds one entry per parameter in map order, with repeated names kept, so it can be
    // checked by index.
    const QJsonArray entries = xml.array().at(1).toArray();
    QCOMPARE(entries.size(), map.size());
    // Overwriting the map entry leaves the last value of a repeated name, which is what the JSON
    // file is expected to hold: 3011 for the shared pair, not 3001.
    QMap<QString, qint64> lastOfName;
    for (int i = 0; i < map.size(); ++i) {
        QCOMPARE(entries.at(i).toArray().at(0).toString(), map.at(i)->name);
        QCOMPARE(qint64(entries.at(i).toArray().at(1).toDouble()), changed.at(i));
        lastOfName[map.at(i)->name] = changed.at(i);
    }
    const QJsonDocument json = pythonRead(jsonFile);
    QCOMPARE(json.array().at(0).toObject().value(QStringLiteral("boardType")).toInt(), board);
    // An object has one member per name, so the count is compared with the distinct names and not
    // with the parameters. A double holds whole numbers exactly up to 2^53, so the conversion
    // loses nothing for such values.
    const QJsonObject members = json.array().at(1).toObject();
    QCOMPARE(members.size(), lastOfName.size());
    for (auto it = lastOfName.cbegin(); it != lastOfName.cend(); ++it)
        QCOMPARE(qint64(members.value(it.key()).toDouble()), it.value());

    // Opening each file and downloading again leaves the board as it is;
    // from JSON the shared name's parameters come back with one value.
    const QByteArray saved = sim.configMemory();
    QVERIFY(t.page()->openConfig(xmlFile));
    QVERIFY(downloadAndWait());
    QCOMPARE(sim.configMemory().toHex(), saved.toHex());
    QVERIFY(t.page()->openConfig(jsonFile));
    QVERIFY(downloadAndWait());
    // The value stored under a shared name goes back to each parameter with that name. On the map
    // with the pair, the first one therefore changes from 3001 to 3011 on the board.
    QList<qint64> fromJson = changed;
    for (int i = 0; i < map.size(); ++i)
        fromJson[i] = lastOfName.value(map.at(i)->name);
    const QByteArray jsonImage = imageOf(board, fromJson);
    expected = saved;
    expected.replace(start, jsonImage.size(), jsonImage);
    QCOMPARE(sim.configMemory().toHex(), expected.toHex());
    // Without the pair the JSON file loses nothing, and the board has to be exactly as before.
    if (pairSecond < 0)
        QCOMPARE(sim.configMemory().toHex(), saved.toHex());
    QVERIFY2(t.answers.boxes.isEmpty(), qPrintable(t.answers.boxes.join(QLatin1Char('\n'))));
}

void TstConfigView::boardWithValidConfig_data()
{
    roundTrip_data();
}

// A board started with a valid configuration for its map: the upload shows
// every value as the board holds it, none refused.
void TstConfigView::boardWithValidConfig()
{
    QFETCH(int, board);
    BoardSimOptions o;
    o.drift = false;
    o.memoryMapVersion = quint8(board);
    o.validConfig = true;
    // The memory is left as the simulator starts it; the test learns the expected bytes from the
    // board itself.
    BoardSim sim(o);
    QVERIFY(sim.start());

    Page t;
    Ui_MainWindow *ui = t.ui();
    QSignalSpy uploaded(t.window.engine(), &CommThread::setUploadConfigData);
    const auto stop = qScopeGuard([&t] { t.stopEngine(); });
    QVERIFY(t.connectTo(sim, board));
    QTest::mouseClick(ui->upload_config_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.size() == 1, 15000);

    const ConfigParameterList map = mapList(board);
    const int start = int(map.first()->startAddress);
    // The slice of board memory the map covers, from its first address over the packed length.
    const QByteArray held = sim.configMemory().mid(start, configImageLength(map));
    QCOMPARE(uploaded.at(0).at(0).toByteArray().toHex(), held.toHex());
    QCOMPARE(t.answers.boxes, QStringList());
    // Packing the page's own parameters has to give the same bytes again, which shows that each
    // value was taken over and put in its place.
    QCOMPARE(packConfigImage(t.page()->parameters()).toHex(), held.toHex());
    for (int row = 0; row < map.size(); ++row) {
        const QWidget *w = rowWidget(ui, row);
        // An absent widget would mean that the page built fewer rows than the map has parameters.
        QVERIFY(w);
        QVERIFY2(!w->styleSheet().contains(QLatin1String("crimson")), qPrintable(map.at(row)->name));
    }
}

void TstConfigView::entries_data()
{
    QTest::addColumn<QString>("otc");       // entry for OTC (2985 shown as 25, limits -273 ~ 200)
    QTest::addColumn<QString>("boardId");   // entry for cBoardID (5, limits 1 ~ 255)
    QTest::addColumn<qint64>("otcSent");    // -1: nothing sent
    QTest::addColumn<qint64>("boardIdSent");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("otcCrimson");

    // A recorded box reads title, bar, text. The limits are those of the displayed value: the raw
    // upper limit 4731 shows as 200.
    const QString limitBox = QStringLiteral("Some warning|First warning : Input Number Error: Limit -273 ~ 200");
    // The test types 25 over the 25 already shown. The text is the same, so 2985 is kept and not
    // recomputed as 2981.
    QTest::newRow("untouched keeps the raw value") << "25" << "5" << qint64(2985) << qint64(5) << QStringList() << false;
    // A different text is converted: 26 * 10 + 2731 = 2991.
    QTest::newRow("changed entry converted") << "26" << "5" << qint64(2991) << qint64(5) << QStringList() << false;
    // A rejected entry does not stop the download. The row is marked and the value held before,
    // 2985, is sent in its place.
    QTest::newRow("fraction") << "25.5" << "5" << qint64(2985) << qint64(5) << QStringList{limitBox} << true;
    QTest::newRow("not a number") << "abc" << "5" << qint64(2985) << qint64(5) << QStringList{limitBox} << true;
    QTest::newRow("above the limit") << "300" << "5" << qint64(2985) << qint64(5) << QStringList{limitBox} << true;
    QTest::newRow("beyond 32 bits") << "99999999999" << "5" << qint64(2985) << qint64(5) << QStringList{limitBox} << true;
    // An empty entry is the case that stops the whole download, the valid board address included,
    // and it leaves no crimson mark.
    QTest::newRow("empty") << "" << "5" << qint64(-1) << qint64(-1) << QStringList{QStringLiteral("Error|Config Error")}
                           << false;
    // A parameter without a conversion gets another wording, which names the row by its label.
    QTest::newRow("plain limit, label") << "25" << "0" << qint64(2985) << qint64(5)
        << QStringList{QStringLiteral("Some warning |First warning Input Number Error Line: 保护板地址; Limit 1 ~ 255")}
        << false;
    // Both rows are marked, but a single box appears, and it is the one for the board address.
    QTest::newRow("two rejected, one box") << "300" << "0" << qint64(2985) << qint64(5)
        << QStringList{QStringLiteral("Some warning |First warning Input Number Error Line: 保护板地址; Limit 1 ~ 255")}
        << true;
}

void TstConfigView::entries()
{
    QFETCH(QString, otc);
    QFETCH(QString, boardId);
    QFETCH(qint64, otcSent);
    QFETCH(qint64, boardIdSent);
    QFETCH(QStringList, boxes);
    QFETCH(bool, otcCrimson);
    const ConfigParameterList map = mapList(1);
    QList<qint64> values = validValues(map);
    const int otcRow = byName(map, "充电高温保护值");
    const int idRow = byName(map, "保护板地址");
    values[otcRow] = 2985;
    values[idRow] = 5;

    Page t;
    // The expected boxes carry the Chinese label. The guard restores English even when a check
    // fails, as later tests expect English texts.
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::Chinese);
    const auto english = qScopeGuard([] { BMS_Linguist::instance()->setLanguage(BMS_Linguist::English); });
    // The download button is disabled without a connection, and a click on it would send nothing.
    emit t.window.setBMSConnectState(true);
    t.upload(imageOf(1, values));
    Ui_MainWindow *ui = t.ui();
    QCOMPARE(edit(ui, otcRow)->text(), QStringLiteral("25"));
    typeInto(edit(ui, otcRow), otc);
    typeInto(edit(ui, idRow), boardId);
    // Typing marks the row as edited, even where the new text equals the old one, as with 5 over
    // 5.
    QCOMPARE(edit(ui, idRow)->styleSheet(), QStringLiteral("QLineEdit{ border:2px solid #FFCC00 }"));
    QSignalSpy sent(t.page(), &ConfigView::setConfigDownload);
    QTest::mouseClick(ui->download_config_button, Qt::LeftButton);
    QCOMPARE(t.answers.boxes, boxes);
    if (otcSent < 0) {
        // Saving stops the same way and writes nothing.
        t.answers.files = QStringList{dir.filePath(QStringLiteral("empty.json"))};
        QTest::mouseClick(ui->save_config_button, Qt::LeftButton);
        QCOMPARE(t.answers.boxes, boxes + boxes);
        QVERIFY(QDir(dir.path()).entryList({QStringLiteral("empty*")}).isEmpty());
    }
    QCOMPARE(edit(ui, otcRow)->styleSheet().contains(QLatin1String("crimson")), otcCrimson);
    // Zero is the one entry in the table that lies outside 1 to 255.
    QCOMPARE(edit(ui, idRow)->styleSheet().contains(QLatin1String("crimson")), boardId == QLatin1String("0"));
    if (otcSent < 0) {
        QVERIFY(sent.isEmpty());
        return;
    }
    QCOMPARE(sent.size(), 1);
    // The start address of map 1, followed by the complete image: a download sends all parameters,
    // not just the edited ones.
    QCOMPARE(sent.at(0).at(0).toUInt(), 0x52u);
    QList<qint64> expected = values;
    expected[otcRow] = otcSent;
    expected[idRow] = boardIdSent;
    QCOMPARE(sent.at(0).at(1).toByteArray().toHex(), imageOf(1, expected).toHex());
}

// Two options show "10S" (12 and 13); each position keeps its own value.
void TstConfigView::choiceKeepsItsOwnValue()
{
    // A page that looked the value up by its text would find 12 for either position, so the step
    // from 12 to 13 shows that the position decides.
    const ConfigParameterList map = mapList(1);
    QList<qint64> values = validValues(map);
    const int ovt = byName(map, "过压保护延时");
    values[ovt] = 12;
    Page t;
    emit t.window.setBMSConnectState(true);
    t.upload(imageOf(1, values));
    QComboBox *list = combo(t.ui(), ovt);
    QCOMPARE(list->currentIndex(), 12);
    list->setFocus();
    // The text stays 10S while the position moves on, so the edit mark below proves that the
    // change was noticed.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentText(), QStringLiteral("10S"));
    QCOMPARE(list->styleSheet(), QStringLiteral("QComboBox{ border:2px solid #FFCC00 }"));
    QSignalSpy sent(t.page(), &ConfigView::setConfigDownload);
    QTest::mouseClick(t.ui()->download_config_button, Qt::LeftButton);
    values[ovt] = 13;
    QCOMPARE(sent.at(0).at(1).toByteArray().toHex(), imageOf(1, values).toHex());
    QCOMPARE(list->styleSheet(), QString()); // the read clears the mark
}

void TstConfigView::refusedLoads_data()
{
    QTest::addColumn<QString>("source"); // image, json or xml
    QTest::newRow("uploaded image") << "image";
    QTest::newRow("json file") << "json";
    QTest::newRow("xml file") << "xml";
}

// Values the map refuses are shown as they came, marked, with one box; the
// page sends nothing by itself.
void TstConfigView::refusedLoads()
{
    QFETCH(QString, source);
    const ConfigParameterList map = mapList(1);
    QList<qint64> values = validValues(map);
    const int otcRow = byName(map, "充电高温保护值");
    const int ovt = byName(map, "过压保护延时");
    values[otcRow] = 2985;
    values[ovt] = 12;
    Page t;
    Ui_MainWindow *ui = t.ui();
    // Valid values are loaded first, so that the refused ones have something to leave in place.
    t.upload(imageOf(1, values));
    QSignalSpy downloads(t.page(), &ConfigView::setConfigDownload);
    QSignalSpy uploads(t.page(), &ConfigView::setConfigUpload);

    // One refused entry and one refused choice, to cover both kinds of row; the other values stay
    // valid.
    QList<qint64> refused = values;
    refused[otcRow] = 5000; // above 4731
    refused[ovt] = 99;      // no option
    if (source == QLatin1String("image")) {
        t.upload(imageOf(1, refused));
    } else {
        // The files are written by the map class directly. Its save functions do not check limits
        // here and use the path as given, without a stamp.
        const ConfigParameterList list = mapList(1);
        for (int i = 0; i < list.size(); ++i)
            list.at(i)->value = refused.at(i);
        const QString path = dir.filePath(QStringLiteral("refused.") + source);
        QCOMPARE(source == QLatin1String("json") ? ConfigMap::saveJson(path, 1, list) : ConfigMap::saveXml(path, 1, list), 0);
        QVERIFY(!t.page()->openConfig(path));
    }
    // The first refused row names the box, in the page's language.
    QCOMPARE(t.answers.boxes, QStringList{QStringLiteral("Some warning|Loaded Value Out Of Limit Line: OverVoltageDelay")});
    // 5000 is shown converted, (5000 - 2731) / 10 = 226.9, rounded to 227. The list has no
    // position for 99 and stays where it was, at 12.
    QCOMPARE(edit(ui, otcRow)->text(), QStringLiteral("227"));
    QVERIFY(edit(ui, otcRow)->styleSheet().contains(QLatin1String("crimson")));
    QCOMPARE(combo(ui, ovt)->currentIndex(), 12);
    QVERIFY(combo(ui, ovt)->styleSheet().contains(QLatin1String("crimson")));
    QVERIFY(downloads.isEmpty());
    QVERIFY(uploads.isEmpty());
    // The text shows the refused value while the parameter keeps the old one, so the two differ
    // until the user enters something valid.
    QCOMPARE(t.page()->parameters().at(otcRow)->value, qint64(2985));
}

// An XML entry that is no number reads as 0: the map refuses it on its row
// like any value out of limit, and the rest of the file loads.
void TstConfigView::xmlEntryNotANumber()
{
    const ConfigParameterList map = mapList(1);
    const int boardId = byName(map, "保护板地址");
    const int cells = byName(map, "电池串数");
    QList<qint64> values = validValues(map);
    // A single digit that can be found and replaced in the file, and the value the page should
    // still hold afterwards.
    values[boardId] = 7;
    Page t;
    t.upload(imageOf(1, values));
    const ConfigParameterList file = mapList(1);
    for (int i = 0; i < file.size(); ++i)
        file.at(i)->value = values.at(i);
    // A second, valid change in the same file shows that the load goes on past the refused entry.
    file.at(cells)->value = 16;
    const QString path = dir.filePath(QStringLiteral("abc.xml"));
    QCOMPARE(ConfigMap::saveXml(path, 1, file), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll();
    // The search for the value starts at the parameter's name, because other entries may hold 7 as
    // well. The 14 below is the length of the element being replaced.
    const int data = text.indexOf("<data>7</data>", text.indexOf("<name>保护板地址</name>"));
    QVERIFY(data > 0);
    text.replace(data, 14, "<data>abc</data>");
    // The file is cut to nothing before the new text goes in, so no part of the old text can
    // remain.
    QVERIFY(f.resize(0) && f.write(text) == text.size());
    f.close();

    // The same file through the loader alone: data first, then the limits, then the values of this
    // board. A refused value still counts among the values read and is listed in the refusals too.
    ConfigMap loader;
    QCOMPARE(loader.loadDataXml(path), 0);
    loader.loadLimitXml(ParameterMapFormat::resourcePath(1));
    loader.parseLimit();
    QCOMPARE(loader.readDataValues(ConfigFileFormat::Xml, 1).size(), map.size());
    QCOMPARE(loader.refusals().size(), 1);
    QCOMPARE(loader.refusals().first().value, qint64(0));

    // Applied, but not every value: the answer D-Bus goes by is false.
    QVERIFY(!t.page()->openConfig(path));
    QCOMPARE(t.answers.boxes, QStringList{QStringLiteral("Some warning|Loaded Value Out Of Limit Line: BMSAddress")});
    QCOMPARE(edit(t.ui(), boardId)->text(), QStringLiteral("0"));
    QVERIFY(edit(t.ui(), boardId)->styleSheet().contains(QLatin1String("crimson")));
    // The refused row keeps 7 although it shows 0, while the valid change to 16 is taken over.
    QCOMPARE(t.page()->parameters().at(boardId)->value, qint64(7));
    QCOMPARE(edit(t.ui(), cells)->text(), QStringLiteral("16"));
    QCOMPARE(t.page()->parameters().at(cells)->value, qint64(16));
}

void TstConfigView::saveNames_data()
{
    QTest::addColumn<QString>("chosen");   // relative to the test folder; "-" cancels
    QTest::addColumn<QString>("pattern");  // the file expected in the folder, or empty
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("directory"); // sent on, relative
    // The stamp is 14 digits put in front of the last suffix. In cfg.v2.xml only .xml counts as
    // suffix, and its spelling is kept, as with .JSON and .Xml further down.
    QTest::newRow("json stamped") << "s1/a.json" << "a_\\d{14}\\.json" << "" << "s1/";
    QTest::newRow("xml stamped") << "s2/cfg.v2.xml" << "cfg\\.v2_\\d{14}\\.xml" << "" << "s2/";
    // The suffix has to come from the file name: the dot in the folder s3.d does not count, so
    // this name has none and the save fails.
    QTest::newRow("dot only in a folder") << "s3.d/cfg" << "" << "Error|Save Config File Error" << "s3.d/";
    QTest::newRow("other suffix") << "s4/cfg.txt" << "" << "Error|Save Config File Error" << "s4/";
    QTest::newRow("json in capitals") << "s5/CFG.JSON" << "CFG_\\d{14}\\.JSON" << "" << "s5/";
    QTest::newRow("xml in mixed case") << "s6/cfg.Xml" << "cfg_\\d{14}\\.Xml" << "" << "s6/";
    QTest::newRow(".bin ends in n") << "s7/cfg.bin" << "" << "Error|Save Config File Error" << "s7/";
    QTest::newRow(".html ends in l") << "s8/cfg.html" << "" << "Error|Save Config File Error" << "s8/";
    QTest::newRow("json without its dot") << "s9/cfgjson" << "" << "Error|Save Config File Error" << "s9/";
    // This folder is not created by the test, so the file cannot be opened for writing.
    QTest::newRow("unwritable folder") << "missing/cfg.json" << "" << "Error|Save Config File Error" << "missing/";
    // Cancelling is the one case in which no folder is sent on; a failed save still sends it.
    QTest::newRow("cancelled") << "-" << "" << "Warning|User Cancelled" << "";
}

void TstConfigView::saveNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, pattern);
    QFETCH(QString, box);
    QFETCH(QString, directory);
    for (const char *folder : {"s1", "s2", "s3.d", "s4", "s5", "s6", "s7", "s8", "s9"})
        QVERIFY(QDir(dir.path()).mkpath(QLatin1String(folder)));
    Page t;
    t.upload(imageOf(1, validValues(mapList(1))));
    // An empty answer stands for a cancelled dialog.
    t.answers.files = QStringList{chosen == QLatin1String("-") ? QString() : dir.filePath(chosen)};
    QSignalSpy path(&t.window, &BMS_Window::setDefaultPath);
    QTest::mouseClick(t.ui()->save_config_button, Qt::LeftButton);
    QCOMPARE(t.answers.boxes, box.isEmpty() ? QStringList() : QStringList{box});
    if (directory.isEmpty())
        QVERIFY(path.isEmpty());
    else
        QCOMPARE(path.last().at(0).toString(), dir.filePath(directory));
    if (chosen != QLatin1String("-")) {
        const QDir folder = QFileInfo(dir.filePath(chosen)).dir();
        const QStringList files = folder.entryList(QDir::Files);
        if (pattern.isEmpty()) {
            QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
        } else {
            QCOMPARE(files.size(), 1);
            // The pattern is anchored at both ends, so text before or after the expected name
            // fails too.
            QVERIFY2(QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(files.first()).hasMatch(),
                     qPrintable(files.first()));
            // Removed so that running the same row again finds an empty folder.
            QVERIFY(QFile::remove(folder.filePath(files.first())));
        }
    }
    // Checked in each case: one dialog, starting in the current folder as no other path was set,
    // with XML as the first filter.
    QCOMPARE(t.answers.fileDialogs, QStringList{QStringLiteral("Save|./|Config File (*.xml);;Config file (*.json)")});
}

void TstConfigView::openPaths_data()
{
    QTest::addColumn<QString>("content"); // written to the file; "-" no file
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("boardType"); // afterwards
    QTest::addColumn<bool>("applied");

    // A file for map 2 without values. Its type alone decides the two cases below: with a
    // connection the page stays on map 1, without one it changes to map 2, and the warning appears
    // both times.
    const QString board2 = QStringLiteral("[{\"boardType\":2},{}]");
    QTest::newRow("cancelled") << "-" << "" << false << "warning|Open Config File Path Error" << 1 << false;
    QTest::newRow("unreadable") << "-" << ".json" << false << "warning|Open Config File Error" << 1 << false;
    QTest::newRow("no board type") << "[{\"boardType\":0},{}]" << ".json" << false << "warning|Open Config File Error" << 1
                                   << false;
    QTest::newRow("other board, connected") << board2 << ".json" << true << "warning|Open Config File Type Error" << 1
                                            << false;
    QTest::newRow("other board, not connected") << board2 << ".json" << false << "warning|Open Config File Type Error" << 2
                                                << false;
    QTest::newRow("other suffix reads nothing") << "x" << ".txt" << false << "" << 1 << false;
}

void TstConfigView::openPaths()
{
    QFETCH(QString, content);
    QFETCH(QString, suffix);
    QFETCH(bool, connected);
    QFETCH(QString, box);
    QFETCH(int, boardType);
    QFETCH(bool, applied);
    Page t;
    const QList<qint64> values = validValues(mapList(1));
    t.upload(imageOf(1, values));
    emit t.window.setBMSConnectState(connected);
    QString path;
    if (!suffix.isEmpty()) {
        path = dir.filePath(QStringLiteral("open") + suffix);
        // The cases share the name open plus suffix, so a file left by an earlier row has to go
        // before the case without a file.
        QFile::remove(path);
        if (content != QLatin1String("-")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }
    }
    t.answers.files = QStringList{path};
    QSignalSpy dirs(&t.window, &BMS_Window::setDefaultPath);
    // Sets the folder the dialog has to start in, which is checked below.
    emit t.window.setDefaultPath(QStringLiteral("/somewhere/"));
    QTest::mouseClick(t.ui()->open_config_button, Qt::LeftButton);
    QCOMPARE(t.answers.boxes, box.isEmpty() ? QStringList() : QStringList{box});
    // Cancelling here sends an empty folder, unlike cancelling a save, which sends none.
    QCOMPARE(dirs.last().at(0).toString(), path.isEmpty() ? QString() : dir.path() + QLatin1Char('/'));
    QCOMPARE(int(t.page()->boardType()), boardType);
    QCOMPARE(t.answers.fileDialogs,
             QStringList{QStringLiteral("Open|/somewhere/|Config File (*.xml);;Config file (*.json)")});
    if (boardType == 1) {
        // The values stay.
        QCOMPARE(t.page()->parameters().size(), values.size());
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(t.page()->parameters().at(i)->value, values.at(i));
    }
    if (!path.isEmpty())
        QCOMPARE(t.page()->openConfig(path), applied);
}

void TstConfigView::engineCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("led");    // object name
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("button"); // object name whose enabled state follows, or empty
    QTest::addColumn<bool>("enabled");   // afterwards, after a connection report too
    // Each group of three is done, running and given up for one LED. While a transfer runs its
    // button is disabled; both endings enable it again.
    QTest::newRow("0 reboot done") << 0 << "reset_mcu_led" << "green" << "" << false;
    QTest::newRow("1 reboot sent") << 1 << "reset_mcu_led" << "yellow" << "" << false;
    QTest::newRow("2 reboot given up") << 2 << "reset_mcu_led" << "red" << "" << false;
    QTest::newRow("3 upload done") << 3 << "upload_config_led" << "green" << "upload_config_button" << true;
    QTest::newRow("4 upload running") << 4 << "upload_config_led" << "yellow" << "upload_config_button" << false;
    QTest::newRow("5 upload given up") << 5 << "upload_config_led" << "red" << "upload_config_button" << true;
    QTest::newRow("6 download done") << 6 << "download_config_led" << "green" << "download_config_button" << true;
    QTest::newRow("7 download running") << 7 << "download_config_led" << "yellow" << "download_config_button" << false;
    QTest::newRow("8 download given up") << 8 << "download_config_led" << "red" << "download_config_button" << true;
}

void TstConfigView::engineCodes()
{
    QFETCH(int, code);
    QFETCH(QString, led);
    QFETCH(QString, colour);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    Page t;
    auto *save = t.window.findChild<QPushButton *>(QStringLiteral("save_calibration_button"));
    QVERIFY(save);
    // A click on a disabled button emits nothing, so it has to be enabled for the spy to see one.
    save->setEnabled(true);
    QSignalSpy saveClicks(save, &QPushButton::clicked);
    emit t.window.engine()->setConfigResetInfo(CommThread::ConfigResetInfo(code));
    QVERIFY(sameImage(t.window.findChild<QLabel *>(led), colour.toLatin1().constData()));
    // A finished download presses the calibration save button once; none of the other codes does.
    QCOMPARE(saveClicks.size(), code == 6 ? 1 : 0);
    if (!button.isEmpty()) {
        auto *b = t.window.findChild<QPushButton *>(button);
        QCOMPARE(b->isEnabled(), enabled); // also while the link is down
        // A connection report enables the buttons as a rule, but has to leave one disabled while
        // its transfer is running.
        emit t.window.setBMSConnectState(true);
        QCOMPARE(b->isEnabled(), enabled);
    }
    // A new serial number turns every LED grey; the same one changes nothing.
    emit t.window.engine()->setSerialNumber(QStringLiteral("VT"), 0);
    QVERIFY(sameImage(t.window.findChild<QLabel *>(led), colour.toLatin1().constData()));
    emit t.window.engine()->setSerialNumber(QStringLiteral("VT"), 7);
    QVERIFY(sameImage(t.window.findChild<QLabel *>(led), "gray"));
    // Code 9 lies outside the table, and the LED has to stay as it was.
    emit t.window.engine()->setConfigResetInfo(CommThread::ConfigResetInfo(9));
    QVERIFY(sameImage(t.window.findChild<QLabel *>(led), "gray"));
}

void TstConfigView::levelAndConnection()
{
    Page t;
    Ui_MainWindow *ui = t.ui();
    QWidget *first = rowWidget(ui, 0);
    // Level 0 comes after level 4 and still expects the tab and the rows enabled. The order of the
    // entries therefore matters.
    const struct {
        quint8 level;
        bool tab, widgets;
    } levels[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, true, true}, {0, true, true}};
    for (const auto &l : levels) {
        emit t.window.setOperationLevel(l.level);
        QCOMPARE(ui->set_and_version->isTabEnabled(1), l.tab);
        QCOMPARE(first->isEnabled(), l.widgets);
    }
    // Rows built at a low level start disabled.
    emit t.window.setOperationLevel(2);
    // Loading map 2 builds new rows, so the widget is looked up again here; the pointer taken
    // above belongs to the old ones.
    emit t.window.engine()->setVersion(1, 1, 2);
    QVERIFY(!rowWidget(ui, 0)->isEnabled());

    auto *batteryInfo = t.window.findChild<QPushButton *>(QStringLiteral("battery_info_download"));
    QVERIFY(batteryInfo);
    QPushButton *const buttons[] = {ui->reset_mcu_button, ui->upload_config_button, ui->download_config_button,
                                    batteryInfo};
    // Goes on, off and on again, so that both directions of the change are covered.
    for (bool state : {true, false, true}) {
        emit t.window.setBMSConnectState(state);
        for (QPushButton *b : buttons)
            QCOMPARE(b->isEnabled(), state);
    }
    // With both transfers running, the connection report may enable the reset button but neither
    // of the transfer buttons.
    emit t.window.engine()->setConfigResetInfo(CommThread::ConfigUploadBusy);
    emit t.window.engine()->setConfigResetInfo(CommThread::ConfigDownloadBusy);
    emit t.window.setBMSConnectState(true);
    QVERIFY(!ui->upload_config_button->isEnabled());
    QVERIFY(!ui->download_config_button->isEnabled());
    QVERIFY(ui->reset_mcu_button->isEnabled());

    // Pressing a button turns its LED grey until the engine reports.
    emit t.window.engine()->setConfigResetInfo(CommThread::RebootOk);
    QSignalSpy resets(t.page(), &ConfigView::setMcuReset);
    QTest::mouseClick(ui->reset_mcu_button, Qt::LeftButton);
    QCOMPARE(resets.size(), 1);
    QVERIFY(sameImage(ui->reset_mcu_led, "gray"));
    emit t.window.engine()->setConfigResetInfo(CommThread::ConfigUploadDone);
    QTest::mouseClick(ui->upload_config_button, Qt::LeftButton);
    QVERIFY(sameImage(ui->upload_config_led, "gray"));
}

// Map loads follow the board's memory-map version; a version without a map
// leaves a page that sends and writes nothing.
void TstConfigView::mapVersions()
{
    Page t;
    Ui_MainWindow *ui = t.ui();
    // The page starts with map 1 loaded, before a board has reported a version.
    QCOMPARE(t.page()->parameters().size(), 78);
    emit t.window.engine()->setVersion(1, 1, 4);
    QCOMPARE(t.page()->parameters().size(), 230);
    // 23 rows of three items make 69 in each of the first two grids. Of 230 parameters 184 are
    // left for the scroll area, at 25 pixels each 4600 high.
    QCOMPARE(ui->config_grid_layout_1->count(), 69);
    QCOMPARE(ui->config_grid_layout_2->count(), 69);
    QCOMPARE(ui->config_scroll_area->layout()->count(), 184 * 3);
    QCOMPARE(ui->config_scroll_area->minimumHeight(), 4600);
    QCOMPARE(ui->config_scroll_area->maximumHeight(), 4600);
    QLineEdit *e = edit(ui, 0);
    QCOMPARE(e->size(), QSize(80, 18));
    QCOMPARE(e->accessibleName(), t.page()->parameters().at(0)->name);
    QCOMPARE(ui->config_grid_layout_1->itemAtPosition(0, 0)->alignment(), Qt::AlignLeft);
    QCOMPARE(ui->config_grid_layout_1->itemAtPosition(0, 2)->alignment(), Qt::AlignRight);
    auto *list = qobject_cast<QComboBox *>(rowWidget(ui, indexOf(t.page()->parameters(),
                                                            [](const ConfigParameter &p) { return p.type == ComboBox; })));
    QVERIFY(list);
    // Strong focus takes clicks and the Tab key but not the wheel, so scrolling over a list does
    // not give it the focus.
    QCOMPARE(list->focusPolicy(), Qt::StrongFocus);

    // The buttons have to be enabled, otherwise the clicks below would be silent for that reason
    // and not because of the empty map.
    emit t.window.setBMSConnectState(true);
    QSignalSpy uploads(t.page(), &ConfigView::setConfigUpload);
    QSignalSpy downloads(t.page(), &ConfigView::setConfigDownload);
    emit t.window.engine()->setVersion(1, 1, 11);
    QCOMPARE(t.answers.boxes, QStringList{QStringLiteral("Error|OPEN LIMIT FILE ERROR")});
    QVERIFY(t.page()->parameters().isEmpty());
    QCOMPARE(ui->config_grid_layout_1->count() + ui->config_grid_layout_2->count()
                 + ui->config_scroll_area->layout()->count(), 0);
    // The height goes back to 0 with the rows, so no blank area is left to scroll through.
    QCOMPARE(ui->config_scroll_area->minimumHeight(), 0);
    QTest::mouseClick(ui->upload_config_button, Qt::LeftButton);
    QTest::mouseClick(ui->download_config_button, Qt::LeftButton);
    t.answers.files = QStringList{dir.filePath(QStringLiteral("nothing.json"))};
    QTest::mouseClick(ui->save_config_button, Qt::LeftButton);
    QVERIFY(uploads.isEmpty());
    QVERIFY(downloads.isEmpty());
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("nothing*")}).isEmpty());
    // Still the one box from loading the map: the three clicks add none.
    QCOMPARE(t.answers.boxes.size(), 1);

    // Back to map 1 once the board reports it; the upload asks for its image.
    emit t.window.engine()->setVersion(1, 1, 1);
    QTest::mouseClick(ui->upload_config_button, Qt::LeftButton);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.at(0).at(0).toUInt(), 0x52u);
    // Map 1 packs into 138 bytes, so the 137 below are one short. The upload LED turns red for an
    // image that does not fit.
    QCOMPARE(uploads.at(0).at(1).toUInt(), 138u);
    // An image of another length is not this map's.
    t.upload(QByteArray(137, '\0'));
    QVERIFY(sameImage(ui->upload_config_led, "red"));
}

void TstConfigView::englishLabels()
{
    Page t;
    Ui_MainWindow *ui = t.ui();
    // Looks the label up on each call, because a change of map replaces the rows. Column 0 is
    // taken to hold a label.
    const auto label = [ui](int row) { return static_cast<QLabel *>(rowWidget(ui, row, 0)); };
    // The test runs in an English locale: rows start in English.
    QCOMPARE(label(0)->text(), QStringLiteral("Password"));
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::Chinese);
    QCOMPARE(label(0)->text(), QStringLiteral("制造密码"));
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::English);
    QCOMPARE(label(0)->text(), QStringLiteral("Password"));
    QCOMPARE(t.page()->tr("Save"), QStringLiteral("Save"));

    // Map 2 carries English tool tips; map 3 has no English at all.
    emit t.window.engine()->setVersion(1, 1, 2);
    const ConfigParameterList map2 = t.page()->parameters();
    // The first parameter that has an English tip; label and input are both expected to show it.
    const int tipped = indexOf(map2, [](const ConfigParameter &p) { return !p.englishTip.isEmpty(); });
    QCOMPARE(label(tipped)->toolTip(), map2.at(tipped)->englishTip);
    QCOMPARE(rowWidget(ui, tipped)->toolTip(), map2.at(tipped)->englishTip);
    emit t.window.engine()->setVersion(1, 1, 3);
    // Without an English text the label falls back to the parameter's own name and does not stay
    // empty.
    QCOMPARE(label(0)->text(), t.page()->parameters().at(0)->name);
    QVERIFY(!label(0)->text().isEmpty());

    BMS_Linguist::instance()->setLanguage(BMS_Linguist::Chinese);
    QCOMPARE(t.page()->tr("Save"), QStringLiteral("保存"));
    QCOMPARE(t.page()->tr("Open"), QStringLiteral("打开"));
    QCOMPARE(t.page()->tr("Config File (*.xml);;Config file (*.json)"),
             QStringLiteral("配置文件 (*.xml);;配置文件 (*.json)"));
    // The language belongs to a single shared instance, so it would carry over into the tests that
    // follow.
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::English);
}

void TstConfigView::wheelOverUnfocusedList()
{
    Page t;
    Ui_MainWindow *ui = t.ui();
    // The configuration tab has to be in front and the window on screen, or the scroll bar has no
    // range and the list cannot take the focus.
    ui->set_and_version->setCurrentIndex(1);
    t.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.window));
    const ConfigParameterList map = t.page()->parameters();
    // From row 46 on the rows lie in the scroll area, the one place where the wheel has something
    // to scroll. A second option is needed for the step to position 1.
    const int row = indexOf(map, [](const ConfigParameter &p) { return p.type == ComboBox && p.options.size() > 1; }, 46);
    QVERIFY(row >= 46);
    QComboBox *list = combo(ui, row);
    ui->scroll_area_config->ensureWidgetVisible(list);
    QScrollBar *bar = ui->scroll_area_config->verticalScrollBar();
    // Half way down leaves room below, so a turn downwards can move the bar.
    bar->setValue(bar->maximum() / 2);
    const int before = bar->value();
    QVERIFY(!list->hasFocus());
    QCOMPARE(list->currentIndex(), 0);
    // A wheel turn as the window system delivers it: only such events
    // travel on to the parents.
    const auto turn = [&] {
        // An angle of -120 is one notch downwards: for a scroll bar that means a higher value, for
        // a list the next position.
        const QPoint at = list->rect().center();
        QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(list, &wheel);
    };
    // Without the focus the list has to pass the turn on: its choice stays and the page scrolls.
    turn();
    QCOMPARE(list->currentIndex(), 0);
    QVERIFY(bar->value() > before);

    // The same turn with the focus changes the choice, so the list still answers to the wheel when
    // the user has picked it.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    turn();
    QCOMPARE(list->currentIndex(), 1);
}

void TstConfigView::formRow()
{
    Page t;
    Ui_MainWindow *ui = t.ui();
    QCOMPARE(ui->horizontalLayoutWidget->geometry(), QRect(10, 570, 991, 41));
    QCOMPARE(ui->horizontalLayoutWidget_19->geometry(), QRect(10, 10, 991, 551));
    // Without a connection the three buttons that talk to the board are disabled, while opening
    // and saving files needs no link.
    const struct {
        QPushButton *button;
        const char *text;
        bool enabled;
    } buttons[] = {{ui->download_config_button, "下载配置", false}, {ui->upload_config_button, "上载配置", false},
                   {ui->open_config_button, "加载配置", true},     {ui->save_config_button, "保存配置", true},
                   {ui->reset_mcu_button, "重启MCU", false}};
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::Chinese);
    // The texts of the form are set by this call, so it is repeated after each change of language
    // before they are read.
    ui->retranslateUi(&t.window);
    for (const auto &b : buttons) {
        QCOMPARE(b.button->text(), QString::fromUtf8(b.text));
        QCOMPARE(b.button->isEnabled(), b.enabled);
    }
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::English);
    ui->retranslateUi(&t.window);
    QCOMPARE(ui->open_config_button->text(), QStringLiteral("Select"));
    QCOMPARE(ui->line->frameShape(), QFrame::VLine);
    QCOMPARE(ui->scroll_area_config->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(ui->scroll_area_config->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// Creates the application object and runs the slots. The class is defined in a source file, so the
// code moc generates for it has to be included below.
QTEST_MAIN(TstConfigView)
#include "tst_configview.moc"
