// Serial link figures against the simulated board paced at 115200 baud:
// poll rate and round trip, flash-write throughput and event-log rate, each
// beside its wire-time limit, and the CPU used while connected: per second
// and per request served, and per second with the board silent. "tool CPU"
// leaves out the simulated board's own thread, which runs in this process.
//
//   bench_link [seconds-per-figure] [poll]     (poll: the poll figures only)

#include "link/boardprotocol.h"
#include "link/commthread.h"
#include "link/serialframe.h"
#include "tools/boardsim/boardsim.h"
#include "tools/boardsim/requesthandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMap>
#include <QSignalSpy>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int baud = 115200;
constexpr double secondsPerByte = 10.0 / baud;

// Thread ids of this process.
QStringList threadIds()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Name of one thread of this process (QThread names its threads after the class).
QString threadName(const QString &tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().trimmed()) : QString();
}

// CPU seconds of one thread of this process.
double threadCpu(const QString &tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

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

struct Link
{
    explicit Link(const BoardSimOptions &o) : options(o), sim(o) {}

    bool open()
    {
        const QStringList before = threadIds();
        if (!sim.start())
            return false;
        for (const QString &tid : threadIds())
            if (!before.contains(tid))
                simThreads << tid;
        QSignalSpy info(&engine, &CommThread::setPortInfo);
        engine.getComNameBaudSignal(sim.portName(), QString::number(baud));
        engine.getPortHandle(CommThread::OpenPort);
        engine.start();
        if (!waitUntil([&] { return !info.isEmpty(); }, 5000))
            return false;
        engine.getPortHandle(CommThread::ConnectBms);
        return waitUntil([&] { return sim.requests().size() >= 7; }, 10000);
    }

    ~Link()
    {
        engine.getPortHandle(CommThread::ClosePort);
        engine.wait(10000);
        sim.stop();
    }

    // CPU seconds of each named thread of the tool (the simulated board's left out).
    QMap<QString, double> threadCpus() const
    {
        QMap<QString, double> cpus;
        for (const QString &tid : threadIds())
            if (!simThreads.contains(tid))
                cpus[tid == QString::number(getpid()) ? QStringLiteral("GUI") : threadName(tid)] += threadCpu(tid);
        return cpus;
    }

    // CPU seconds of the process without the simulated board's thread.
    double toolCpu() const
    {
        double board = 0;
        for (const QString &tid : simThreads)
            board += threadCpu(tid);
        return double(std::clock()) / CLOCKS_PER_SEC - board;
    }

    BoardSimOptions options;
    BoardSim sim;
    QStringList simThreads;
    NullLog log;
    CommThread engine{&log};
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

void benchPoll(double seconds)
{
    Link link(pacedBoard());
    if (!link.open()) {
        std::printf("poll: link did not come up\n");
        return;
    }
    link.sim.clearRequests();
    QElapsedTimer t;
    t.start();
    const std::clock_t cpu0 = std::clock();
    const double tool0 = link.toolCpu();
    const QMap<QString, double> threads0 = link.threadCpus();
    idle(int(seconds * 1000));
    const QMap<QString, double> threads = link.threadCpus();
    const double elapsed = t.elapsed() / 1000.0;
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    const double tool = link.toolCpu() - tool0;
    const QList<QByteArray> requests = link.sim.requests();
    const double rate = requests.size() / elapsed;
    const double wire = wireSeconds(requests, link.options, false);
    printRatio("poll requests", rate, requests.size() / wire, "req/s");
    std::printf("%-28s %10.1f ms        wire time  %10.2f ms\n", "mean round trip", 1000.0 * elapsed / requests.size(),
                1000.0 * wire / requests.size());
    std::printf("%-28s %10.3f s CPU per s while connected and polling\n", "process CPU", cpu / elapsed);
    std::printf("%-28s %10.3f ms\n", "CPU per request", requests.isEmpty() ? 0.0 : 1000.0 * cpu / requests.size());
    std::printf("%-28s %10.3f ms        (%.3f s CPU per s)\n", "tool CPU per request",
                requests.isEmpty() ? 0.0 : 1000.0 * tool / requests.size(), tool / elapsed);
    for (auto it = threads.cbegin(); it != threads.cend(); ++it)
        std::printf("  %-26s %10.3f ms\n", qPrintable(QStringLiteral("%1 thread per request").arg(it.key())),
                    requests.isEmpty() ? 0.0 : 1000.0 * (it.value() - threads0.value(it.key())) / requests.size());

    // A board that answers nothing: the engine only has its poll tick to serve.
    BoardSimFaults silent;
    silent.silent = true;
    link.sim.setFaults(silent);
    idle(1000);
    t.restart();
    const std::clock_t cpuSilent = std::clock();
    const double toolSilent = link.toolCpu();
    idle(int(seconds * 1000));
    const double silentSeconds = t.elapsed() / 1000.0;
    std::printf("%-28s %10.3f s CPU per s, board silent (tool %.3f)\n", "process CPU",
                double(std::clock() - cpuSilent) / CLOCKS_PER_SEC / silentSeconds,
                (link.toolCpu() - toolSilent) / silentSeconds);
}

void benchFlash()
{
    Link link(pacedBoard());
    if (!link.open()) {
        std::printf("flash: link did not come up\n");
        return;
    }
    QSignalSpy isp(&link.engine, &CommThread::setIspInfo);
    link.engine.gotoBootLoader();
    if (!waitUntil([&] { return link.sim.model().bootMode; }, 5000)) {
        std::printf("flash: the board did not enter its boot loader\n");
        return;
    }
    QByteArray image(64 * 1024, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 13);
    const int pages = image.size() / link.options.flashPageSize;
    link.engine.clearFlash(link.options.flashStart, quint32(pages), quint32(link.options.flashPageSize));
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
    link.engine.writeFlash(link.options.flashStart, image, 128);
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
    QSignalSpy rows(&link.engine, &CommThread::setLog);
    QSignalSpy info(&link.engine, &CommThread::setLogInfo);
    link.sim.clearRequests();
    QElapsedTimer t;
    t.start();
    link.engine.getReadLog(1, 65535);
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
