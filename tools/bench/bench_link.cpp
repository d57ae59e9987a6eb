// Serial link figures against the simulated board paced at 115200 baud.
//
// Poll: the board runs as its own program, a child process, as a real board
// is outside the tool; "process CPU" and "CPU per request" are this process
// alone (the engine and the event loop), split by thread, and the board's CPU
// is printed apart. Requests served are the replies the engine counted (its
// read-frame count). The wire limit replays the requests the board reports
// having got through a request handler with the same options and adds up
// their frames and the reply frames at 10 bit times per byte. Then the CPU
// with the board silent.
//
// Bare hand-overs: the same requests to the same kind of board, through the
// same three threads and waits as the link (a port thread that sleeps until
// it gets a request, writes its frame and waits for the reply's bytes the way
// the serial worker does; an event posted to the GUI thread; a wake of an
// engine thread that hands the next request over), with no decode, no log,
// no reply queue and no scheduling. Its CPU per request is what the waits
// alone cost on this machine: the floor under "CPU per request".
//
// Event log and flash write are throughput figures: they run against a board
// in this process, in its own thread, whose flash and boot state they check
// directly.
//
//   bench_link [seconds-per-figure] [poll]     (poll: the poll figures only)

#include "boardprotocol.h"
#include "commthread.h"
#include "comport.h"
#include "serialframe.h"
#include "boardprocess.h"
#include "threadcpu.h"
#include "boardsim.h"
#include "requesthandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMap>
#include <QSerialPort>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

namespace {

constexpr int baud = 115200;
constexpr double secondsPerByte = 10.0 / baud;

// Runs the event loop for `ms`. QTest::qWait sleeps 10 ms between its passes,
// which holds back the replies the GUI thread decodes and counts as CPU.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds (tested every 5 ms) or `ms` pass.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

class NullLog : public QObject
{
    Q_OBJECT
public slots:
    void addLog(const QString &) {}
};


// Wire seconds of the requests the board got and of its answers to them.
double wireSeconds(const QList<QByteArray> &requests, const BoardSimOptions &options, bool bootMode)
{
    BoardSimOptions replayed = options;
    replayed.flashNeedsErase = false; // the replay skips the erase
    RequestHandler handler(replayed, 0);
    if (bootMode)
        handler.handle(BoardProtocol::makePayload(BoardProtocol::CmdGotoBootLoader, QByteArray(4, '\0')), 0);
    qint64 bytes = 0;
    for (const QByteArray &request : requests) {
        bytes += request.size() + SerialFrame::overhead;
        for (const QByteArray &reply : handler.handle(request, 0))
            bytes += reply.size() + SerialFrame::overhead;
    }
    return bytes * secondsPerByte;
}

// The engine on a port, opened and connected to the board, counting the
// replies it takes in.
struct Engine
{
    Engine()
    {
        // Direct: the count is kept in the engine's thread, no event posted.
        QObject::connect(&engine, &CommThread::setReadPackageCount, [this](quint64 count) { replies = count; });
    }

    ~Engine()
    {
        engine.getPortHandle(CommThread::ClosePort);
        engine.wait(10000);
    }

    bool open(const QString &port)
    {
        QSignalSpy info(&engine, &CommThread::setPortInfo);
        engine.getComNameBaudSignal(port, QString::number(baud));
        engine.getPortHandle(CommThread::OpenPort);
        engine.start();
        if (!waitUntil([&] { return !info.isEmpty(); }, 5000))
            return false;
        engine.getPortHandle(CommThread::ConnectBms);
        return waitUntil([&] { return replies >= 7; }, 10000);
    }

    NullLog log;
    CommThread engine{&log};
    std::atomic<quint64> replies{0};
};

// The engine against a board in this process.
struct Link
{
    explicit Link(const BoardSimOptions &o) : options(o), sim(o) {}

    bool open() { return sim.start() && tool.open(sim.portName()); }

    BoardSimOptions options;
    BoardSim sim;
    Engine tool; // closed before the board stops
};

BoardSimOptions pacedBoard()
{
    BoardSimOptions o;
    o.paceSpeed = baud;
    o.bootLoaderSpeed = baud;
    o.eventLogLength = 400;
    return o;
}

void printRatio(const char *what, double measured, double limit, const char *unit)
{
    std::printf("%-28s %10.1f %-12s wire limit %10.1f %-12s ratio %.2f\n", what, measured, unit, limit, unit,
                limit > 0 ? measured / limit : 0.0);
}

// CPU and wakes per request of each thread: what each costs, and how often
// it went to sleep and was woken for a request.
void printThreads(const ThreadCpu::Threads &added, double served, const QStringList &names)
{
    for (const QString &name : names)
        std::printf("  %-32s %6.3f ms  %4.2f wakes\n", qPrintable(QStringLiteral("%1 thread per request").arg(name)),
                    1000.0 * added.cpu.value(name) / served, added.wakes.value(name) / served);
}

// A request handed from one thread to another through a one-request slot,
// as the engine hands one to the serial worker.
struct Slot
{
    void put(const QByteArray &request)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            payload = request;
            full = true;
        }
        wake.notify_all();
    }

    // Empty once `quit` is set.
    QByteArray take(const std::atomic<bool> &quit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!full && !quit)
            wake.wait_for(lock, std::chrono::milliseconds(100));
        full = false;
        return quit ? QByteArray() : payload;
    }

    std::mutex mutex;
    std::condition_variable wake;
    QByteArray payload;
    bool full = false;
};

