/*
 * Drives the main window in two ways and checks what its controls show and which signals it sends.
 * Tests that build a bare window first write the settings file, then call the window's slots
 * directly with hand-made link reports, while signal spies record what it asks of the link engine.
 * The two board tests get window, form and simulator from BoardWindow, click the real buttons and
 * wait with timeouts, since answers arrive while the event loop runs. Settings file, working
 * directory and default locale are shared by the whole run, so a bare window depends on the
 * settings being rewritten before it is built.
 */
#include <QtTest>
#include <QApplication>
#include <QProgressBar>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>

#include "bms_window.h"
#include "boardwindow.h"
#include "chartsdata.h"
#include "configview.h"
#include "currtempchartsview.h"
#include "fakedialogs.h"
#include "spyvalues.h"

// The main window: start states, port list, link reports and a run through
// its own controls against the simulated board.
class TstBmsWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startStates();
    void portList();
    // Qt Test pairs this function with linkReports by its name and runs that test once for each
    // row added here.
    void linkReports_data();
    void linkReports();
    void openFailureWarnsAndCloses();
    void connectButtonAndDirectory();
    void databaseOpensConfiguredSource();
    void runAgainstBoard();
    void silentBoardNeverShownConnected();
    void connectionsMadeOnce();

private:
    void writeSettings(const QStringList &extraPorts, const QString &database = QString());
    // Holds the settings file, log.txt and the database file. It is removed with its content when
    // the test object goes.
    QTemporaryDir dir;
};

// QImage equality includes the pixel format, and a pixmap may hold its picture in another format
// than the file, so the resource is converted to the label's format first. A label without a
// picture never matches.
static bool sameImage(const QLabel *label, const QString &resource)
{
    const QPixmap p = label->pixmap(Qt::ReturnByValue);
    return !p.isNull() && p.toImage() == QImage(resource).convertToFormat(p.toImage().format());
}

void TstBmsWindow::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path()); // the window writes ./log.txt
    // The same path that writeSettings fills: the tests rely on the window taking its extra ports
    // and its database from there.
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    // The captions compared below, such as "Close" and "Disconnect", are the English ones, and the
    // start language follows the default locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Replaces the whole file. clear() drops what an earlier test stored, and an empty database leaves
// the key out rather than storing an empty one. QSettings writes its changes out at the latest
// when it is destroyed at the end of this function, so the file is complete before the caller
// builds a window.
void TstBmsWindow::writeSettings(const QStringList &extraPorts, const QString &database)
{
    QSettings s(dir.filePath(QStringLiteral("voltaro.ini")), QSettings::IniFormat);
    s.clear();
    s.setValue(QStringLiteral("ports/extra"), extraPorts);
    if (!database.isEmpty())
        s.setValue(QStringLiteral("database/name"), database);
}

