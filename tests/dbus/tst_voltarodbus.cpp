/*
 * Calls the application's bus object from a second connection in the same process, while a real
 * window and its engine talk to a simulated board. The tests share one window and one cache and
 * depend on their order: start values are read first, setters then overwrite some of them, a board
 * connection must replace those, and the port actions come last. Replies are reduced to text by
 * call(), so expected values can sit in plain string tables. Both tests that open the port close
 * it again through a scope guard.
 */
#include <QtTest>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include "app/bms_linguist.h"
#include "app/bms_window.h"
#include "app/voltaro_dbus.h"
#include "common/spyvalues.h"
#include "tools/boardsim/boardsim.h"

#include <memory>

// The remote-control object of a real window, called from a second bus
// connection while the window runs against the simulated board.
class TstVoltaroDbus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startValues();
    void setSlotsFillTheCache();
    // Runs while the cache still holds the values set over the bus, none of
    // which is the board's.
    void valuesFollowBoardAndStay();
    void portAndBoardActions_data();
    void portAndBoardActions();

private:
    // Calls a method of the window's object over the bus; the reply's first
    // argument as text (lists as "[a,b]"), or "error: ..." when the call failed.
    QString call(const QString &method, const QVariantList &args = {});
    // Asks until the button offers connecting: right after opening, the serial
    // link's first write shows as a connected board for a moment.
    bool connectOverBus();
    // Differences between the cached values and the board's model, empty when none.
    QString differencesFromBoard();

    // Members are destroyed in reverse order: the window goes before the board it talks to, and
    // the temporary directory is removed last.
    QTemporaryDir dir;
    std::unique_ptr<BoardSim> sim;
    std::unique_ptr<BMS_Window> window;
    // Borrowed from the window, which must outlive each use of it.
    Ui_MainWindow *ui = nullptr;
    // QDBusConnection has no default constructor, so this starts as an unconnected placeholder
    // that initTestCase() replaces.
    QDBusConnection client{QString()};
};

static const int cellCount = 8;

