#include <QtTest>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QTemporaryDir>

#include "listedboard.h"
#include "voltaro_dbus.h"

#include <csignal>
#include <memory>

// The built program, polling the simulated board, ended by a termination
// signal: it ends as a closed window does, with every frame it wrote in its
// log file.
class TstTerminationSignals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void signalEndsLikeClosedWindow_data();
    void signalEndsLikeClosedWindow();

private:
    // Starts the program; false when it did not take the bus name.
    bool startProgram();
    QString call(const QString &method, const QVariantList &args = {});

    QTemporaryDir dir;
    std::unique_ptr<BoardSim> sim;
    std::unique_ptr<QProcess> program;
};

static const QString service = QString::fromLatin1(Voltaro_Dbus::serviceName);

void TstTerminationSignals::initTestCase()
{
    QVERIFY(dir.isValid());
    // A shell may start this test with the signals ignored (a background job
    // ignores SIGINT, nohup SIGHUP); the program keeps an inherited ignore.
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        std::signal(number, SIG_DFL);
    sim = startListedBoard(dir);
    QVERIFY(sim);
}

void TstTerminationSignals::cleanup()
{
    if (program && program->state() != QProcess::NotRunning) {
        program->kill();
        program->waitForFinished(5000);
    }
}

void TstTerminationSignals::cleanupTestCase()
{
    if (sim)
        sim->stop();
}

bool TstTerminationSignals::startProgram()
{
    program = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VOLTARO_SETTINGS"), dir.filePath(QStringLiteral("voltaro.ini")));
    program->setProcessEnvironment(env);
    program->setWorkingDirectory(dir.path());
    program->setStandardOutputFile(QProcess::nullDevice());
    program->setStandardErrorFile(QProcess::nullDevice());
    program->start(QStringLiteral(VOLTARO_PROGRAM), QStringList());
    if (!program->waitForStarted(10000))
        return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const bool registered = QTest::qWaitFor([&] {
        return program->state() != QProcess::Running
               || (bus->isServiceRegistered(service) && bus->servicePid(service).value() == uint(program->processId()));
    }, 60000);
    return registered && program->state() == QProcess::Running;
}

QString TstTerminationSignals::call(const QString &method, const QVariantList &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/"), QStringLiteral("local.Voltaro_Dbus"),
                                                    method);
    m.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(m, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QStringLiteral("error: ") + reply.errorMessage();
    const QVariant value = reply.arguments().at(0);
    return value.userType() == QMetaType::UChar ? QString::number(value.toUInt()) : value.toString();
}

void TstTerminationSignals::signalEndsLikeClosedWindow_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TstTerminationSignals::signalEndsLikeClosedWindow()
{
    QFETCH(int, signalNumber);
    const QString logPath = dir.filePath(QStringLiteral("log.txt"));
    QFile::remove(logPath);
    sim->clearRequests();
    QVERIFY(startProgram());

    QCOMPARE(call(QStringLiteral("openPort"), {sim->portName(), QStringLiteral("115200")}), QStringLiteral("1"));
    // Right after opening, the serial link's first write shows as a connected
    // board for a moment; a 0 changes nothing, so ask again.
    bool connecting = false;
    QTRY_VERIFY_WITH_TIMEOUT(connecting || (connecting = call(QStringLiteral("connectBms")) == QLatin1String("1")),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(call(QStringLiteral("getCellNum"), {QString()}), QStringLiteral("4"), 15000);
    // About three seconds of polling at wire speed; the log then always holds
    // lines not yet written.
    const int polled = sim->requests().size() + 900;
    QVERIFY(QTest::qWaitFor([&] { return sim->requests().size() >= polled; }, 60000));

    QCOMPARE(::kill(pid_t(program->processId()), signalNumber), 0);
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);

    QFile file(logPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    const int written = log.count("com write :");
    // Frames still on their way to the board arrive after the program's end.
    (void)QTest::qWaitFor([&] { return sim->requests().size() >= written; }, 5000);
    const int received = sim->requests().size();
    QVERIFY2(received >= polled && received <= written,
             qPrintable(QStringLiteral("the board received %1 requests, the log shows %2").arg(received).arg(written)));
    QVERIFY(log.endsWith("\r\n"));
}

QTEST_MAIN(TstTerminationSignals)
#include "tst_terminationsignals.moc"