void TstBmsWindow::startStates()
{
    writeSettings({});
    BMS_Window normal;
    Ui_MainWindow *ui = normal.form();
    // The window is not shown here, so isVisible() would be false for all its controls; isHidden()
    // tells whether this one was itself hidden.
    QVERIFY(ui->software_level->isHidden());
    QVERIFY(ui->com_select->isEnabled());
    QVERIFY(ui->open_off_com_button->isEnabled());
    QVERIFY(!ui->connent_bms_button->isEnabled());
    QCOMPARE(ui->change_language_button->text(), QStringLiteral("zh")); // English system locale
    QVERIFY(!(normal.windowFlags() & Qt::FramelessWindowHint));
    QVERIFY(QFile::exists(QStringLiteral("log.txt")));

    BMS_Window tester;
    // The spy has to exist before enterTesterMode(), as the level is announced during that call:
    // once, with the value 3.
    QSignalSpy level(&tester, &BMS_Window::setOperationLevel);
    tester.enterTesterMode();
    QCOMPARE(level.size(), 1);
    QCOMPARE(level.at(0).at(0).toUInt(), 3u);
    ui = tester.form();
    QVERIFY(!ui->software_level->isHidden());
    QVERIFY(!ui->com_select->isEnabled());
    QVERIFY(!ui->baud_select->isEnabled());
    QVERIFY(!ui->open_off_com_button->isEnabled());
    QVERIFY(ui->connent_bms_button->isEnabled());
    QCOMPARE(tester.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    // Link reports never give the port controls back in tester mode.
    tester.getPortInfo(CommThread::PortClosed);
    QVERIFY(!ui->com_select->isEnabled());
    tester.getPortInfo(CommThread::PortOpened);
    QVERIFY(!ui->baud_select->isEnabled());
}

void TstBmsWindow::portList()
{
    writeSettings({QStringLiteral("/dev/pts/77"), QStringLiteral("/dev/ttyFAKE0")});
    BMS_Window w;
    QComboBox *ports = w.form()->com_select;
    QComboBox *rates = w.form()->baud_select;
    w.onSelectComClicked();
    // The machine's own serial ports may come first, so the entries are counted from the end: the
    // two extra ports stand at n - 5 and n - 4, the three CAN entries at n - 3 to n - 1.
    const int n = ports->count();
    QVERIFY(n >= 5);
    QCOMPARE(ports->itemText(n - 5), QStringLiteral("/dev/pts/77"));
    QCOMPARE(ports->itemText(n - 4), QStringLiteral("/dev/ttyFAKE0"));
    QCOMPARE(ports->itemText(n - 3), QStringLiteral("KQ_CAN"));
    QCOMPARE(ports->itemText(n - 2), QStringLiteral("GC_CAN1"));
    QCOMPARE(ports->itemText(n - 1), QStringLiteral("GC_CAN2"));
    QCOMPARE(ports->itemData(n - 1).toString(), QStringLiteral("GC_CAN2"));
    QCOMPARE(ports->currentIndex(), 0);
    QCOMPARE(rates->currentText(), QStringLiteral("9600")); // the first entry is serial
    QCOMPARE(rates->count(), 7);

    // The rates follow the kind of port: a CAN entry swaps the 7 serial rates for 15 others with
    // 250K preselected, and going back to a serial port selects 9600 again.
    ports->setCurrentText(QStringLiteral("GC_CAN1"));
    QCOMPARE(rates->count(), 15);
    QCOMPARE(rates->currentText(), QStringLiteral("250K"));
    ports->setCurrentText(QStringLiteral("/dev/ttyFAKE0"));
    QCOMPARE(rates->currentText(), QStringLiteral("9600"));

    // An unknown name leaves the selection where it was, on the first entry, while a listed one is
    // selected.
    w.setComSelect(QStringLiteral("no-such-port"));
    QCOMPARE(ports->currentIndex(), 0);
    w.setComSelect(QStringLiteral("KQ_CAN"));
    QCOMPARE(ports->currentText(), QStringLiteral("KQ_CAN"));

    // A name longer than the box: the open list shows it whole, the box's tip names it.
    const QString longName = QStringLiteral("/dev/serial/by-id/usb-Voltaro_Adapter_0001-if00");
    writeSettings({longName});
    // The window already exists when the settings change; pressing the list fills it anew, so the
    // long name appears without building another window.
    w.onSelectComClicked();
    ports->setCurrentText(longName);
    QCOMPARE(ports->toolTip(), longName);
    ports->showPopup();
    QAbstractItemView *list = ports->view();
    // Row rectangles can be measured only once the list has been laid out, hence the wait for it
    // to show.
    QTRY_VERIFY(list->isVisible());
    const QRect shown = list->visualRect(list->model()->index(ports->findText(longName), 0));
    // A row may be wider than the part of it in view, so the text has to fit the smaller of the
    // two widths.
    QVERIFY2(list->fontMetrics().horizontalAdvance(longName) <= qMin(shown.width(), list->viewport()->width()),
             qPrintable(QStringLiteral("%1 in %2").arg(list->fontMetrics().horizontalAdvance(longName))
                            .arg(list->viewport()->width())));
    ports->hidePopup();
}

// Each row is one report and what it must cause. Row "2 closed", for example, expects a gray port
// LED, the caption "Open", a disabled connect button, enabled port controls, a connect state of
// false and no order to the engine.
void TstBmsWindow::linkReports_data()
{
    QTest::addColumn<int>("report");
    QTest::addColumn<QString>("portLed");   // resource name or empty: unchanged
    QTest::addColumn<QString>("boardLed");
    QTest::addColumn<QString>("openText");  // empty: unchanged
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<int>("connectEnabled"); // -1 unchanged
    QTest::addColumn<int>("portControlsEnabled");
    QTest::addColumn<int>("connectState");  // setBMSConnectState, -1 none
    QTest::addColumn<int>("handle");        // setPortHandle, -1 none
    QTest::newRow("0 opened") << 0 << "green" << "" << "Close" << "" << 1 << 0 << -1 << -1;
    QTest::newRow("2 closed") << 2 << "gray" << "" << "Open" << "" << 0 << 1 << 0 << -1;
    QTest::newRow("3 connected") << 3 << "" << "green" << "" << "Disconnect" << -1 << -1 << 1 << -1;
    QTest::newRow("4 not connected") << 4 << "" << "gray" << "" << "ConnectBMS" << -1 << -1 << 0 << -1;
    // No board answered yet: the pages stay off.
    QTest::newRow("5 link error") << 5 << "" << "red" << "" << "Disconnect" << -1 << -1 << 0 << -1;
    // The enum value travels as an int, the type of the column, and is cast back in linkReports.
    // Reporting the sleep command as sent makes the window ask for a disconnect.
    QTest::newRow("6 sleep sent") << 6 << "" << "" << "" << "" << -1 << -1 << -1 << int(CommThread::DisconnectBms);
}

void TstBmsWindow::linkReports()
{
    QFETCH(int, report);
    QFETCH(QString, portLed);
    QFETCH(QString, boardLed);
    QFETCH(QString, openText);
    QFETCH(QString, connectText);
    QFETCH(int, connectEnabled);
    QFETCH(int, portControlsEnabled);
    QFETCH(int, connectState);
    QFETCH(int, handle);
    writeSettings({});
    // A new window for each row, so that a report meets the start state and not what the row
    // before left behind. The spies are attached after construction and so record just what the
    // report causes.
    BMS_Window w;
    Ui_MainWindow *ui = w.form();
    QSignalSpy state(&w, &BMS_Window::setBMSConnectState);
    QSignalSpy handles(&w, &BMS_Window::setPortHandle);
    // Taken before the report, because an empty connectText demands that the caption stays as it
    // was.
    const QString textBefore = ui->connent_bms_button->text();
    w.getPortInfo(CommThread::PortInfo(report));
    const auto led = [](const QString &name) { return QStringLiteral(":/Voltaro/Resources/%1_round.png").arg(name); };
    if (!portLed.isEmpty())
        QVERIFY(sameImage(ui->com_connect_state_led, led(portLed)));
    if (!boardLed.isEmpty())
        QVERIFY(sameImage(ui->bms_connect_state_led, led(boardLed)));
    if (!openText.isEmpty())
        QCOMPARE(ui->open_off_com_button->text(), openText);
    QCOMPARE(ui->connent_bms_button->text(), connectText.isEmpty() ? textBefore : connectText);
    // Here -1 skips the check; for connectState and handle below it demands that no signal came at
    // all.
    if (connectEnabled >= 0)
        QCOMPARE(ui->connent_bms_button->isEnabled(), bool(connectEnabled));
    if (portControlsEnabled >= 0) {
        QCOMPARE(ui->com_select->isEnabled(), bool(portControlsEnabled));
        QCOMPARE(ui->baud_select->isEnabled(), bool(portControlsEnabled));
    }
    if (connectState < 0)
        QVERIFY(state.isEmpty());
    else
        QCOMPARE(state.last().at(0).toBool(), bool(connectState));
    if (handle < 0)
        QVERIFY(handles.isEmpty());
    else
        QCOMPARE(handles.last().at(0).value<CommThread::PortHandle>(), CommThread::PortHandle(handle));
}

void TstBmsWindow::openFailureWarnsAndCloses()
{
    writeSettings({});
    // Stands in for the real dialogs and records each box as "kind|text". A real warning would be
    // modal and hold the test until someone answered it.
    FakeDialogs dialogs;
    BMS_Window w(nullptr, &dialogs);
    QSignalSpy handles(&w, &BMS_Window::setPortHandle);
    QSignalSpy state(&w, &BMS_Window::setBMSConnectState);
    w.getPortInfo(CommThread::PortOpenError);
    QCOMPARE(dialogs.boxes, QStringList{QStringLiteral("warning|Open Port Error")});
    // One failure gives exactly one order to close the port, and the port controls stay usable for
    // another try.
    QCOMPARE(handles.size(), 1);
    QCOMPARE(handles.at(0).at(0).value<CommThread::PortHandle>(), CommThread::ClosePort);
    QCOMPARE(state.last().at(0).toBool(), false);
    QVERIFY(w.form()->com_select->isEnabled());
}

void TstBmsWindow::connectButtonAndDirectory()
{
    writeSettings({});
    BMS_Window w;
    QSignalSpy handles(&w, &BMS_Window::setPortHandle);
    // The slot is called directly, as the button itself is disabled until a port is open. One
    // button serves both directions: the first call asks to connect, the second, after the link
    // error, to disconnect.
    w.onConnectBMSButtonClicked();
    w.getPortInfo(CommThread::LinkError); // counted as connected
    w.onConnectBMSButtonClicked();
    QCOMPARE(handles.at(0).at(0).value<CommThread::PortHandle>(), CommThread::ConnectBms);
    QCOMPARE(handles.at(1).at(0).value<CommThread::PortHandle>(), CommThread::DisconnectBms);

    QSignalSpy path(&w, &BMS_Window::setDefaultPath);
    // Three calls give one signal: "./" is not passed on, and neither is the second "/tmp/logs",
    // which changes nothing.
    w.getDefaultPath(QStringLiteral("./"));
    QVERIFY(path.isEmpty());
    w.getDefaultPath(QStringLiteral("/tmp/logs"));
    w.getDefaultPath(QStringLiteral("/tmp/logs"));
    QCOMPARE(path.size(), 1);

    // The value lies above the 32-bit limit of 4294967295; a counter narrowed on its way to the
    // label would show 705032704 instead.
    w.getWritePackageCount(Q_UINT64_C(5000000000));
    QCOMPARE(w.form()->write_package_count->text(), QStringLiteral("5000000000"));
}

void TstBmsWindow::databaseOpensConfiguredSource()
{
    const QString file = dir.filePath(QStringLiteral("voltaro.db"));
    // The setting is a complete ODBC connection string, so this test needs an ODBC driver
    // registered under the name SQLite3.
    writeSettings({}, QStringLiteral("DRIVER={SQLite3};DATABASE=%1").arg(file));
    {
        BMS_Window w;
        // The false matters: by default database() opens a closed connection itself, which would
        // hide that the window had not done so.
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        QCOMPARE(db.driverName(), QStringLiteral("QODBC"));
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
    }
    // Without a configured source start-up goes on, not connected.
    writeSettings({});
    BMS_Window w;
    QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
}

void TstBmsWindow::runAgainstBoard()
{
    BoardSimOptions o;
    // With readings that stand still, the model copied once further down can be compared with
    // labels that are filled later.
    o.drift = false;
    o.cellCount = 8;
    // The engine outlives the window by design; the fixture stops its thread
    // even when a check fails.
    BoardWindow board(o);
    QVERIFY(board.start());
    BMS_Window &w = *board.window;
    Ui_MainWindow *ui = board.ui;
    CommThread *engine = w.engine();
    // Attached before the port opens, so that the first reading cannot be missed. Its arrival
    // shows that the board has answered.
    QSignalSpy voltage(engine, &CommThread::setTotalVoltage);

    board.pressOpen(QStringLiteral("115200")); // the press on the list refills it
    QTRY_VERIFY_WITH_TIMEOUT(ui->connent_bms_button->isEnabled(), 5000);
    QVERIFY(!ui->com_select->isEnabled());
    QCOMPARE(ui->open_off_com_button->text(), QStringLiteral("Close"));

    // A click on a disabled button does nothing, hence the wait for it to be enabled above.
    QTest::mouseClick(ui->connent_bms_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!voltage.isEmpty(), 10000);
    QTRY_VERIFY(sameImage(ui->bms_connect_state_led, QStringLiteral(":/Voltaro/Resources/green_round.png")));
    QCOMPARE(ui->connent_bms_button->text(), QStringLiteral("Disconnect"));
    QTRY_VERIFY(ui->write_package_count->text().toInt() > 7);

    // The monitoring page follows the board.
    const PackState m = board.sim.model();
    // The label shows millivolts as volts with three decimals, so that 26400 would read "26.400V".
    QTRY_COMPARE(ui->total_voltage->text(), QString::number(m.totalVoltageMv() * 0.001, 'f', 3) + QLatin1Char('V'));
    QTRY_COMPARE(ui->monitoring->findChildren<QProgressBar *>().size(), o.cellCount);
    const QList<QProgressBar *> bars = ui->monitoring->findChildren<QProgressBar *>();
    QTRY_VERIFY(bars.at(0)->value() == m.cellVoltages.at(0));
    // 0x5 is binary 101, so cells 0 and 2 are coloured and cell 1 is not. Once bar 0 is coloured
    // the mask has been applied, and the others are checked without waiting.
    QTRY_VERIFY(bars.at(0)->styleSheet().contains(QLatin1String("230,20,20"))); // balancing mask 0x5
    QVERIFY(!bars.at(1)->styleSheet().contains(QLatin1String("230,20,20")));
    QVERIFY(bars.at(2)->styleSheet().contains(QLatin1String("230,20,20")));
    QTRY_VERIFY(ui->temp_high->text() != QLatin1String("---"));
    const auto labels = [](QWidget *within, const std::function<bool(QLabel *)> &match) {
        int n = 0;
        for (QLabel *label : within->findChildren<QLabel *>())
            n += match(label) ? 1 : 0;
        return n;
    };
    // Port, board and the one status bit the board sets (0x1).
    QTRY_COMPARE(labels(&w, [](QLabel *l) { return sameImage(l, QStringLiteral(":/Voltaro/Resources/green_round.png")); }), 3);
    // The simulator holds tenths of a kelvin: 2981, for example, gives 250 / 10 and the text
    // "25.0℃". Labels are counted only within the temperature strip, since the same text may stand
    // elsewhere in the window.
    const QString sensor = QString::number((o.temperature - 2731) / 10.0, 'f', 1) + QStringLiteral("℃");
    QTRY_COMPARE(labels(ui->scroll_area_widget_contents_temp, [&sensor](QLabel *l) { return l->text() == sensor; }),
                 o.sensorCount);

    QTest::mouseClick(ui->connent_bms_button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui->connent_bms_button->text(), QStringLiteral("ConnectBMS"), 5000);
    QTest::mouseClick(ui->open_off_com_button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui->open_off_com_button->text(), QStringLiteral("Open"), 5000);
    QVERIFY(ui->com_select->isEnabled());
    // wait() returns false if the thread is still running after five seconds, so closing the port
    // must also have ended the engine's thread.
    QVERIFY(engine->wait(5000));
}

// A board that never answers: requests go out, but the board LED never turns
// green and the pages never work with the board, while the button offers
// disconnecting. A board that answered once keeps the pages through a link
// error (a read in progress can still be stopped).
void TstBmsWindow::silentBoardNeverShownConnected()
{
    BoardSimOptions o;
    o.drift = false;
    o.faults.silent = true;
    BoardWindow board(o);
    QVERIFY(board.start());
    BMS_Window &w = *board.window;
    Ui_MainWindow *ui = board.ui;
    CommThread *engine = w.engine();
    // Raised first, so that the level is not what keeps read_log_button off: at this same level it
    // comes on below, once the board answers.
    emit w.setOperationLevel(3);
    const QList<QWidget *> boardButtons = {ui->read_log_button, ui->upload_config_button, ui->voltage_calibration_button};
    bool green = false;
    bool pagesOn = false;
    QSignalSpy reports(engine, &CommThread::setPortInfo);
    // Both flags only ever go from false to true, so that even a short moment of green or of
    // enabled buttons is kept. The window connected to this signal earlier, in its constructor, so
    // it has handled a report by the time this looks at it.
    connect(engine, &CommThread::setPortInfo, this, [&] {
        green = green || sameImage(ui->bms_connect_state_led, QStringLiteral(":/Voltaro/Resources/green_round.png"));
        for (QWidget *b : boardButtons)
            pagesOn = pagesOn || b->isEnabled();
    });

    board.pressOpen(QStringLiteral("115200"));
    QTRY_VERIFY_WITH_TIMEOUT(ui->connent_bms_button->isEnabled(), 5000);
    QTest::mouseClick(ui->connent_bms_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::PortInfo>(reports).count(CommThread::LinkError) >= 3, 15000);
    // Requests did reach the simulator, so the link errors come from its silence and not from a
    // port that carried nothing.
    QVERIFY(board.sim.requests().size() >= 3);
    QVERIFY(sameImage(ui->bms_connect_state_led, QStringLiteral(":/Voltaro/Resources/red_round.png")));
    QCOMPARE(ui->connent_bms_button->text(), QStringLiteral("Disconnect"));
    QVERIFY(!green);
    QVERIFY(!pagesOn);

    // Default faults let the board answer again. The flag that had to stay false until now must
    // become true.
    board.sim.setFaults(BoardSimFaults());
    QTRY_VERIFY_WITH_TIMEOUT(green, 10000);
    QTRY_VERIFY(ui->read_log_button->isEnabled());
    BoardSimFaults silent;
    silent.silent = true;
    board.sim.setFaults(silent);
    // Drops the link errors counted earlier, which would end the next wait at once.
    reports.clear();
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::PortInfo>(reports).contains(CommThread::LinkError), 10000);
    QVERIFY(sameImage(ui->bms_connect_state_led, QStringLiteral(":/Voltaro/Resources/red_round.png")));
    QVERIFY(ui->read_log_button->isEnabled());
}

