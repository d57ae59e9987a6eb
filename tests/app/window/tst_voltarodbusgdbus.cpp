/*
 * Starts the program as a separate process on the session bus, with a simulated board beside it,
 * and checks its D-Bus interface by running the gdbus tool and comparing the text it prints. One
 * program instance and one board serve all the tests: initTestCase creates them, the test slots
 * run in the order they are declared, and cleanupTestCase ends them. The tests compare the
 * introspected methods with a fixed list, start a second copy while the first holds the name, and
 * then open the board's port and read its cell voltages.
 */
#include <QtTest>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "voltaro_dbus.h"
#include "listedboard.h"

#include <memory>

// The built program on the session bus, seen and driven from gdbus as a test
// station would.
class TstVoltaroDbusGdbus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void introspection();
    void secondCopyReportsAndFirstAnswers();
    void driveFromGdbus();

private:
    // Starts the program; null when it did not take the bus name.
    QProcess *startProgram();
    // gdbus's output for one method of the program's object.
    QString gdbusCall(const QString &method, const QStringList &args = {});

    // Declared before sim, so it is destroyed after it. It is the working directory of both
    // program copies and holds the settings path they are given.
    QTemporaryDir dir;
    std::unique_ptr<BoardSim> sim;
    // Owned through its QObject parent; stays null unless startProgram succeeds, which is why
    // cleanup tests it.
    QProcess *program = nullptr;
};

static const QString service = QString::fromLatin1(Voltaro_Dbus::serviceName);

void TstVoltaroDbusGdbus::initTestCase()
{
    QVERIFY(dir.isValid());
    sim = startListedBoard(dir);
    QVERIFY(sim);
    program = startProgram();
    QVERIFY(program);
}

void TstVoltaroDbusGdbus::cleanupTestCase()
{
    // Cleanup also runs after a failed initTestCase, so either pointer may still be null here. The
    // program is waited for before the board stops.
    if (program) {
        program->kill();
        program->waitForFinished(5000);
    }
    if (sim)
        sim->stop();
}

QProcess *TstVoltaroDbusGdbus::startProgram()
{
    auto *p = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VOLTARO_SETTINGS"), dir.filePath(QStringLiteral("voltaro.ini")));
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(dir.path());
    p->start(QStringLiteral(VOLTARO_PROGRAM), QStringList());
    if (!p->waitForStarted(10000))
        return nullptr;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // The wait handles events, so the process state stays current. It ends early if the program
    // exits, and the process id must match because another process could already own the name.
    const bool registered = QTest::qWaitFor([&] {
        return p->state() != QProcess::Running
               || (bus->isServiceRegistered(service) && bus->servicePid(service).value() == uint(p->processId()));
    }, 60000);
    // An exit also ends the wait successfully, so the state is tested again.
    return registered && p->state() == QProcess::Running ? p : nullptr;
}

QString TstVoltaroDbusGdbus::gdbusCall(const QString &method, const QStringList &args)
{
    QProcess gdbus;
    // Arguments follow the method name: ping with x runs "gdbus call --session --dest <service>
    // --object-path / --method local.Voltaro_Dbus.ping x".
    gdbus.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                     QStringLiteral("--dest"), service,
                                                     QStringLiteral("--object-path"), QStringLiteral("/"),
                                                     QStringLiteral("--method"),
                                                     QStringLiteral("local.Voltaro_Dbus.") + method}
                                             + args);
    // Also false when gdbus could not be started, so callers then compare against this text and
    // fail.
    if (!gdbus.waitForFinished(20000))
        return QStringLiteral("gdbus did not finish");
    // Error output is included so that a failed call shows its reason in the comparison message.
    return QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
}

