// Prints the board link's pace over CAN: poll requests per second and
// flash-write throughput over Qt's virtual CAN bus (the adapter layer, kind 1)
// and through a simulated own adapter (kind 2), each beside what the CAN wire
// itself would allow at 250 kbit/s and, for kind 1, beside what the receive
// loop's pause allows on top of the wire. On the virtual bus a listener
// beside the board times the frames of each multi-frame request, so that the
// bus's own delay between frames is read apart from the link's.

#include <QCanBus>
#include <QCanBusDevice>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include "adapterusb.h"
#include "boardprotocol.h"
#include "canbushost.h"
#include "canframeid.h"
#include "canmessage.h"
#include "canport.h"
#include "commthread.h"
#include "eventcounter.h"
#include "canboard.h"
#include "canbusboard.h"
#include "requesthandler.h"
#include "usbadaptersim.h"

#include <algorithm>
#include <ctime>
#include <tuple>
#include <vector>

using namespace BoardProtocol;

namespace {

constexpr double wireBitRate = 250000;
constexpr int pollSeconds = 5;
constexpr int imageSize = 16 * 1024;
constexpr int flashPacket = 128;

// Bits of one extended data frame with n data bytes: 67 + 8n (including the
// 3-bit intermission; 131 for 8 bytes) plus a stuffing estimate of one bit
// in five over the 54 + 8n bits that can be stuffed.
double frameBits(int n)
{
    return 67 + 8 * n + (54 + 8 * n) / 5.0;
}

double messageBits(const QList<CanFrame> &frames)
{
    double bits = 0;
    for (const CanFrame &f : frames)
        bits += frameBits(f.data.size());
    return bits;
}

// Wire time of one request and its replies, in bits.
double exchangeBits(RequestHandler &handler, const QByteArray &request)
{
    double bits = messageBits(CanMessage::request(request));
    for (const QByteArray &reply : handler.handle(request, 0))
        bits += messageBits(CanMessage::reply(reply));
    return bits;
}

// Seconds one exchange takes at best over the adapter layer: its wire time,
// but no less than the receive loop's pause, which starts when a reply is
// taken and runs while the next request and its reply cross the wire.
double pausedExchangeSeconds(double bits)
{
    return std::max(bits / wireBitRate, CanPort::pollMs / 1000.0);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A second device on the virtual bus beside the board: it sees each frame the
// board sees, when the board sees it, and times the frames of each
// multi-frame request from its first frame.
class BusListener
{
public:
    ~BusListener()
    {
        CanBusHost::instance().closeDevice(device);
    }

    bool start(const QString &interfaceName)
    {
        CanBusHost::instance().call([&] {
            device = QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), interfaceName);
            if (!device)
                return;
            QObject::connect(device, &QCanBusDevice::framesReceived, device, [this] { onFrames(); });
            device->connectDevice();
        });
        return device && waitConnected();
    }

    void reset()
    {
        QMutexLocker lock(&mutex);
        secondFrameMs.clear();
        lastFrameMs.clear();
    }

    // Median milliseconds from a request's first frame to its second, and to its last.
    std::pair<double, double> delays() const
    {
        QMutexLocker lock(&mutex);
        return {median(secondFrameMs), median(lastFrameMs)};
    }

private:
    bool waitConnected()
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            bool connected = false;
            CanBusHost::instance().call([&] { connected = device->state() == QCanBusDevice::ConnectedState; });
            if (connected)
                return true;
            if (t.elapsed() > 3000)
                return false;
            QThread::msleep(5);
        }
    }

    void onFrames()
    {
        const quint32 first = CanFrameId::toBoard(CanFunction::Request, CanSegment::First);
        const quint32 middle = CanFrameId::toBoard(CanFunction::Request, CanSegment::Middle);
        const quint32 last = CanFrameId::toBoard(CanFunction::Request, CanSegment::Last);
        const QVector<QCanBusFrame> frames = device->readAllFrames();
        QMutexLocker lock(&mutex);
        for (const QCanBusFrame &frame : frames) {
            const quint32 id = frame.frameId();
            if (id == first) {
                clock.start();
                framesSeen = 1;
            } else if ((id == middle || id == last) && framesSeen > 0) {
                const double ms = clock.nsecsElapsed() / 1e6;
                if (++framesSeen == 2)
                    secondFrameMs.push_back(ms);
                if (id == last) {
                    lastFrameMs.push_back(ms);
                    framesSeen = 0;
                }
            }
        }
    }

    QCanBusDevice *device = nullptr; // lives in the CanBusHost thread
    mutable QMutex mutex;             // guards what follows
    QElapsedTimer clock;
    int framesSeen = 0;
    std::vector<double> secondFrameMs;
    std::vector<double> lastFrameMs;
};

