/*
 * Links an engine to a simulated CAN board by one of two routes and waits for what happens there.
 * The constructor prepares the route before the engine runs: settings and a bus for ECanPortKind,
 * otherwise a factory giving out the simulated adapter. openPort() starts the engine thread and
 * watches the reports gathered in `portInfo`, and open() adds the connect. The destructor ends the
 * engine first, while its bus or adapter is still there.
 */
#include "canlinkfixture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

CanLinkFixture::CanLinkFixture(PortKind k, const BoardSimOptions &options)
    : kind(k),
      board(options)
{
    if (kind == ECanPortKind) {
        setChannel0(QStringLiteral("virtualcan"), virtualInterface());
        bus.start(QStringLiteral("virtualcan"), virtualInterface());
    } else {
        usb = std::make_shared<UsbAdapterSim>(board);
        // The factory holds its own reference to the adapter and gives out the same one on each
        // call.
        std::shared_ptr<UsbAdapterSim> sim = usb;
        AdapterUsb::setFactory([sim] { return sim; });
    }
}

CanLinkFixture::~CanLinkFixture()
{
    close();
    bus.stop();
    AdapterUsb::setFactory(nullptr);
}

QString CanLinkFixture::virtualInterface()
{
    // The port lies between 20000 and 39999: process 45123 gets 20000 + 5123 = 25123.
    const quint16 port = quint16(20000 + QCoreApplication::applicationPid() % 20000);
    return QStringLiteral("tcp://127.0.0.1:%1/can0").arg(port);
}

void CanLinkFixture::setChannel0(const QString &plugin, const QString &interfaceName)
{
    QSettings s(qEnvironmentVariable("VOLTARO_SETTINGS", QStringLiteral("voltaro.ini")), QSettings::IniFormat);
    s.setValue(QStringLiteral("can/channel0Plugin"), plugin);
    s.setValue(QStringLiteral("can/channel0Interface"), interfaceName);
    s.sync();
}

// Searches all the reports held in `portInfo`, not just the latest.
bool CanLinkFixture::seen(CommThread::PortInfo info) const
{
    for (const auto &args : portInfo)
        if (args.at(0).value<CommThread::PortInfo>() == info)
            return true;
    return false;
}

bool CanLinkFixture::openPort(const QString &rate)
{
    if (kind == ECanPortKind) {
        engine.getGC_CanNameBaudSignal(QStringLiteral("GC_CAN1"), rate);
        engine.getPortHandle(CommThread::OpenCanPort);
    } else {
        engine.getKQ_CanNameBaudSignal(rate);
        engine.getPortHandle(CommThread::OpenPort);
    }
    engine.start();
    // Waiting for either report lets an error end the wait at once, not after the full 10 seconds.
    const bool answered =
        QTest::qWaitFor([this] { return seen(CommThread::PortOpened) || seen(CommThread::PortOpenError); }, 10000);
    return answered && seen(CommThread::PortOpened);
}

bool CanLinkFixture::open(const QString &rate)
{
    if (!openPort(rate))
        return false;
    // Counted before the connect is asked for, so that earlier requests cannot end the wait.
    const int before = board.requests().size();
    engine.getPortHandle(CommThread::ConnectBms);
    return QTest::qWaitFor([this, before] { return board.requests().size() > before; }, 5000);
}

void CanLinkFixture::close()
{
    if (!engine.isRunning())
        return;
    engine.getPortHandle(CommThread::CloseCanPort);
    engine.wait(10000);
    QCoreApplication::processEvents();
}

QList<quint8> CanLinkFixture::commands() const
{
    QList<quint8> out;
    for (const QByteArray &p : board.requests())
        if (!p.isEmpty())
            out.append(quint8(p.at(0)));
    return out;
}

QByteArray CanLinkFixture::trace() const
{
    QByteArray out = "\nrequests:";
    for (const QByteArray &p : board.requests())
        out += ' ' + p.toHex();
    out += "\nlog:\n" + log.lines.mid(qMax(0, log.lines.size() - 40)).join(QLatin1Char('\n')).toUtf8();
    return out;
}