void TstVoltaroDbusGdbus::introspection()
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), {QStringLiteral("introspect"), QStringLiteral("--session"),
                                          QStringLiteral("--dest"), service, QStringLiteral("--object-path"),
                                          QStringLiteral("/"), QStringLiteral("--xml")});
    QVERIFY(gdbus.waitForFinished(20000));
    QXmlStreamReader xml(gdbus.readAllStandardOutput());
    // Each member of the interface as name(in)out, with the kind of member.
    QStringList members;
    // Collected between a member's start and end tags: ping with an in argument s and an out
    // argument t becomes "method ping(s)t".
    QString member, in, out;
    bool inInterface = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto name = xml.name();
        if (xml.isStartElement() && name == QLatin1String("interface"))
            inInterface = xml.attributes().value(QLatin1String("name")) == QLatin1String("local.Voltaro_Dbus");
        // Skips members of any other interface the object reports.
        if (!inInterface)
            continue;
        if (xml.isStartElement() && (name == QLatin1String("method") || name == QLatin1String("signal")
                                     || name == QLatin1String("property"))) {
            member = name.toString() + QLatin1Char(' ') + xml.attributes().value(QLatin1String("name")).toString();
            in.clear();
            out.clear();
        } else if (xml.isStartElement() && name == QLatin1String("arg")) {
            // An argument without a direction counts as in, so a signal's arguments would land
            // inside the parentheses.
            const auto a = xml.attributes();
            (a.value(QLatin1String("direction")) == QLatin1String("out") ? out : in) +=
                a.value(QLatin1String("type")).toString();
        } else if (xml.isEndElement() && (name == QLatin1String("method") || name == QLatin1String("signal")
                                          || name == QLatin1String("property"))) {
            members << member + QLatin1Char('(') + in + QLatin1Char(')') + out;
        } else if (xml.isEndElement() && name == QLatin1String("interface")) {
            inInterface = false;
        }
    }
    // The loop also stops on malformed XML, and only this check tells that from a complete
    // document.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // D-Bus type codes, for example y for a byte, q for uint16 and aq for an array of uint16. Only
    // methods are listed, so a signal or property on the interface fails the test, as does a
    // missing, extra or retyped method.
    const char *const expected[] = {
        "ping(s)t", "getTotalVoltage(s)u", "getCurrent(s)i", "getBatteryState(s)t", "getCapacityPercent(s)y",
        "getCapacitySurplus(s)u", "getCapacityFull(s)u", "getCapacityDesign(s)u", "getTemperatureHigh(s)d",
        "getTemperatureLow(s)d", "getTemperatureMos(s)d", "getShellToBatteryGndRes(s)i",
        "getShellToBatteryVccRes(s)i", "getBatteryCyclesCount(s)q", "getBatteryMaxUnChangeTime(s)q",
        "getCellNum(s)y", "getCellVoltage(s)aq", "getTime(s)t", "getEqualization(s)t", "getHardwareVersion(s)q",
        "getSoftwareVersion(s)q", "getMemoryMapVersion(s)q", "getPrefix(s)s", "getSerialNumber(s)u",
        "getTemperatureNumber(s)y", "getTemperatures(s)av", "getReceiveFrameCount(s)u",
        "connectBms()y", "disconnectBms()y", "openPort(ss)y", "closePort()y", "sleep()y", "downloadConfig(s)y", "erasureLog()y", "reboot()y", "factoryReset()y", "saveBmsData(s)y", "deleteBmsData()y",
        "voltageCal(s)y", "currentOffset()y", "currentCal(i)y", "saveConfig()y", "timeCal()y", "setSerial(su)y",
        "setTotalVoltage(u)", "setCurrent(i)", "setBatteryState(t)", "setCapacityPercent(y)",
        "setCapacitySurplus(u)", "setCapacityFull(u)", "setCapacityDesign(u)", "setShellToBatteryGndRes(i)",
        "setShellToBatteryVccRes(i)", "setBatteryCyclesCount(q)", "setBatteryMaxUnChangeTime(q)",
        "setCellNum(y)", "setCellVoltage(aq)", "setTime(t)", "setEqualization(t)", "setVersion(qqy)",
        "setSerialNumber(su)", "setTemperatureNumber(y)", "setReceiveFrameCount(t)",
    };
    QStringList want;
    for (const char *m : expected)
        want << QStringLiteral("method ") + QLatin1String(m);
    // Both lists are sorted so that the order of introspection does not matter.
    want.sort();
    members.sort();
    QCOMPARE(members, want);
}