BoardSimOptions benchOptions()
{
    BoardSimOptions o;
    o.drift = false;
    return o;
}

// A real event loop, as the program runs one, so that the CPU figure is the
// program's and not a busy wait's.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(20);
    if (!done())
        loop.exec();
    return done();
}

struct Figures
{
    double pollsPerSecond = -1;
    double flashBytesPerSecond = -1;
    double cpuPerSecond = -1; // process CPU while connected and polling
    double batchesPerRequest = -1; // report batches the GUI thread took per poll request
    double secondFrameMs = -1; // bus delay within the flash-write requests, at the board's end
    double lastFrameMs = -1;
};

Figures measure(PortKind kind)
{
    Figures out;
    CanBoard board(benchOptions());
    CanBusBoard bus(board);
    std::shared_ptr<UsbAdapterSim> usb;
    BusListener listener;
    if (kind == ECanPortKind) {
        const QString iface = QStringLiteral("tcp://127.0.0.1:%1/can0")
                                  .arg(20000 + QCoreApplication::applicationPid() % 20000);
        QSettings s(qEnvironmentVariable("VOLTARO_SETTINGS"), QSettings::IniFormat);
        s.setValue(QStringLiteral("can/channel0Plugin"), QStringLiteral("virtualcan"));
        s.setValue(QStringLiteral("can/channel0Interface"), iface);
        s.sync();
        if (!bus.start(QStringLiteral("virtualcan"), iface) || !listener.start(iface))
            return out;
    } else {
        usb = std::make_shared<UsbAdapterSim>(board);
        AdapterUsb::setFactory([usb] { return usb; });
    }

    CommThread engine(nullptr);
    bool opened = false;
    bool isp[16] = {};
    QObject::connect(&engine, &CommThread::setPortInfo, [&opened](CommThread::PortInfo info) {
        opened = opened || info == CommThread::PortOpened;
    });
    QObject::connect(&engine, &CommThread::setIspInfo, [&isp](CommThread::IspInfo info) { isp[int(info) & 15] = true; });
    if (kind == ECanPortKind)
        engine.getGC_CanNameBaudSignal(QStringLiteral("GC_CAN1"), QStringLiteral("250K"));
    else
        engine.getKQ_CanNameBaudSignal(QStringLiteral("250K"));
    engine.getPortHandle(CommThread::OpenCanPort);
    engine.start();
    if (waitFor([&opened] { return opened; }, 10000)) {
        engine.getPortHandle(CommThread::ConnectBms);
        if (waitFor([&board] { return board.requests().size() >= 7; }, 5000)) {
            const int before = board.requests().size();
            QElapsedTimer clock;
            clock.start();
            const std::clock_t cpu0 = std::clock();
            EventCounter reports; // the engine's report batches
            engine.installEventFilter(&reports);
            waitFor([] { return false; }, pollSeconds * 1000);
            engine.removeEventFilter(&reports);
            out.cpuPerSecond = double(std::clock() - cpu0) / CLOCKS_PER_SEC * 1000.0 / clock.elapsed();
            out.pollsPerSecond = (board.requests().size() - before) * 1000.0 / clock.elapsed();
            out.batchesPerRequest = double(reports.count) / qMax(1, board.requests().size() - before);

            const quint32 start = benchOptions().flashStart;
            engine.gotoBootLoader();
            engine.clearFlash(start, imageSize / quint32(benchOptions().flashPageSize), quint32(benchOptions().flashPageSize));
            if (waitFor([&isp] { return isp[CommThread::FlashClearDone]; }, 20000)) {
                QByteArray image(imageSize, '\0');
                for (int i = 0; i < image.size(); ++i)
                    image[i] = char(i * 13);
                listener.reset();
                clock.restart();
                engine.writeFlash(start, image, flashPacket);
                if (waitFor([&isp] { return isp[CommThread::FlashWriteDone]; }, 120000)
                    && board.flash().left(imageSize) == image)
                    out.flashBytesPerSecond = imageSize * 1000.0 / clock.elapsed();
                std::tie(out.secondFrameMs, out.lastFrameMs) = listener.delays();
            }
        }
    }
    engine.getPortHandle(CommThread::CloseCanPort);
    engine.wait();
    QCoreApplication::processEvents();
    AdapterUsb::setFactory(nullptr);
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("voltaro.*.debug=false\nqt.canbus.plugins.virtualcan.info=false"));
    QTemporaryDir dir;
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("bench.ini")).toUtf8());
    QTextStream out(stdout);

    // The wire's own limits, from the simulated board's real replies.
    RequestHandler handler(benchOptions(), 0);
    const quint8 cycle[] = {CmdCellVoltage, CmdTime, CmdEqualization, CmdVersion, CmdSerialNumber, CmdTemperature, CmdBaseInfo};
    double cycleBits = 0;
    double pausedCycleSeconds = 0;
    for (quint8 command : cycle) {
        const double bits = exchangeBits(handler, makePayload(command));
        cycleBits += bits;
        pausedCycleSeconds += pausedExchangeSeconds(bits);
    }
    const double pollLimit = wireBitRate / (cycleBits / 7);
    const double pausedPollLimit = 7 / pausedCycleSeconds;
    QByteArray packetData;
    appendBe32(packetData, benchOptions().flashStart);
    packetData += QByteArray(flashPacket, '\0');
    const double flashBits = messageBits(CanMessage::request(makePayload(CmdWriteFlash, packetData)))
        + messageBits(CanMessage::reply(makePayload(CmdWriteFlashReply)));
    const double flashLimit = flashPacket * wireBitRate / flashBits;
    const double pausedFlashLimit = flashPacket / pausedExchangeSeconds(flashBits);

    out << "CAN wire at 250 kbit/s; extended frame of n data bytes = 67 + 8n bits (131 for n = 8)"
        << " + (54 + 8n)/5 stuff bits\n";
    out << QStringLiteral("wire limit: %1 poll requests/s (%2 bits per request and reply), flash write %3 bytes/s (%4 bits per 128-byte packet)\n")
               .arg(pollLimit, 0, 'f', 1).arg(cycleBits / 7, 0, 'f', 0).arg(flashLimit, 0, 'f', 0).arg(flashBits, 0, 'f', 0);
    out << QStringLiteral("with the ECanVci receive loop's %1 ms pause (an exchange takes its wire time, at least the pause):"
                          " %2 poll requests/s, flash write %3 bytes/s\n")
               .arg(CanPort::pollMs).arg(pausedPollLimit, 0, 'f', 1).arg(pausedFlashLimit, 0, 'f', 0);
    for (PortKind kind : {ECanPortKind, AdapterPortKind}) {
        const Figures f = measure(kind);
        const QString name = kind == ECanPortKind ? QStringLiteral("ECanVci on virtual bus") : QStringLiteral("own adapter (simulated)");
        out << QStringLiteral("%1: %2 poll requests/s (%3 of wire limit), flash write %4 bytes/s (%5 of wire limit),"
                              " process CPU %6 s per s while polling\n")
                   .arg(name)
                   .arg(f.pollsPerSecond, 0, 'f', 1)
                   .arg(f.pollsPerSecond / pollLimit, 0, 'f', 2)
                   .arg(f.flashBytesPerSecond, 0, 'f', 0)
                   .arg(f.flashBytesPerSecond / flashLimit, 0, 'f', 2)
                   .arg(f.cpuPerSecond, 0, 'f', 3);
        out << QStringLiteral("  GUI thread woken for the engine's reports %1 times per poll request\n")
                   .arg(f.batchesPerRequest, 0, 'f', 2);
        if (kind == ECanPortKind) {
            out << QStringLiteral("  against the pause's limit: poll %1, flash write %2\n")
                       .arg(f.pollsPerSecond / pausedPollLimit, 0, 'f', 2)
                       .arg(f.flashBytesPerSecond / pausedFlashLimit, 0, 'f', 2);
            const double packetMs = flashPacket * 1000.0 / f.flashBytesPerSecond;
            out << QStringLiteral("  virtual bus, at the board's end of each %1-byte flash request: second frame %2 ms"
                                  " after the first, last frame %3 ms after the first (median), of %4 ms per packet\n")
                       .arg(flashPacket).arg(f.secondFrameMs, 0, 'f', 2).arg(f.lastFrameMs, 0, 'f', 2)
                       .arg(packetMs, 0, 'f', 2);
        }
        out.flush();
    }
    return 0;
}
