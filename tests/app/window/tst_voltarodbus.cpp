/*
 * Calls the window's session-bus object from a second connection in the same process while the
 * window talks to a simulated board. initTestCase() builds one board, one window and one client
 * for the whole run, so the tests depend on their order: the first ones look at the cached values
 * before a board is connected, and later ones overwrite them. Requests go mostly through call(),
 * which turns a reply into text for comparison. Tests that need the link open the port, connect,
 * and close it again in a scope guard, then check the outcome in the board's model and in its
 * record of received requests.
 */
#include <algorithm>
#include <QtTest>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QDBusMetaType>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include "bms_linguist.h"
#include "bms_window.h"
#include "boardprotocol.h"
#include "boardsim.h"
#include "chartsdata.h"
#include "commondeal.h"
#include "configexpression.h"
#include "configimage.h"
#include "configmap.h"
#include "configview.h"
#include "fakedialogs.h"
#include "parametermapformat.h"
#include "hostilefiles.h"
#include "spyvalues.h"
#include "voltaro_dbus.h"

#include <limits>
#include <memory>

// The remote-control object of a real window, called from a second bus
// connection while the window runs against the simulated board.
class TstVoltaroDbus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Must stay first: it expects the values the cache has before a setter or the board has
    // changed them.
    void startValues();
    void setSlotsFillTheCache();
    // Runs while the cache still holds the values set over the bus, none of
    // which is the board's.
    void valuesFollowBoardAndStay();
    void portAndBoardActions_data();
    void portAndBoardActions();
    void calibrationActions();
    void refusedActionsSendNothing();
    void configActions();
    void logActions();
    void recordWorkbook();
    void handlerBoxDelaysReply_data();
    void handlerBoxDelaysReply();

private:
    // Calls a method of the window's object over the bus; the reply's first
    // argument as text (lists as "[a,b]"), or "error: ..." when the call failed.
    QString call(const QString &method, const QVariantList &args = {});
    // Asks until the button offers connecting: right after opening, the serial
    // link's first write shows as a connected board for a moment.
    bool connectOverBus();
    // Opens the board's port and connects over the bus; false when the board
    // did not report its cells.
    bool openAndConnect();
    void closeLink();
    // True when the board saw two more poll cycles and none of its requests
    // carries data under the command (a calibration write).
    bool noWriteOf(quint8 command);
    QStringList cellEditTexts() const;
    // The texts of the boxes shown since the last call.
    QStringList takeBoxTexts();
    // Differences between the cached values and the board's model, empty when none.
    QString differencesFromBoard();

    QTemporaryDir dir;
    // Declared before the window, as are the dialogs, so both are still there while the window is
    // destroyed.
    std::unique_ptr<BoardSim> sim;
    FakeDialogs dialogs;
    std::unique_ptr<BMS_Window> window;
    // Borrowed from the window; valid only as long as the window exists.
    Ui_MainWindow *ui = nullptr;
    // Only a placeholder until initTestCase() assigns the real connection.
    QDBusConnection client{QString()};
};

// Number of cells the board is told to have, and so the number of edits expected on the
// calibration page.
static const int cellCount = 8;