// Reads one reply frame as the serial worker does: a wait for its first
// bytes, then the worker's own wait for the rest.
bool readReply(QSerialPort &port)
{
    if (!port.waitForReadyRead(1000))
        return false;
    QByteArray buffer = port.read(port.bytesAvailable());
    while (!SerialFrame::holdsWholeFrame(buffer, SerialFrame::boardAddress)) {
        if (!ComPort::waitForMore(port, buffer, baud))
            return false;
        buffer += port.read(port.bytesAvailable());
    }
    return true;
}

void benchBareHandOvers(const QString &portName, const QList<QByteArray> &requests, double seconds)
{
    std::atomic<bool> quit{false};
    std::atomic<quint64> replies{0};
    Slot toPort;
    Slot toEngine;
    QObject gui;
    QThread *port = QThread::create([&] {
        QSerialPort serial(portName);
        serial.setBaudRate(baud);
        if (!serial.open(QIODevice::ReadWrite))
            return;
        for (QByteArray request; !(request = toPort.take(quit)).isEmpty();) {
            serial.write(SerialFrame::build(SerialFrame::toolAddress, SerialFrame::boardAddress, request));
            serial.flush();
            // A request left unanswered is not counted; the next one still goes.
            const bool answered = readReply(serial);
            QMetaObject::invokeMethod(&gui, [&, answered] {
                if (answered)
                    ++replies;
                toEngine.put(QByteArray(1, '\1'));
            }, Qt::QueuedConnection);
        }
    });
    QThread *engine = QThread::create([&] {
        for (int i = 0; !toEngine.take(quit).isEmpty(); ++i)
            toPort.put(requests.at(i % requests.size()));
    });
    port->setObjectName(QStringLiteral("BarePort"));
    engine->setObjectName(QStringLiteral("BareEngine"));
    port->start();
    engine->start();
    toEngine.put(QByteArray(1, '\1'));
    idle(300); // the port opened and the first replies in
    const quint64 replies0 = replies;
    const double cpu0 = ThreadCpu::ofThisProcess();
    const ThreadCpu::Threads threads0 = ThreadCpu::Threads::now();
    idle(int(seconds * 1000));
    const ThreadCpu::Threads threads = ThreadCpu::Threads::now().since(threads0);
    const double cpu = ThreadCpu::ofThisProcess() - cpu0;
    const double served = double(replies - replies0);
    quit = true;
    toPort.wake.notify_all();
    toEngine.wake.notify_all();
    port->wait();
    engine->wait();
    delete port;
    delete engine;
    if (served <= 0) {
        std::printf("bare hand-overs: no replies\n");
        return;
    }
    std::printf("%-28s %10.3f ms        (%.0f replies; the waits alone, no work)\n", "bare hand-overs, CPU per request",
                1000.0 * cpu / served, served);
    printThreads(threads, served, {QStringLiteral("BarePort"), QStringLiteral("BareEngine"), QStringLiteral("GUI")});
}