// QObject::receivers() is protected; a pointer to it taken in a subclass is not.
struct ReceiverCount : QObject
{
    // The pointer has the type of a QObject member, not of a ReceiverCount one, so it can be
    // applied to any sender and no ReceiverCount is ever created.
    static int of(const QObject *sender, const char *signal)
    {
        return (sender->*(&ReceiverCount::receivers))(signal);
    }
};

void TstBmsWindow::connectionsMadeOnce()
{
    writeSettings({});
    BMS_Window w;
    const CommThread *engine = w.engine();
    // Expected receivers for each signal. A connection made twice would run its slot twice and
    // raises the count; a lost one lowers it. No row expects 0, so a signal name that does not
    // exist fails as well. Adding or removing a connection in the window means changing the number
    // here.
    const struct { const QObject *sender; const char *signal; int receivers; } rows[] = {
        {engine, SIGNAL(setPortInfo(CommThread::PortInfo)), 2},
        {engine, SIGNAL(setTotalVoltage(quint32)), 3},
        {engine, SIGNAL(setCurrent(qint32)), 4},
        {engine, SIGNAL(setTemperatureMos(float)), 3},
        {engine, SIGNAL(setCellNum(quint8)), 5},
        {engine, SIGNAL(setCalibrationInfo(CommThread::CalibrationInfo)), 2},
        {engine, SIGNAL(setSerialNumber(QString,quint32)), 5},
        {engine, SIGNAL(setBatteryInfoState(CommThread::BatteryInfo)), 1},
        {engine, SIGNAL(setBatteryModel(QList<char>)), 1},
        {engine, SIGNAL(setCellVoltage(QList<quint16>)), 3},
        {engine, SIGNAL(setCellEqualization(quint64)), 3},
        {engine, SIGNAL(setTemperatureNumber(quint8)), 4},
        {engine, SIGNAL(setTemperature(QList<float>)), 3},
        {engine, SIGNAL(getBatteryState(quint64)), 3},
        {engine, SIGNAL(setVersion(quint16,quint16,quint8)), 6},
        {engine, SIGNAL(setIspInfo(CommThread::IspInfo)), 1},
        {engine, SIGNAL(setIspProgress(quint32)), 1},
        {engine, SIGNAL(setDownloadConfigProgress(quint32)), 1},
        {engine, SIGNAL(setLog(LogRowData)), 1},
        {engine, SIGNAL(setLogInfo(CommThread::LogStateInfo)), 1},
        {engine, SIGNAL(setBatteryCycles(quint16)), 2},
        {engine, SIGNAL(setWritePackageCount(quint64)), 1},
        {engine, SIGNAL(setReadPackageCount(quint64)), 2},
        {engine, SIGNAL(setTime(quint64)), 2},
        {&w, SIGNAL(setPortHandle(CommThread::PortHandle)), 1},
        {&w, SIGNAL(setComNameBaudSignal(QString,QString)), 1},
        {&w, SIGNAL(setSleep()), 1},
        {&w, SIGNAL(setOperationLevel(quint8)), 8},
        {&w, SIGNAL(setBMSConnectState(bool)), 3},
        {&w, SIGNAL(setDefaultPath(QString)), 5},
        {w.currentChart(), SIGNAL(setDefaultPath(QString)), 1},
        {w.charts()->sampleTimer(), SIGNAL(timeout()), 1},
        {w.form()->open_off_com_button, SIGNAL(clicked(bool)), 1},
        {w.form()->connent_bms_button, SIGNAL(clicked(bool)), 1},
        {engine, SIGNAL(setConfigResetInfo(CommThread::ConfigResetInfo)), 2},
        {engine, SIGNAL(setUploadConfigData(QByteArray)), 1},
        {w.configPage(), SIGNAL(setMcuReset()), 1},
        {w.configPage(), SIGNAL(setConfigUpload(quint32,quint16)), 1},
        {w.configPage(), SIGNAL(setConfigDownload(quint32,QByteArray)), 1},
        {w.configPage(), SIGNAL(setDefaultPath(QString)), 1},
        {w.form()->save_config_button, SIGNAL(clicked(bool)), 1},
        {w.form()->download_config_button, SIGNAL(clicked(bool)), 1},
    };
    for (const auto &row : rows)
        QVERIFY2(ReceiverCount::of(row.sender, row.signal) == row.receivers,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(row.signal)).arg(ReceiverCount::of(row.sender, row.signal))));
    // The link report is a unique connection: connecting it again adds nothing.
    QVERIFY(!connect(engine, &CommThread::setPortInfo, &w, &BMS_Window::getPortInfo, Qt::UniqueConnection));
}

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(TstBmsWindow)
#include "tst_bmswindow.moc"