void TstVoltaroDbus::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Needed before a QList<quint16> can be sent as an argument, as setCellVoltage does, or read
    // back in text().
    qDBusRegisterMetaType<QList<quint16>>();

    BoardSimOptions o;
    // differencesFromBoard() fetches the values one call after another and holds them against a
    // single snapshot, so the board's values have to stay put.
    o.drift = false;
    o.cellCount = cellCount;
    // Far from the PC clock: a clock poll alone never completes a time
    // calibration, the calibration must be written.
    o.clockSeconds = 1577836800;
    sim = std::make_unique<BoardSim>(o);
    QVERIFY(sim->start());
    {
        // Done before the window is built, in a block of its own so that QSettings has written the
        // file by then. The port name comes from the running simulator, hence after start().
        QSettings s(dir.filePath(QStringLiteral("voltaro.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("ports/extra"), QStringList{sim->portName()});
    }
    window = std::make_unique<BMS_Window>(nullptr, &dialogs);
    ui = window->form();

    // A separately named connection, so that the calls pass through the bus instead of staying on
    // the window's own connection.
    client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test client"));
    QVERIFY(client.isConnected());
    // The window is expected to have registered the service while it was being built.
    QVERIFY(client.interface()->isServiceRegistered(QString::fromLatin1(Voltaro_Dbus::serviceName)));
}

void TstVoltaroDbus::cleanupTestCase()
{
    // The engine outlives the window by design; stop its thread first.
    if (window) {
        // The order matters: the engine closes its port and gets up to five seconds to end its
        // thread, and only then does the board behind that port stop.
        window->engine()->getPortHandle(CommThread::ClosePort);
        window->engine()->wait(5000);
    }
    if (sim)
        sim->stop();
}

// Turns a reply value into text, calling itself for list items and for variants inside variants.
// Lists received from the bus arrive as an undecoded QDBusArgument, others as a QVariantList, and
// both give the same form: a list of the doubles 25 and 26.5 becomes "[25,26.5]".
static QString text(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        QStringList items;
        // The signature aq is an array of unsigned 16-bit numbers and must be read as exactly that
        // type; the other lists are read as arrays of variants.
        if (arg.currentSignature() == QLatin1String("aq")) {
            for (quint16 v : qdbus_cast<QList<quint16>>(arg))
                items << QString::number(v);
        } else {
            for (const QVariant &v : qdbus_cast<QVariantList>(arg))
                items << text(v);
        }
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (value.userType() == QMetaType::QVariantList) {
        QStringList items;
        for (const QVariant &v : value.toList())
            items << text(v);
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return text(value.value<QDBusVariant>().variant());
    // Six significant digits, the same as celsius() gives, so both sides of a comparison round
    // alike.
    if (value.userType() == QMetaType::Double)
        return QString::number(value.toDouble());
    // Bytes are written as numbers, so that an action's answer can be compared with "0" and "1".
    if (value.userType() == QMetaType::UChar)
        return QString::number(value.value<uchar>());
    return value.toString();
}

QString TstVoltaroDbus::call(const QString &method, const QVariantList &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(Voltaro_Dbus::serviceName), QStringLiteral("/"),
                                                    QStringLiteral("local.Voltaro_Dbus"), method);
    m.setArguments(args);
    // The object answers from this thread: block with the event loop running.
    const QDBusMessage reply = client.call(m, QDBus::BlockWithGui, 30000);
    // A setter without a return value gives an empty string, so a failed call needs a prefix of
    // its own to be told apart from it.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("error: ") + reply.errorMessage();
    return reply.arguments().isEmpty() ? QString() : text(reply.arguments().at(0));
}

void TstVoltaroDbus::startValues()
{
    // Not all values start at zero: the two shell resistances start at -1 and the high temperature
    // at 0.1, while the lists and the prefix are empty.
    const struct { const char *method; const char *value; } rows[] = {
        {"getTotalVoltage", "0"}, {"getCurrent", "0"}, {"getBatteryState", "0"}, {"getCapacityPercent", "0"},
        {"getCapacitySurplus", "0"}, {"getCapacityFull", "0"}, {"getCapacityDesign", "0"},
        {"getTemperatureHigh", "0.1"}, {"getTemperatureLow", "0"}, {"getTemperatureMos", "0"},
        {"getShellToBatteryGndRes", "-1"}, {"getShellToBatteryVccRes", "-1"}, {"getBatteryCyclesCount", "0"},
        {"getBatteryMaxUnChangeTime", "0"}, {"getCellNum", "0"}, {"getCellVoltage", "[]"}, {"getTime", "0"},
        {"getEqualization", "0"}, {"getHardwareVersion", "0"}, {"getSoftwareVersion", "0"},
        {"getMemoryMapVersion", "0"}, {"getPrefix", ""}, {"getSerialNumber", "0"}, {"getTemperatureNumber", "0"},
        {"getTemperatures", "[]"}, {"getReceiveFrameCount", "0"},
    };
    // The getters take one string argument; other tests pass a different one and expect the
    // answers to be the same.
    for (const auto &row : rows)
        QVERIFY2(call(QLatin1String(row.method), {QStringLiteral("any")}) == QLatin1String(row.value), row.method);

    // ping answers in milliseconds since the epoch. Reading the clock before and after the call
    // brackets the answer, so no tolerance is needed.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = call(QStringLiteral("ping"), {QStringLiteral("whatever")}).toLongLong();
    QVERIFY(now >= before && now <= QDateTime::currentMSecsSinceEpoch());
}

void TstVoltaroDbus::setSlotsFillTheCache()
{
    // The first row sends 4294967297, which is 2^32 + 1, and expects 1: only the low 32 bits of
    // the count are kept. The equalization row sets bits 63 and 0 and expects 2^63 + 1 =
    // 9223372036854775809, so the mask has to come back unsigned and in full width.
    const struct { const char *setter; QVariantList args; const char *getter; const char *value; } rows[] = {
        {"setReceiveFrameCount", {qulonglong(4294967297ULL)}, "getReceiveFrameCount", "1"},
        {"setCellVoltage", {QVariant::fromValue(QList<quint16>{3500, 3501})}, "getCellVoltage", "[3500,3501]"},
        {"setVersion", {QVariant::fromValue(ushort(0x0A0B)), QVariant::fromValue(ushort(0x0C0D)), QVariant::fromValue(uchar(9))},
         "getMemoryMapVersion", "9"},
        {"setSerialNumber", {QStringLiteral("AB"), uint(77)}, "getPrefix", "AB"},
        {"setShellToBatteryGndRes", {int(-7)}, "getShellToBatteryGndRes", "-7"},
        {"setEqualization", {qulonglong(0x8000000000000001ULL)}, "getEqualization", "9223372036854775809"},
    };
    for (const auto &row : rows) {
        const QString reply = call(QLatin1String(row.setter), row.args);
        // These setters answer with nothing; any text here is the "error: ..." from call().
        QVERIFY2(reply.isEmpty(), qPrintable(reply));
        QVERIFY2(call(QLatin1String(row.getter), {QString()}) == QLatin1String(row.value), row.getter);
    }
    // 3085 is 0x0C0D, the second argument of the setVersion row: 12 * 256 + 13.
    QCOMPARE(call(QStringLiteral("getSoftwareVersion"), {QString()}), QStringLiteral("3085"));
    QCOMPARE(call(QStringLiteral("getSerialNumber"), {QString()}), QStringLiteral("77"));
    // Single-precision slots are not on the bus.
    QVERIFY(call(QStringLiteral("setTemperatureHigh"), {2.5}).startsWith(QLatin1String("error: ")));
}

void TstVoltaroDbus::portAndBoardActions_data()
{
    // The captions tell the test which state the window is in, so each language needs its own set;
    // the bus actions must behave the same in both.
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("openText");
    QTest::addColumn<QString>("closeText");
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<QString>("disconnectText");
    QTest::newRow("English") << false << "Open" << "Close" << "ConnectBMS" << "Disconnect";
    QTest::newRow("Chinese") << true << "打开端口" << "关闭端口" << "连接BMS" << "断开BMS";
}

void TstVoltaroDbus::portAndBoardActions()
{
    QFETCH(bool, chinese);
    QFETCH(QString, openText);
    QFETCH(QString, closeText);
    QFETCH(QString, connectText);
    QFETCH(QString, disconnectText);
    // Clicks only if the language differs, so the row does not depend on what ran before. The
    // language is not set back afterwards, which configActions() allows for.
    if ((BMS_Linguist::instance()->language() == BMS_Linguist::Chinese) != chinese)
        QTest::mouseClick(ui->change_language_button, Qt::LeftButton);
    QTRY_COMPARE(ui->open_off_com_button->text(), openText);
    QTRY_COMPARE(ui->connent_bms_button->text(), connectText);

    CommThread *engine = window->engine();
    // Runs also when a failed check leaves the function early; otherwise the next row would begin
    // with the port still open.
    const auto stop = qScopeGuard([engine] {
        engine->getPortHandle(CommThread::ClosePort);
        engine->wait(5000);
    });
    // Records what the window commands the engine to do, while the spy below records what the
    // engine reports back. A refused action must leave this one empty.
    QSignalSpy handles(window.get(), &BMS_Window::setPortHandle);
    QSignalSpy reports(engine, &CommThread::setPortInfo);
    const QString port = sim->portName();

    // Actions that do not apply command nothing.
    QCOMPARE(call(QStringLiteral("closePort")), QStringLiteral("0"));
    QCOMPARE(call(QStringLiteral("disconnectBms")), QStringLiteral("0"));
    QVERIFY(handles.isEmpty());
    QCOMPARE(call(QStringLiteral("openPort"), {QStringLiteral("/dev/no-such-port"), QStringLiteral("115200")}),
             QStringLiteral("0"));
    QCOMPARE(call(QStringLiteral("openPort"), {port, QStringLiteral("12345")}), QStringLiteral("0"));
    // The port stays selected although the rate after it was refused.
    QCOMPARE(ui->com_select->currentText(), port);
    QVERIFY(handles.isEmpty());
    QVERIFY(!engine->isRunning());

    QCOMPARE(call(QStringLiteral("openPort"), {port, QStringLiteral("115200")}), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(ui->open_off_com_button->text(), closeText, 5000);
    // One call gives exactly one command; the caption alone would not show a second one.
    QCOMPARE(handles.size(), 1);
    QCOMPARE(handles.at(0).at(0).value<CommThread::PortHandle>(), CommThread::OpenPort);
    // Right after the port opens the button offers connecting at once.
    QCOMPARE(call(QStringLiteral("connectBms")), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(ui->connent_bms_button->text(), disconnectText, 10000);
    QCOMPARE(call(QStringLiteral("disconnectBms")), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(ui->connent_bms_button->text(), connectText, 10000);
    // Drops the open, connect and disconnect commands so far, so that the comparison after the
    // next connect sees only what follows.
    handles.clear();
    // Already open: port and rate are still selected, nothing is opened.
    QCOMPARE(call(QStringLiteral("openPort"), {port, QStringLiteral("57600")}), QStringLiteral("0"));
    QCOMPARE(ui->com_select->currentText(), port);
    QCOMPARE(ui->baud_select->currentText(), QStringLiteral("57600"));

    QVERIFY(connectOverBus());
    QTRY_COMPARE_WITH_TIMEOUT(ui->connent_bms_button->text(), disconnectText, 10000);
    QCOMPARE(call(QStringLiteral("connectBms")), QStringLiteral("0"));
    // A single entry: neither the openPort on an open port nor the connectBms on a connected board
    // sent a command.
    QCOMPARE(values<CommThread::PortHandle>(handles), QList<CommThread::PortHandle>{CommThread::ConnectBms});

    // A silent board: the link error still offers disconnecting.
    BoardSimFaults silent;
    silent.silent = true;
    sim->setFaults(silent);
    // Emptied after the fault is set, so that a link error found below belongs to the silent
    // board.
    reports.clear();
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::PortInfo>(reports).contains(CommThread::LinkError), 10000);
    // The caption does not change on a link error, and so connectBms is still refused in the next
    // line.
    QCOMPARE(ui->connent_bms_button->text(), disconnectText);
    QCOMPARE(call(QStringLiteral("connectBms")), QStringLiteral("0"));
    sim->setFaults(BoardSimFaults());
    // The board answers again before the link is taken down.
    QSignalSpy voltage(engine, &CommThread::setTotalVoltage);
    QVERIFY(voltage.wait(10000));

    QCOMPARE(call(QStringLiteral("disconnectBms")), QStringLiteral("1"));
    QCOMPARE(handles.last().at(0).value<CommThread::PortHandle>(), CommThread::DisconnectBms);
    QTRY_COMPARE_WITH_TIMEOUT(ui->connent_bms_button->text(), connectText, 10000);
    QCOMPARE(call(QStringLiteral("closePort")), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(ui->open_off_com_button->text(), openText, 5000);
    // Closing the port ends the engine's thread; wait() is true only if that happened within five
    // seconds.
    QVERIFY(engine->wait(5000));
    QCOMPARE(ui->connent_bms_button->text(), connectText);

    // With the port closed the button still offers connecting: the request
    // is taken, and the board is connected once the port opens.
    QCOMPARE(call(QStringLiteral("connectBms")), QStringLiteral("1"));
    QCOMPARE(handles.last().at(0).value<CommThread::PortHandle>(), CommThread::ConnectBms);
    // The reports must be empty here, or the BmsConnected of the earlier connection would satisfy
    // the wait below.
    reports.clear();
    QCOMPARE(call(QStringLiteral("openPort"), {port, QStringLiteral("115200")}), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::PortInfo>(reports).contains(CommThread::BmsConnected), 10000);
    QCOMPARE(ui->connent_bms_button->text(), disconnectText);
    // The last command is the opening of the port, so the connection came from the request made
    // while it was closed and not from a second one.
    QCOMPARE(handles.last().at(0).value<CommThread::PortHandle>(), CommThread::OpenPort);
    QCOMPARE(call(QStringLiteral("closePort")), QStringLiteral("1"));
    QVERIFY(engine->wait(5000));
}

bool TstVoltaroDbus::connectOverBus()
{
    // Each try is a real call. A refused one answers 0 and commands nothing, so only the try that
    // ends the loop reaches the engine; after ten seconds the result is false.
    return QTest::qWaitFor([this] { return call(QStringLiteral("connectBms")) == QLatin1String("1"); }, 10000);
}

QStringList TstVoltaroDbus::takeBoxTexts()
{
    QStringList texts;
    // A box is recorded as kind and text with a bar between them, and section() from index 1 keeps
    // what follows the first bar: "Warning|Password Error" gives "Password Error".
    for (const QString &box : dialogs.takeBoxes())
        texts << box.section(QLatin1Char('|'), 1);
    return texts;
}

// Turns tenths of a kelvin into degrees Celsius as text: 2982 is 298.2 K, minus 273.15 gives
// "25.05". The step through float brings in single-precision rounding before the number is printed
// with six digits.
static QString celsius(quint16 tenthsKelvin)
{
    return QString::number(double(float(tenthsKelvin * 0.1 - 273.15)));
}

QString TstVoltaroDbus::differencesFromBoard()
{
    // One copy for the whole comparison, so that the rows and the clock are held against the same
    // moment.
    const PackState m = sim->model();
    QStringList cells;
    for (quint16 v : m.cellVoltages)
        cells << QString::number(v);
    QStringList temps;
    for (quint16 t : m.temperatures)
        temps << celsius(t);
    const struct { const char *method; QString value; } rows[] = {
        {"getTotalVoltage", QString::number(m.totalVoltageMv())},
        {"getCurrent", QString::number(m.currentMa)},
        {"getBatteryState", QString::number(m.status)},
        {"getCapacityPercent", QString::number(m.socPercent)},
        {"getCapacitySurplus", QString::number(m.remainingMah)},
        {"getCapacityFull", QString::number(m.fullMah)},
        {"getCapacityDesign", QString::number(m.designMah)},
        {"getTemperatureHigh", celsius(m.highTemperature)},
        {"getTemperatureLow", celsius(m.lowTemperature)},
        {"getTemperatureMos", celsius(m.mosTemperature)},
        {"getShellToBatteryGndRes", QString::number(m.gndResistance)},
        {"getShellToBatteryVccRes", QString::number(m.vccResistance)},
        {"getBatteryCyclesCount", QString::number(m.cycles)},
        {"getBatteryMaxUnChangeTime", QString::number(m.maxUnchangedTime)},
        {"getCellNum", QString::number(m.cellVoltages.size())},
        {"getCellVoltage", QLatin1Char('[') + cells.join(QLatin1Char(',')) + QLatin1Char(']')},
        {"getEqualization", QString::number(m.balancingMask)},
        {"getHardwareVersion", QString::number(m.hardwareVersion)},
        {"getSoftwareVersion", QString::number(m.softwareVersion)},
        {"getMemoryMapVersion", QString::number(m.memoryMapVersion)},
        {"getPrefix", QString::fromLatin1(m.serialPrefix)},
        {"getSerialNumber", QString::number(m.serialNumber)},
        {"getTemperatureNumber", QString::number(m.temperatures.size())},
        {"getTemperatures", QLatin1Char('[') + temps.join(QLatin1Char(',')) + QLatin1Char(']')},
    };
    QStringList out;
    // Collects each mismatch instead of stopping at the first, so that a failed comparison prints
    // them together with the board's values.
    for (const auto &row : rows) {
        const QString got = call(QLatin1String(row.method), {QString()});
        if (got != row.value)
            out << QStringLiteral("%1: %2, board %3").arg(QLatin1String(row.method), got, row.value);
    }
    // The board's clock runs on; a few seconds cover the poll cycle.
    const qint64 time = call(QStringLiteral("getTime"), {QString()}).toLongLong();
    // With a board clock of 100 in the snapshot, cached times from 97 to 103 pass.
    if (qAbs(time - m.clockSeconds) > 3)
        out << QStringLiteral("getTime: %1, board %2").arg(time).arg(m.clockSeconds);
    return out.join(QLatin1String("; "));
}

void TstVoltaroDbus::valuesFollowBoardAndStay()
{
    CommThread *engine = window->engine();
    const auto stop = qScopeGuard([engine] {
        engine->getPortHandle(CommThread::ClosePort);
        engine->wait(5000);
    });
    QCOMPARE(call(QStringLiteral("openPort"), {sim->portName(), QStringLiteral("115200")}), QStringLiteral("1"));
    // openPort answers before the port is open; the button becomes usable once the window has
    // heard from the engine.
    QTRY_VERIFY_WITH_TIMEOUT(ui->connent_bms_button->isEnabled(), 5000);
    QVERIFY(connectOverBus());
    // The whole comparison is repeated until it finds nothing, as the values arrive one request
    // after another. The values left by setSlotsFillTheCache() have to be replaced for it to
    // succeed.
    QTRY_COMPARE_WITH_TIMEOUT(differencesFromBoard(), QString(), 15000);

    QCOMPARE(call(QStringLiteral("disconnectBms")), QStringLiteral("1"));
    // disconnectBms only hands over the request. The frame count must have stopped moving before
    // it is compared with the label.
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isBmsConnected(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(call(QStringLiteral("getReceiveFrameCount"), {QString()}), ui->read_package_count->text(),
                              15000);
    // Two zeros would also be equal; this makes sure that frames were really counted.
    QVERIFY2(ui->read_package_count->text().toInt() > 0, qPrintable(ui->read_package_count->text()));
    // Not cleared on disconnect.
    QCOMPARE(differencesFromBoard(), QString());
}

bool TstVoltaroDbus::openAndConnect()
{
    // openPort answers 1 only when it opens the port itself, so the test before must have closed
    // it.
    if (call(QStringLiteral("openPort"), {sim->portName(), QStringLiteral("115200")}) != QLatin1String("1"))
        return false;
    if (!connectOverBus())
        return false;
    // Started once connectBms was accepted, so the wait is for cells reported after that.
    QSignalSpy cells(window->engine(), &CommThread::setCellVoltage);
    // The calibration page gets its edits from the cell report; the one in the last column, index
    // 7 for eight cells, shows that the row is complete.
    return cells.wait(10000) && ui->cell_voltage_calibration->itemAtPosition(0, cellCount - 1);
}

void TstVoltaroDbus::closeLink()
{
    CommThread *engine = window->engine();
    // Goes to the engine directly and not over the bus, so it closes the link whether or not the
    // window would offer that action.
    engine->getPortHandle(CommThread::ClosePort);
    engine->wait(5000);
    // The end of the thread is not enough: the window must have taken it in too, since the next
    // test starts with openPort.
    QTRY_VERIFY(ui->open_off_com_button->isEnabled() && !engine->isRunning());
}

bool TstVoltaroDbus::noWriteOf(quint8 command)
{
    // Only the number of requests counts here. Fourteen more cover the two poll cycles and leave
    // the engine time to send a write that was still queued.
    const int seen = sim->requests().size();
    if (!QTest::qWaitFor([&] { return sim->requests().size() >= seen + 14; }, 15000))
        return false;
    // Searches the whole record and not just the new requests, so clearRequests() has to be called
    // before the action under test.
    for (const QByteArray &p : sim->requests()) {
        // Byte 0 is the command, and bytes 1 and 2 hold the length of the data, high byte first.
        // Polls use the same command with length 0, so a request starting a4 00 06 is a write of
        // six bytes while a4 00 00 only asks.
        if (quint8(p.at(0)) == command && BoardProtocol::readBe16(p, 1) > 0)
            return false;
    }
    return true;
}

QStringList TstVoltaroDbus::cellEditTexts() const
{
    QStringList out;
    for (int i = 0; i < cellCount; ++i) {
        QLayoutItem *item = ui->cell_voltage_calibration->itemAtPosition(0, i);
        auto *edit = item ? qobject_cast<QLineEdit *>(item->widget()) : nullptr;
        // A missing edit leaves a mark in the list, so the result has one entry per cell in any
        // case and a comparison shows which column is empty.
        out << (edit ? edit->text() : QStringLiteral("no edit"));
    }
    return out;
}

// Builds the comma-separated argument of voltageCal: "3500" three times gives "3500,3500,3500".
static QString repeated(const QString &value, int times)
{
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << value;
    return parts.join(QLatin1Char(','));
}

static QByteArray currentPayload(qint32 milliamps)
{
    QByteArray data;
    // The signed current is sent as its 32-bit two's complement, high byte first: 5000 mA becomes
    // 00 00 13 88.
    BoardProtocol::appendBe32(data, quint32(milliamps));
    return BoardProtocol::makePayload(BoardProtocol::CmdCurrent, data);
}

void TstVoltaroDbus::calibrationActions()
{
    const auto close = qScopeGuard([this] { closeLink(); });
    // The dialogs are shared by the tests; without this the final check could see boxes from an
    // earlier one.
    dialogs.boxes.clear();
    QVERIFY(openAndConnect());
    QList<quint16> cells;
    QStringList texts;
    for (int i = 0; i < cellCount; ++i) {
        // A different value per cell, 3500 to 3507, so that swapped columns would show in the
        // payload.
        cells << quint16(3500 + i);
        texts << QString::number(3500 + i);
    }
    // Operation level 1 hides the page's groups; the actions run regardless.
    // Each waits for the board's acknowledgement before the next.
    const struct { const char *method; QVariantList args; QByteArray request; CommThread::CalibrationInfo done; } rows[] = {
        {"currentOffset", {}, currentPayload(0), CommThread::CurrentCalibrationOk},
        {"currentCal", {5000}, currentPayload(5000), CommThread::CurrentCalibrationOk},
        {"setSerial", {QStringLiteral("KQB"), uint(1506200001u)},
         CommonDeal::serialNumberPayload(QStringLiteral("KQB"), 1506200001u), CommThread::SerialNumberCalibrationOk},
        {"voltageCal", {texts.join(QLatin1Char(','))}, CommonDeal::voltageCalibrationPayload(cells),
         CommThread::VoltageCalibrationOk},
        {"saveConfig", {}, CommonDeal::guardedPayload(BoardProtocol::CmdSaveCalibration), CommThread::SaveCalibrationOk},
        // The PC clock follows: compared by its start.
        {"timeCal", {}, QByteArray::fromHex("a40006"), CommThread::TimeCalibrationOk},
    };
    QSignalSpy results(window->engine(), &CommThread::setCalibrationInfo);
    for (const auto &row : rows) {
        // Requests and results are cleared for each row. currentOffset and currentCal both end in
        // CurrentCalibrationOk, so the first one's result would otherwise pass for the second
        // one's.
        sim->clearRequests();
        results.clear();
        QCOMPARE(call(QLatin1String(row.method), row.args), QStringLiteral("1"));
        // The bus reply only says that the action was taken; the acknowledgement comes later
        // through the engine.
        QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::CalibrationInfo>(results).contains(row.done), row.method, 10000);
        bool sent = false;
        // Polls are in the record as well, so the request is looked for anywhere in it. Comparing
        // the start lets timeCal match on command and length without knowing the time that was
        // sent.
        for (const QByteArray &p : sim->requests())
            sent = sent || p.startsWith(row.request);
        QVERIFY2(sent, row.method);
    }
    QCOMPARE(cellEditTexts(), texts);
    QTRY_VERIFY(sim->model().saveCount > 0);
    // The board's clock was started far from the present, so it can be this close only if timeCal
    // has set it.
    QVERIFY(qAbs(sim->model().clockSeconds - QDateTime::currentSecsSinceEpoch()) <= 5);

    // Sleep: the board is told, then the window disconnects.
    QCOMPARE(call(QStringLiteral("sleep")), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(sim->model().sleepCount == 1, 10000);
    // No disconnectBms was called; the disconnect is part of sleep itself.
    QTRY_VERIFY_WITH_TIMEOUT(!window->engine()->isBmsConnected(), 10000);
    QCOMPARE(takeBoxTexts(), QStringList());
}

void TstVoltaroDbus::refusedActionsSendNothing()
{
    const auto close = qScopeGuard([this] { closeLink(); });
    dialogs.boxes.clear();
    QVERIFY(openAndConnect());
    const QStringList before = cellEditTexts();
    // The last row has the right number of parts, 1 + 7 = 8, so the five digits of 35001 are the
    // only reason to refuse it. The middle row has valid parts but one too few.
    const struct { const char *name; QString vol; } rows[] = {
        {"too short", QStringLiteral("350")},
        {"wrong count", repeated(QStringLiteral("3500"), cellCount - 1)},
        {"a part longer than an edit holds", QStringLiteral("35001,") + repeated(QStringLiteral("3500"), cellCount - 1)},
    };
    sim->clearRequests();
    for (const auto &row : rows)
        QVERIFY2(call(QStringLiteral("voltageCal"), {row.vol}) == QLatin1String("0"), row.name);
    // A refused call must not fill in even those parts that would have been valid.
    QCOMPARE(cellEditTexts(), before);
    QVERIFY(noWriteOf(BoardProtocol::CmdCellVoltage));

    // A column without an edit is skipped: the cached count says 9, the page has 8.
    QCOMPARE(call(QStringLiteral("disconnectBms")), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->engine()->isBmsConnected(), 10000);
    QCOMPARE(call(QStringLiteral("setCellNum"), {QVariant::fromValue(uchar(cellCount + 1))}), QString());
    QCOMPARE(call(QStringLiteral("voltageCal"), {repeated(QStringLiteral("3600"), cellCount + 1)}),
             QStringLiteral("1"));
    // Nine values were accepted and the eight edits that exist were filled; the ninth had nowhere
    // to go.
    QCOMPARE(cellEditTexts(), repeated(QStringLiteral("3600"), cellCount).split(QLatin1Char(',')));
    QCOMPARE(takeBoxTexts(), QStringList());
}

// A value for every parameter that survives being shown and read back: the
// page downloads what its entries read.
static ConfigParameterList roundTripValues(int boardType)
{
    // Loaded afresh on each call, so a caller may change the returned parameters without touching
    // the list of another call.
    ConfigMap map;
    // A map that cannot be loaded gives an empty list, which the caller has to check for.
    if (map.loadLimitXml(ParameterMapFormat::resourcePath(boardType)) != 0)
        return {};
    const ConfigParameterList list = map.parseLimit();
    QHash<QString, qint64> byName;
    for (const auto &p : list) {
        qint64 v = p->min;
        if (p->type == ComboBox) {
            v = p->options.value(0).value;
        } else if (!p->numToDisplay.isEmpty()) {
            // Looks through at most 1000 raw values, from the minimum up, for the first that
            // survives the trip to the display and back. If the display shows a tenth in whole
            // numbers and reading back multiplies by ten, a minimum of 15 fails, as 1 or 2 comes
            // back as 10 or 20, and the search stops at 20. If none fits, the minimum stays.
            for (qint64 c = p->min; c <= p->max && c < p->min + 1000; ++c) {
                const qint32 shown = evalConfigExpression(p->numToDisplay, qint32(c));
                // Without a formula for the way back, the displayed number itself is what gets
                // read, so it has to equal the raw value.
                if ((p->displayToNum.isEmpty() ? shown : evalConfigExpression(p->displayToNum, shown)) == c) {
                    v = c;
                    break;
                }
            }
        }
        // Parameters sharing a name read the same entry.
        p->value = byName.value(p->name, v);
        // The first parameter of a name decides: later ones take over its value, even when the
        // search above found another for them.
        byName.insert(p->name, p->value);
    }
    return list;
}

void TstVoltaroDbus::configActions()
{
    const auto close = qScopeGuard([this] { closeLink(); });
    dialogs.boxes.clear();
    QVERIFY(openAndConnect());
    ConfigView *page = window->configPage();
    const int boardType = sim->model().memoryMapVersion;
    // The page learns the board type over the link. The files below are accepted or refused by it,
    // so it has to be known first.
    QTRY_COMPARE(int(page->boardType()), boardType);
    const ConfigParameterList list = roundTripValues(boardType);
    QVERIFY(!list.isEmpty());
    // The bytes expected in the board's memory, as one block beginning at the first parameter's
    // start address.
    const QByteArray image = packConfigImage(list);
    const int start = int(list.first()->startAddress);

    QCOMPARE(call(QStringLiteral("reboot")), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(sim->model().rebootCount == 1, 10000);

    // Files the page does not apply: nothing reaches the board.
    const QString other = dir.filePath(QStringLiteral("other.json"));
    // A well-formed file whose only fault is the type number, one above the board's.
    QCOMPARE(ConfigMap::saveJson(other, quint8(boardType + 1), roundTripValues(boardType + 1)), 0);
    const QString text = dir.filePath(QStringLiteral("values.txt"));
    // Valid XML under the extension .txt, so only the extension can be the reason for refusing it.
    // The local name hides text() for the rest of this function.
    QCOMPARE(ConfigMap::saveXml(text, quint8(boardType), list), 0);
    // One value beyond its limit: the page would send the earlier value in its place.
    const ConfigParameterList beyond = roundTripValues(boardType);
    const auto over = std::find_if(beyond.cbegin(), beyond.cend(), [](const QSharedPointer<ConfigParameter> &p) {
        // The maximum must lie below the largest 32-bit number, so that maximum + 1 still fits and
        // is really out of range instead of wrapping round.
        return p->type == LineEdit && p->max < std::numeric_limits<qint32>::max();
    });
    QVERIFY(over != beyond.cend());
    (*over)->value = (*over)->max + 1;
    const QString outside = dir.filePath(QStringLiteral("outside.json"));
    QCOMPARE(ConfigMap::saveJson(outside, quint8(boardType), beyond), 0);
    // The language is whatever the tests before left. The box names the line in that language and
    // falls back to the plain name when there is no English one.
    const bool chinese = BMS_Linguist::instance()->language() == BMS_Linguist::Chinese;
    const QString outsideBox = QStringLiteral("Loaded Value Out Of Limit Line: ")
        + (chinese || (*over)->englishName.isEmpty() ? (*over)->name : (*over)->englishName);
    // An empty box text means that the call is refused without any box, as for the unknown
    // extension.
    const struct { const char *name; QString path; QString box; } refused[] = {
        {"missing file", dir.filePath(QStringLiteral("missing.xml")), QStringLiteral("Open Config File Error")},
        {"unknown extension", text, QString()},
        {"another board type", other, QStringLiteral("Open Config File Type Error")},
        {"empty path", QString(), QStringLiteral("Open Config File Path Error")},
        {"a value the map refuses", outside, outsideBox},
    };
    // Kept from before the refused downloads; the comparison after them shows that not one byte of
    // the board's memory changed.
    const QByteArray memory = sim->configMemory();
    sim->clearRequests();
    for (const auto &row : refused) {
        dialogs.boxes.clear();
        QVERIFY2(call(QStringLiteral("downloadConfig"), {row.path}) == QLatin1String("0"), row.name);
        QCOMPARE(takeBoxTexts(), row.box.isEmpty() ? QStringList() : QStringList{row.box});
    }
    // Hostile and oversized files are refused as any unreadable one; while
    // connected, a file read but unusable has no values for this board.
    for (const HostileFile &file : HostileFiles::write(dir.path())) {
        // Keeps only the refused configuration files; the other kinds in the set do not belong to
        // downloadConfig.
        if (!file.refused || (file.kind != HostileFile::ConfigXml && file.kind != HostileFile::ConfigJson))
            continue;
        dialogs.boxes.clear();
        QVERIFY2(call(QStringLiteral("downloadConfig"), {file.path}) == QLatin1String("0"), file.name);
        QCOMPARE(takeBoxTexts(), QStringList{file.loadRefused ? QStringLiteral("Open Config File Error")
                                                               : QStringLiteral("Open Config File Type Error")});
    }
    dialogs.boxes.clear();
    // Waits for further polls, so a write that was merely delayed would be noticed as well.
    QVERIFY(noWriteOf(BoardProtocol::CmdWriteRam));
    QCOMPARE(sim->configMemory(), memory);

    for (const char *name : {"values.xml", "values.json"}) {
        const QString path = dir.filePath(QLatin1String(name));
        QCOMPARE(QLatin1String(name).endsWith(QLatin1String("xml")) ? ConfigMap::saveXml(path, quint8(boardType), list)
                                                                    : ConfigMap::saveJson(path, quint8(boardType), list),
                 0);
        // Filled with 0xff before each format. Otherwise the JSON round would find the bytes the
        // XML round had written and pass without writing any.
        sim->setConfigMemory(QByteArray(sim->configMemory().size(), '\xff'));
        sim->clearRequests();
        // The save count runs on through the whole test run, so only the difference of one tells
        // anything.
        const int saves = sim->model().saveCount;
        QSignalSpy reports(window->engine(), &CommThread::setConfigResetInfo);
        QVERIFY2(call(QStringLiteral("downloadConfig"), {path}) == QLatin1String("1"), name);
        QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::ConfigResetInfo>(reports).contains(CommThread::ConfigDownloadDone),
                                  name, 20000);
        // Only the range the image covers is compared, and as hex, so that a difference can be
        // read in the test output.
        QCOMPARE(sim->configMemory().mid(start, image.size()).toHex(), image.toHex());
        // Then the board is told to keep it.
        QTRY_COMPARE_WITH_TIMEOUT(sim->model().saveCount, saves + 1, 10000);
        const QList<QByteArray> asked = sim->requests();
        // -1 stands for not found. The loop keeps the last position of each command, so the check
        // after it fails if any write came after the save.
        int lastWrite = -1, save = -1;
        for (int i = 0; i < asked.size(); ++i) {
            if (quint8(asked.at(i).at(0)) == BoardProtocol::CmdWriteRam)
                lastWrite = i;
            if (quint8(asked.at(i).at(0)) == BoardProtocol::CmdSaveCalibration)
                save = i;
        }
        QVERIFY(lastWrite >= 0 && save > lastWrite);
        // The empty write that ends the transfer goes to start + length.
        QCOMPARE(asked.at(lastWrite), CommonDeal::writeRamPayload(quint32(start + image.size()), QByteArray()));
    }
    QCOMPARE(takeBoxTexts(), QStringList());
}

// Cells of the workbook's sheet, read back by openpyxl: the number of sample
// rows, then I8 to I11.
static QStringList readWorkbook(const QString &path)
{
    // The first twelve rows are not samples, so a sheet of 14 rows holds two and one of 12 holds
    // none. Column 9 is I.
    const char *script =
        "import openpyxl, sys\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(ws.max_row - 12)\n"
        "for r in range(8, 12): print(ws.cell(row=r, column=9).value)\n";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // On failure the script's error output becomes the only entry, so the comparison fails and
    // shows the reason.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
}

// The log page's erase and factory reset run at level 1 too, where the page
// hides their buttons.
void TstVoltaroDbus::logActions()
{
    const auto close = qScopeGuard([this] { closeLink(); });
    dialogs.boxes.clear();
    QVERIFY(openAndConnect());
    // Set explicitly, as the window is shared; the next check then confirms that a user could not
    // press the button at this level.
    emit window->setOperationLevel(1);
    QVERIFY(window->form()->factory_reset_button->isHidden() || !window->form()->factory_reset_button->isEnabled());
    sim->clearRequests();
    QCOMPARE(call(QStringLiteral("erasureLog")), QStringLiteral("1"));
    // Looks for command 0x73 with a length of 2 and the data a5 5a. The record is fetched anew on
    // each call, since the wait below repeats it until the request has arrived.
    const auto eraseSent = [this] {
        const QList<QByteArray> asked = sim->requests();
        return std::any_of(asked.cbegin(), asked.cend(),
                           [](const QByteArray &p) { return p.startsWith(QByteArray::fromHex("730002a55a")); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(eraseSent(), 10000);
    // Taken before the call, so that the test holds whatever resets the shared board has already
    // counted.
    const int resets = sim->model().factoryResetCount;
    QCOMPARE(call(QStringLiteral("factoryReset")), QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(sim->model().factoryResetCount == resets + 1, 10000);
    QCOMPARE(takeBoxTexts(), QStringList());
}

void TstVoltaroDbus::recordWorkbook()
{
    ChartsData *store = window->charts();
    {
        // The link is closed at the end of this inner block, before the samples are counted, so
        // none can be added between the count and the export.
        const auto close = qScopeGuard([this] { closeLink(); });
        QVERIFY(openAndConnect());
        QTRY_VERIFY_WITH_TIMEOUT(store->sampleCount() >= 2, 15000);
    }
    const qint64 samples = store->sampleCount();
    // The name expected in all four cells from I8 to I11.
    const QString tester = QStringLiteral("Tester");
    const QString path = dir.filePath(QStringLiteral("record.xlsx"));
    QCOMPARE(call(QStringLiteral("saveBmsData"), {path}), QStringLiteral("1"));
    QCOMPARE(readWorkbook(path), (QStringList{QString::number(samples), tester, tester, tester, tester}));

    // Not written: nothing left behind.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(call(QStringLiteral("saveBmsData"), {dir.filePath(QStringLiteral("plain/record.xlsx"))}), QStringLiteral("0"));
    QCOMPARE(call(QStringLiteral("saveBmsData"), {QString()}), QStringLiteral("0"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);

    QCOMPARE(call(QStringLiteral("deleteBmsData")), QStringLiteral("1"));
    QCOMPARE(store->sampleCount(), qint64(0));
    const QString empty = dir.filePath(QStringLiteral("empty.xlsx"));
    // Exporting with no samples still succeeds and writes the rows above the samples, so the row
    // count minus 12 is 0.
    QCOMPARE(call(QStringLiteral("saveBmsData"), {empty}), QStringLiteral("1"));
    QCOMPARE(readWorkbook(empty).value(0), QStringLiteral("0"));
}

void TstVoltaroDbus::handlerBoxDelaysReply_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<int>("command");
    // These arguments get past the checks that make an action answer 0: eight values for eight
    // cells, for example. They are turned down later, by the handler, which shows a box; that is
    // why the reply is still 1.
    QTest::newRow("cell value out of range") << "voltageCal" << QVariantList{repeated(QStringLiteral("1000"), cellCount)}
                                             << int(BoardProtocol::CmdCellVoltage);
    QTest::newRow("17-character prefix") << "setSerial"
                                         << QVariantList{QStringLiteral("ABCDEFGHIJKLMNOPQ"), uint(1506200001u)}
                                         << int(BoardProtocol::CmdSerialNumber);
    QTest::newRow("current out of range") << "currentCal" << QVariantList{5} << int(BoardProtocol::CmdCurrent);
}

void TstVoltaroDbus::handlerBoxDelaysReply()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, args);
    QFETCH(int, command);
    const auto close = qScopeGuard([this] { closeLink(); });
    QVERIFY(openAndConnect());
    sim->clearRequests();

    // Built by hand because call() would block until the reply, and this test has to look at
    // things while the reply is outstanding.
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(Voltaro_Dbus::serviceName), QStringLiteral("/"),
                                                    QStringLiteral("local.Voltaro_Dbus"), method);
    m.setArguments(args);
    // The limit is longer than the waits below, so a call that hangs fails in the test and not as
    // a bus timeout.
    QDBusPendingCall pending = client.asyncCall(m, 60000);
    // While the box is up: the reply waits, other calls are answered and the
    // values follow the board.
    QString boxText, ping;
    // Both stay false if no box is ever shown, and then the checks at the end fail.
    bool waited = false, moved = false;
    // Runs while the box is up and refers to the local variables of this function, so it must not
    // be left installed when the function returns.
    dialogs.whileBoxShown = [&](const QString &text) {
        boxText = text;
        ping = call(QStringLiteral("ping"), {QString()});
        const QString frames = call(QStringLiteral("getReceiveFrameCount"), {QString()});
        // The frame count grows only if polling goes on, so a changed count shows that the box
        // does not hold up the link.
        moved = QTest::qWaitFor(
            [&] { return call(QStringLiteral("getReceiveFrameCount"), {QString()}) != frames; }, 10000);
        // Taken last, after the other calls have been answered, so the reply was held back all
        // that time.
        waited = !pending.isFinished();
    };
    // Declared after the variables the hook uses and after the closing guard, so it runs before
    // either of them goes.
    const auto forget = qScopeGuard([this] { dialogs.whileBoxShown = nullptr; });
    // The wait runs the event loop in which the window receives the call, shows its box and
    // finally replies.
    QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 40000);
    QVERIFY2(boxText.contains(QLatin1String("Input")), qPrintable(boxText));
    QVERIFY2(ping.toLongLong() > 0, qPrintable(ping));
    QVERIFY(moved);
    QVERIFY(waited);
    // 1 means that the action was taken up, not that the value was accepted; the next line checks
    // that nothing was written. A failed call has no such argument and would give 0.
    QCOMPARE(pending.reply().arguments().value(0).value<uchar>(), uchar(1));
    QVERIFY(noWriteOf(quint8(command)));
}

QTEST_MAIN(TstVoltaroDbus)
#include "tst_voltarodbus.moc"