void benchPoll(double seconds)
{
    const BoardSimOptions options = pacedBoard();
    BoardProcess board(options);
    Engine engine;
    if (!board.start() || !engine.open(board.portName())) {
        std::printf("poll: link did not come up\n");
        return;
    }
    board.clearRequests();
    const quint64 replies0 = engine.replies;
    QElapsedTimer t;
    t.start();
    const double cpu0 = ThreadCpu::ofThisProcess();
    const double board0 = board.cpuSeconds();
    const ThreadCpu::Threads threads0 = ThreadCpu::Threads::now();
    idle(int(seconds * 1000));
    const ThreadCpu::Threads threads = ThreadCpu::Threads::now().since(threads0);
    const double boardCpu = board.cpuSeconds() - board0;
    const double cpu = ThreadCpu::ofThisProcess() - cpu0;
    const double elapsed = t.elapsed() / 1000.0;
    const double served = double(engine.replies - replies0);
    const QList<QByteArray> requests = board.requests();
    if (served <= 0 || requests.isEmpty()) {
        std::printf("poll: no replies counted (%.0f) or no requests reported by the board (%d)\n", served,
                    int(requests.size()));
        return;
    }
    const double wire = wireSeconds(requests, options, false);
    printRatio("poll requests", served / elapsed, requests.size() / wire, "req/s");
    std::printf("%-28s %10.1f ms        wire time  %10.2f ms\n", "mean round trip", 1000.0 * elapsed / served,
                1000.0 * wire / requests.size());
    std::printf("%-28s %10.3f s CPU per s while connected and polling\n", "process CPU", cpu / elapsed);
    std::printf("%-28s %10.3f ms        (%.0f replies counted, %d requests at the board)\n", "CPU per request",
                1000.0 * cpu / served, served, int(requests.size()));
    printThreads(threads, served, threads.cpu.keys());
    std::printf("%-28s %10.3f ms        (%.3f s CPU per s, board process)\n", "board CPU per request",
                1000.0 * boardCpu / requests.size(), boardCpu / elapsed);

    // A board that answers nothing: the engine only has its poll tick to serve.
    if (!board.setSilent(true)) {
        std::printf("poll: the board did not go silent\n");
        return;
    }
    idle(1000);
    t.restart();
    const double cpuSilent = ThreadCpu::ofThisProcess();
    const double boardSilent = board.cpuSeconds();
    idle(int(seconds * 1000));
    const double silentSeconds = t.elapsed() / 1000.0;
    std::printf("%-28s %10.3f s CPU per s, board silent (board process %.3f)\n", "process CPU",
                (ThreadCpu::ofThisProcess() - cpuSilent) / silentSeconds,
                (board.cpuSeconds() - boardSilent) / silentSeconds);

    if (!board.setSilent(false)) {
        std::printf("poll: the board did not answer again\n");
        return;
    }
    engine.engine.getPortHandle(CommThread::ClosePort);
    idle(500);
    benchBareHandOvers(board.portName(), requests, seconds);
}

void benchFlash()
{
    Link link(pacedBoard());
    if (!link.open()) {
        std::printf("flash: link did not come up\n");
        return;
    }
    QSignalSpy isp(&link.tool.engine, &CommThread::setIspInfo);
    link.tool.engine.gotoBootLoader();
    if (!waitUntil([&] { return link.sim.model().bootMode; }, 5000)) {
        std::printf("flash: the board did not enter its boot loader\n");
        return;
    }
    QByteArray image(64 * 1024, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 13);
    const int pages = image.size() / link.options.flashPageSize;
    link.tool.engine.clearFlash(link.options.flashStart, quint32(pages), quint32(link.options.flashPageSize));
    if (!waitUntil([&] {
            for (const auto &args : isp)
                if (args.at(0).value<CommThread::IspInfo>() == CommThread::FlashClearDone)
                    return true;
            return false;
        }, 60000)) {
        std::printf("flash: erase did not finish\n");
        return;
    }
    link.sim.clearRequests();
    QElapsedTimer t;
    t.start();
    link.tool.engine.writeFlash(link.options.flashStart, image, 128);
    const bool done = waitUntil([&] {
        for (const auto &args : isp)
            if (args.at(0).value<CommThread::IspInfo>() == CommThread::FlashWriteDone)
                return true;
        return false;
    }, 600000);
    const double elapsed = t.elapsed() / 1000.0;
    if (!done || link.sim.flash().left(image.size()) != image) {
        std::printf("flash: write did not finish\n");
        return;
    }
    const double wire = wireSeconds(link.sim.requests(), link.options, true);
    printRatio("flash write 64 KiB/128 B", image.size() / 1024.0 / elapsed, image.size() / 1024.0 / wire, "KiB/s");
}

void benchEventLog()
{
    Link link(pacedBoard());
    if (!link.open()) {
        std::printf("event log: link did not come up\n");
        return;
    }
    QSignalSpy rows(&link.tool.engine, &CommThread::setLog);
    QSignalSpy info(&link.tool.engine, &CommThread::setLogInfo);
    link.sim.clearRequests();
    QElapsedTimer t;
    t.start();
    link.tool.engine.getReadLog(1, 65535);
    const bool done = waitUntil([&] {
        for (const auto &args : info)
            if (args.at(0).value<CommThread::LogStateInfo>() == CommThread::ReadLogDone)
                return true;
        return false;
    }, 600000);
    const double elapsed = t.elapsed() / 1000.0;
    if (!done) {
        std::printf("event log: read did not finish\n");
        return;
    }
    const double wire = wireSeconds(link.sim.requests(), link.options, false);
    printRatio("event-log records", rows.size() / elapsed, rows.size() / wire, "rec/s");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("voltaro.*.debug=false"));
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 5.0;
    std::printf("serial link at %d baud, simulated board paced at 10 bit times per byte\n", baud);
    benchPoll(seconds > 0 ? seconds : 5.0);
    if (argc > 2 && QByteArray(argv[2]) == "poll")
        return 0;
    benchEventLog();
    benchFlash();
    return 0;
}

#include "bench_link.moc"