void TstVoltaroDbus::initTestCase()
{
    // The working directory and the environment variable are set before the window is built, so
    // that it starts with this directory's settings file and not the user's.
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // QtDBus cannot marshal a QList<quint16> argument until the type is registered; setCellVoltage
    // is later called with one.
    qDBusRegisterMetaType<QList<quint16>>();

    BoardSimOptions o;
    // With drift on, the model could change between the snapshot and the getter calls that are
    // compared with it.
    o.drift = false;
    o.cellCount = cellCount;
    sim = std::make_unique<BoardSim>(o);
    QVERIFY(sim->start());
    {
        // The inner block ends the life of the QSettings object, which writes the file out before
        // the window is constructed. The port has to be listed by hand because the system does not
        // list pseudo-terminals.
        QSettings s(dir.filePath(QStringLiteral("voltaro.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("ports/extra"), QStringList{sim->portName()});
    }
    window = std::make_unique<BMS_Window>();
    ui = window->form();

    // A separately named connection has its own bus address, so the calls go through the bus as
    // another program's would.
    client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test client"));
    QVERIFY(client.isConnected());
    QVERIFY(client.interface()->isServiceRegistered(QString::fromLatin1(Voltaro_Dbus::serviceName)));
}

// Qt Test runs this even when initTestCase() failed part way, so either pointer may still be null.
void TstVoltaroDbus::cleanupTestCase()
{
    // The engine outlives the window by design; stop its thread first.
    if (window) {
        window->engine()->getPortHandle(CommThread::ClosePort);
        window->engine()->wait(5000);
    }
    if (sim)
        sim->stop();
}

// Turns a reply value into comparable text, calling itself for list elements and for values
// wrapped in a QDBusVariant. An array holding 3500 and 3501 becomes "[3500,3501]", and an empty
// one "[]".
static QString text(const QVariant &value)
{
    // Arrays without a ready-made Qt type arrive as a QDBusArgument that still has to be
    // demarshalled. The signature "aq" is an array of unsigned 16-bit numbers; anything else is
    // read as an array of variants.
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        QStringList items;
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
    // QString::number keeps six significant digits, so a float widened to double, such as 0.1
    // turned into 0.10000000149, still reads "0.1". The helper celsius() formats the same way,
    // which lets the two be compared as strings.
    if (value.userType() == QMetaType::Double)
        return QString::number(value.toDouble());
    // Bytes are written as decimal digits explicitly, so a memory map version of 9 reads "9" and
    // not as a character code.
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
    // Any outcome but a proper reply, a timeout included, gets the "error: " prefix. Such text
    // matches no expected value, so callers that compare results need no separate error check.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return QStringLiteral("error: ") + reply.errorMessage();
    // A method that returns nothing yields an empty string, which the setter tests take as
    // success.
    return reply.arguments().isEmpty() ? QString() : text(reply.arguments().at(0));
}

void TstVoltaroDbus::startValues()
{
    // These values hold only while nothing has written the cache, so this test must stay ahead of
    // the others. Not all of them are zero: the high temperature starts at 0.1 and both
    // resistances at -1.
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
    // The getters take a string argument; the text passed, "any" here and an empty string
    // elsewhere, is not expected to affect the result.
    for (const auto &row : rows)
        QVERIFY2(call(QLatin1String(row.method), {QStringLiteral("any")}) == QLatin1String(row.value), row.method);

    // The reply must lie between two readings of the clock taken around the call. An error text
    // would convert to 0 and fail the lower bound.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = call(QStringLiteral("ping"), {QStringLiteral("whatever")}).toLongLong();
    QVERIFY(now >= before && now <= QDateTime::currentMSecsSinceEpoch());
}

void TstVoltaroDbus::setSlotsFillTheCache()
{
    // The arguments probe the edges of the types. 4294967297 is 2^32 + 1 and comes back as 1, so
    // only the low 32 bits are kept. The equalization mask has bits 63 and 0 set and must come
    // back as 9223372036854775809, not as a negative number.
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
        QVERIFY2(reply.isEmpty(), qPrintable(reply));
        QVERIFY2(call(QLatin1String(row.getter), {QString()}) == QLatin1String(row.value), row.getter);
    }
    // Setters with several arguments fill several cached values, and the table reads back just one
    // for each. The second version argument, 0x0C0D, is 12 * 256 + 13 = 3085.
    QCOMPARE(call(QStringLiteral("getSoftwareVersion"), {QString()}), QStringLiteral("3085"));
    QCOMPARE(call(QStringLiteral("getSerialNumber"), {QString()}), QStringLiteral("77"));
    // Single-precision slots are not on the bus.
    QVERIFY(call(QStringLiteral("setTemperatureHigh"), {2.5}).startsWith(QLatin1String("error: ")));
}

void TstVoltaroDbus::portAndBoardActions_data()
{
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("openText");
    QTest::addColumn<QString>("closeText");
    QTest::addColumn<QString>("connectText");
    QTest::addColumn<QString>("disconnectText");
    QTest::newRow("English") << false << "Open" << "Close" << "ConnectBMS" << "Disconnect";
    QTest::newRow("Chinese") << true << "打开端口" << "关闭端口" << "连接BMS" << "断开BMS";
}

// Takes the port and the board link through a whole cycle over the bus, once for each language. A
// call answers "1" when it started its action and "0" when the action did not apply; the button
// texts show which state the window is in.
void TstVoltaroDbus::portAndBoardActions()
{
    QFETCH(bool, chinese);
    QFETCH(QString, openText);
    QFETCH(QString, closeText);
    QFETCH(QString, connectText);
    QFETCH(QString, disconnectText);
    // The button toggles the language, so it is clicked only when the current one differs from the
    // row's. The row then works whatever language the window had before.
    if ((BMS_Linguist::instance()->language() == BMS_Linguist::Chinese) != chinese)
        QTest::mouseClick(ui->change_language_button, Qt::LeftButton);
    QTRY_COMPARE(ui->open_off_com_button->text(), openText);
    QTRY_COMPARE(ui->connent_bms_button->text(), connectText);

    CommThread *engine = window->engine();
    // A failed check returns from the function at once; the guard still closes the port, so the
    // next row starts from a stopped engine.
    const auto stop = qScopeGuard([engine] {
        engine->getPortHandle(CommThread::ClosePort);
        engine->wait(5000);
    });
    // Records the commands the window sends out, which tells a refused call from one that was
    // carried out.
    QSignalSpy handles(window.get(), &BMS_Window::setPortHandle);
    QSignalSpy reports(engine, &CommThread::setPortInfo);
    const QString port = sim->portName();

    // Actions that do not apply command nothing.
    QCOMPARE(call(QStringLiteral("closePort")), QStringLiteral("0"));
    QCOMPARE(call(QStringLiteral("disconnectBms")), QStringLiteral("0"));
    QCOMPARE(call(QStringLiteral("openPort"), {QStringLiteral("/dev/no-such-port"), QStringLiteral("115200")}),
             QStringLiteral("0"));
    // The port is a real one here, so it is the rate that makes the call return "0"; the port is
    // selected all the same.
    QCOMPARE(call(QStringLiteral("openPort"), {port, QStringLiteral("12345")}), QStringLiteral("0"));
    QCOMPARE(ui->com_select->currentText(), port);
    QVERIFY(handles.isEmpty());
    QVERIFY(!engine->isRunning());

    QCOMPARE(call(QStringLiteral("openPort"), {port, QStringLiteral("115200")}), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(ui->open_off_com_button->text(), closeText, 5000);
    QCOMPARE(handles.size(), 1);
    QCOMPARE(handles.at(0).at(0).value<CommThread::PortHandle>(), CommThread::OpenPort);
    // Already open: port and rate are still selected, nothing is opened.
    QCOMPARE(call(QStringLiteral("openPort"), {port, QStringLiteral("57600")}), QStringLiteral("0"));
    QCOMPARE(ui->com_select->currentText(), port);
    QCOMPARE(ui->baud_select->currentText(), QStringLiteral("57600"));

    QVERIFY(connectOverBus());
    QTRY_COMPARE_WITH_TIMEOUT(ui->connent_bms_button->text(), disconnectText, 10000);
    QCOMPARE(call(QStringLiteral("connectBms")), QStringLiteral("0"));
    // Exactly two commands so far: the refused openPort and connectBms calls in between added
    // none.
    QCOMPARE(values<CommThread::PortHandle>(handles),
             (QList<CommThread::PortHandle>{CommThread::OpenPort, CommThread::ConnectBms}));

    // A silent board: the link error still offers disconnecting.
    BoardSimFaults silent;
    silent.silent = true;
    sim->setFaults(silent);
    // Cleared after the fault is set, so that only a link error reported from here on can satisfy
    // the wait.
    reports.clear();
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::PortInfo>(reports).contains(CommThread::LinkError), 10000);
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
    // Closing the port ends the engine's thread; the wait fails if it is still running after five
    // seconds.
    QVERIFY(engine->wait(5000));
    QCOMPARE(ui->connent_bms_button->text(), connectText);
}

bool TstVoltaroDbus::connectOverBus()
{
    QElapsedTimer t;
    t.start();
    // An error reply is not "1" either, so it is retried until the ten seconds are over. The short
    // wait between tries keeps the event loop running, which lets the window take in the engine's
    // reports.
    while (t.elapsed() < 10000) {
        if (call(QStringLiteral("connectBms")) == QLatin1String("1"))
            return true;
        QTest::qWait(20);
    }
    return false;
}

static QString celsius(quint16 tenthsKelvin)
{
    return QString::number(double(float(tenthsKelvin * 0.1 - 273.15)));
}

// Takes one snapshot of the model and asks for each value over the bus, collecting all mismatches
// so that a failure names every one. The received frame count is left out, as it is no property of
// the board.
QString TstVoltaroDbus::differencesFromBoard()
{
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
    for (const auto &row : rows) {
        const QString got = call(QLatin1String(row.method), {QString()});
        if (got != row.value)
            out << QStringLiteral("%1: %2, board %3").arg(QLatin1String(row.method), got, row.value);
    }
    // The board's clock runs on; a few seconds cover the poll cycle.
    const qint64 time = call(QStringLiteral("getTime"), {QString()}).toLongLong();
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
    // The port is opened in the engine's thread, so the connect button becomes usable some time
    // after openPort has answered.
    QTRY_VERIFY_WITH_TIMEOUT(ui->connent_bms_button->isEnabled(), 5000);
    QVERIFY(connectOverBus());
    // Guards against a match that proves nothing. The function compares 24 table rows and the
    // clock, joined by semicolons, so more than 20 separators mean that at least 22 of the 25
    // values still differ from the board's.
    QVERIFY(differencesFromBoard().count(QLatin1Char(';')) > 20);
    // Each retry repeats the whole comparison over the bus until one pass finds no difference.
    QTRY_COMPARE_WITH_TIMEOUT(differencesFromBoard(), QString(), 15000);

    QCOMPARE(call(QStringLiteral("disconnectBms")), QStringLiteral("1"));
    // Once the link is down the frame count stops moving, so the cached number and the window's
    // label can be compared.
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isBmsConnected(), 10000);
    QTRY_COMPARE(call(QStringLiteral("getReceiveFrameCount"), {QString()}), ui->read_package_count->text());
    QVERIFY2(ui->read_package_count->text().toInt() > 0, qPrintable(ui->read_package_count->text()));
    // Not cleared on disconnect.
    QCOMPARE(differencesFromBoard(), QString());
}

QTEST_MAIN(TstVoltaroDbus)
#include "tst_voltarodbus.moc"