void TstVoltaroDbusGdbus::secondCopyReportsAndFirstAnswers()
{
    // Gets the same settings path and directory as the first copy, which still owns the bus name.
    // If a check returns early, the QProcess destructor kills this one.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VOLTARO_SETTINGS"), dir.filePath(QStringLiteral("voltaro.ini")));
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(dir.path());
    second.start(QStringLiteral(VOLTARO_PROGRAM), QStringList());
    QVERIFY(second.waitForStarted(10000));
    QByteArray err;
    // Up to the end of the line that names the service.
    const auto lineRead = [&] {
        // Each read drains the buffer, so the pieces are gathered in err across retries; a line
        // may arrive in parts.
        err += second.readAllStandardError();
        const int at = err.indexOf(service.toLatin1());
        return at >= 0 && err.indexOf('\n', at) >= 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lineRead(), 20000);
    QList<QByteArray> lines;
    for (const QByteArray &line : err.split('\n')) {
        if (line.contains(service.toLatin1()))
            lines << line;
    }
    // The service may be named on one line only, so a repeated report fails too.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.at(0).contains("another copy"), lines.at(0).constData());
    QCOMPARE(second.state(), QProcess::Running); // runs on without the bus
    second.kill();
    second.waitForFinished(5000);

    // Taken before the call, so the milliseconds ping returns cannot be smaller. A reply looks
    // like "(uint64 1700000000000,)", and the pattern captures the digits.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString reply = gdbusCall(QStringLiteral("ping"), {QStringLiteral("x")});
    QRegularExpression pattern(QStringLiteral("^\\(uint64 (\\d+),\\)$"));
    const auto match = pattern.match(reply);
    QVERIFY2(match.hasMatch(), qPrintable(reply));
    QVERIFY(match.captured(1).toLongLong() >= before);
}

void TstVoltaroDbusGdbus::driveFromGdbus()
{
    // gdbus prints doubles with 17 significant digits, so 0.1 appears in this form.
    QCOMPARE(gdbusCall(QStringLiteral("getTemperatureHigh"), {QStringLiteral("")}), QStringLiteral("(0.10000000000000001,)"));
    // openPort takes two strings, so the speed is passed as text too.
    QCOMPARE(gdbusCall(QStringLiteral("openPort"), {sim->portName(), QStringLiteral("115200")}),
             QStringLiteral("(byte 0x01,)"));
    // Right after opening, the serial link's first write shows as a connected
    // board for a moment; a 0 changes nothing, so a station asks again.
    bool connecting = false;
    // The macro may evaluate its condition again after it has held. The flag keeps a successful
    // connectBms from being sent twice, while any other reply leads to another call.
    QTRY_VERIFY_WITH_TIMEOUT(connecting || (connecting = gdbusCall(QStringLiteral("connectBms")) == QLatin1String("(byte 0x01,)")),
                             10000);
    // Readings arrive some time after connecting, hence the polling. The printed array carries its
    // type on the first element only.
    QTRY_COMPARE_WITH_TIMEOUT(gdbusCall(QStringLiteral("getCellVoltage"), {QStringLiteral("")}),
                              QStringLiteral("([uint16 3300, 3300, 3300, 3300],)"), 15000);
    // Confirms that the simulated board really received requests.
    QVERIFY(!sim->requests().isEmpty());
    QCOMPARE(gdbusCall(QStringLiteral("disconnectBms")), QStringLiteral("(byte 0x01,)"));
    QCOMPARE(gdbusCall(QStringLiteral("closePort")), QStringLiteral("(byte 0x01,)"));
}

// Supplies main with the application object that the event-driven waits rely on. The moc include
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstVoltaroDbusGdbus)
#include "tst_voltarodbusgdbus.moc"
