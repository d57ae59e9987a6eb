// Fault soak: the engine against the simulated board on a pseudo-terminal for
// a given time, with the board's faults switched at random every few seconds
// while an event-log read, a configuration upload, a configuration download
// and a flash write run in turn. Checks that nothing is lost or doubled and
// that every failure is reported, and follows resident memory and threads.
//
//   soak [minutes, default 10] [seed, default 1]

#include "commthread.h"
#include "logrowdata.h"
#include "boardsim.h"
#include "bootloader.h"
#include "spyvalues.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <random>
#include <set>

namespace {

class NullLog : public QObject
{
    Q_OBJECT
public slots:
    void addLog(const QString &) {}
};

// One field of /proc/self/status ("VmRSS", "Threads").
long procStatus(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

enum class Outcome { Done, ReportedFailure, Unreported, Wrong };

struct Tally
{
    const char *name;
    int done = 0;
    int reported = 0;
    int unreported = 0;
    int wrong = 0;

    void add(Outcome o)
    {
        switch (o) {
        case Outcome::Done: ++done; break;
        case Outcome::ReportedFailure: ++reported; break;
        case Outcome::Unreported: ++unreported; break;
        case Outcome::Wrong: ++wrong; break;
        }
    }
};

constexpr int operationLimitMs = 120000; // an operation that neither ends nor fails by then is lost
constexpr int downloadStallMs = 10000; // the download page fails a download that long without progress
constexpr int logLength = 40;
constexpr int configSize = 1024;

class Soak
{
public:
    explicit Soak(quint32 seed)
        : random(seed),
          sim(options(seed))
    {
        faultTimer.setSingleShot(true);
        QObject::connect(&faultTimer, &QTimer::timeout, [this] { switchFault(); });
    }

    bool open()
    {
        if (!sim.start())
            return false;
        QByteArray memory(configSize, '\0');
        for (char &c : memory)
            c = char(random());
        sim.setConfigMemory(memory);
        QSignalSpy info(&engine, &CommThread::setPortInfo);
        engine.getComNameBaudSignal(sim.portName(), QStringLiteral("115200"));
        engine.getPortHandle(CommThread::OpenPort);
        engine.start();
        if (!QTest::qWaitFor([&] { return !info.isEmpty(); }, 5000))
            return false;
        engine.getPortHandle(CommThread::ConnectBms);
        return QTest::qWaitFor([&] { return sim.requests().size() >= 7; }, 10000);
    }

    void close()
    {
        faultTimer.stop();
        engine.getPortHandle(CommThread::ClosePort);
        engine.wait(10000);
        sim.stop();
    }

    void startFaults() { faultTimer.start(nextFaultMs()); }

    // The board keeps every request it saw; the soak needs none of them.
    void forgetRequests() { sim.clearRequests(); }

    Outcome readLog();
    Outcome uploadConfig();
    Outcome downloadConfig();
    Outcome writeFlash();

    int faultSwitches = 0;

private:
    static BoardSimOptions options(quint32 seed)
    {
        BoardSimOptions o;
        o.eventLogLength = logLength;
        o.configMemorySize = configSize;
        o.flashPageSize = 1024;
        o.randomSeed = seed;
        return o;
    }

    int nextFaultMs() { return 2000 + int(random() % 3000); }
    void switchFault();
    // Waits for `done` or `failed` to hold, or `limitMs`.
    Outcome wait(const std::function<bool()> &done, const std::function<bool()> &failed,
                 int limitMs = operationLimitMs);

    std::mt19937 random;
    BoardSim sim;
    NullLog log;
    CommThread engine{&log};
    QTimer faultTimer;
};

// One fault at a time, or none; a restart is a board that stops answering
// while it boots.
void Soak::switchFault()
{
    BoardSimFaults f;
    int nextMs = nextFaultMs();
    switch (random() % 10) {
    case 0: f.silent = true; break;
    case 1: f.replyDelayMs = 50 + int(random() % 400); break;
    case 2: f.dropEvery = 2 + int(random() % 4); break;
    case 3: f.corruptEvery = 2 + int(random() % 4); break;
    case 4: f.noise = QByteArray::fromHex("00ff3a06030d0a"); break;
    case 5: f.split = true; f.splitGapMs = 5 + int(random() % 60); break;
    case 6: f.truncateBytes = 1 + int(random() % 4); break;
    case 7: f.silent = true; nextMs = 1500; break; // restart
    default: break;
    }
    sim.setFaults(f);
    ++faultSwitches;
    faultTimer.start(nextMs);
}

// Runs the event loop meanwhile (QTest::qWait would hold back the replies
// the GUI thread decodes between its 10 ms sleeps).
Outcome Soak::wait(const std::function<bool()> &done, const std::function<bool()> &failed, int limitMs)
{
    QEventLoop loop;
    QTimer check;
    Outcome outcome = Outcome::Unreported;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (failed())
            outcome = Outcome::ReportedFailure;
        else if (done())
            outcome = Outcome::Done;
        else
            return;
        loop.quit();
    });
    check.start(5);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return outcome;
}

// Each record once, in order: the simulated log holds one record an hour.
Outcome Soak::readLog()
{
    QSignalSpy rows(&engine, &CommThread::setLog);
    QSignalSpy info(&engine, &CommThread::setLogInfo);
    engine.getReadLog(1, 65535);
    const Outcome o = wait([&] { return recorded(info, CommThread::ReadLogDone); },
                           [&] { return recorded(info, CommThread::ReadLogFailed); });
    std::set<qint64> times;
    qint64 previous = 0;
    for (const auto &args : rows) {
        const qint64 time = args.at(0).value<LogRowData>().time;
        if (!times.insert(time).second || (previous && time - previous != 3600))
            return Outcome::Wrong;
        previous = time;
    }
    if (o == Outcome::Done && int(times.size()) != logLength)
        return Outcome::Wrong;
    return o;
}

Outcome Soak::uploadConfig()
{
    QSignalSpy data(&engine, &CommThread::setUploadConfigData);
    QSignalSpy info(&engine, &CommThread::setConfigResetInfo);
    const quint32 start = random() % 512;
    const quint16 length = quint16(16 + random() % 400);
    engine.getConfigUpload(start, length);
    const Outcome o = wait([&] { return !data.isEmpty(); }, [&] { return recorded(info, CommThread::ConfigUploadFailed); });
    if (o == Outcome::Done && (data.size() != 1 || data.at(0).at(0).toByteArray() != sim.configMemory().mid(int(start), length)))
        return Outcome::Wrong;
    return o;
}

Outcome Soak::downloadConfig()
{
    QSignalSpy info(&engine, &CommThread::setConfigResetInfo);
    const quint32 start = random() % 512;
    QByteArray bytes(int(16 + random() % 400), '\0');
    for (char &c : bytes)
        c = char(random());
    engine.getConfigDownload(start, bytes);
    const Outcome o =
        wait([&] { return recorded(info, CommThread::ConfigDownloadDone); },
             [&] { return recorded(info, CommThread::ConfigDownloadFailed); });
    if (o == Outcome::Done && sim.configMemory().mid(int(start), bytes.size()) != bytes)
        return Outcome::Wrong;
    return o;
}

// Boot loader, erase, write, then the exit with the image's checksum; the
// exit succeeds only when the board's flash equals the image. The engine
// leaves a download that stops moving to the download page, which reports
// it failed after 10 s without progress and closes the link: the run does
// the same.
Outcome Soak::writeFlash()
{
    QSignalSpy isp(&engine, &CommThread::setIspInfo);
    QSignalSpy progress(&engine, &CommThread::setIspProgress);
    // Progress is what the page's bar shows: an answered erase or write.
    QElapsedTimer quiet;
    quiet.start();
    int reports = 0;
    const auto stalled = [&] {
        if (progress.size() != reports) {
            reports = progress.size();
            quiet.restart();
        }
        return quiet.elapsed() > downloadStallMs;
    };
    QByteArray image(int(1000 + random() % 3000), '\0');
    for (char &c : image)
        c = char(random());
    const quint32 start = 0x08004000;
    engine.gotoBootLoader();
    Outcome o = wait([&] { return recorded(isp, CommThread::GotoBootLoaderSent); }, stalled);
    if (o == Outcome::Done) {
        engine.clearFlash(start, quint32((image.size() + 1023) / 1024), 1024);
        o = wait([&] { return recorded(isp, CommThread::FlashClearDone); }, stalled);
    }
    if (o == Outcome::Done) {
        engine.writeFlash(start, image, 128);
        o = wait([&] { return recorded(isp, CommThread::FlashWriteDone); }, stalled);
    }
    Outcome exit = o;
    if (o == Outcome::Done) {
        const quint32 crc = BootLoader::imageCrc32(image);
        const quint32 size = quint32(image.size());
        engine.flashDone(1, 2, start, start + size, size, crc);
        exit = wait([&] { return recorded(isp, CommThread::ExitBootLoaderOk); },
                    [&] { return recorded(isp, CommThread::ExitBootLoaderFailed) || stalled(); });
    }
    if (exit != Outcome::Done) {
        // Closed as the page closes it after a failed download.
        engine.getPortHandle(CommThread::DisconnectBms);
        wait([] { return false; }, [] { return false; }, 1000);
        engine.getPortHandle(CommThread::ConnectBms);
    }
    if (o != Outcome::Done)
        return o;
    if (exit == Outcome::Done && sim.flash().left(image.size()) != image)
        return Outcome::Wrong;
    return exit;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QLoggingCategory::setFilterRules(QStringLiteral("voltaro.*.debug=false"));
    const double minutes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 10.0;
    const quint32 seed = argc > 2 ? QString::fromLocal8Bit(argv[2]).toUInt() : 1u;

    Soak soak(seed);
    if (!soak.open()) {
        std::printf("soak: the link did not come up\n");
        soak.close();
        return 1;
    }
    Tally tallies[] = {{"event-log read"}, {"config upload"}, {"config download"}, {"flash write"}};
    const std::function<Outcome()> operations[] = {
        [&] { return soak.readLog(); },
        [&] { return soak.uploadConfig(); },
        [&] { return soak.downloadConfig(); },
        [&] { return soak.writeFlash(); },
    };

    QElapsedTimer t;
    t.start();
    const qint64 endMs = qint64(minutes * 60000);
    long rssFirst = -1, rssMax = 0, rssLast = 0, threadsFirst = -1, threadsMax = 0, threadsLast = 0;
    soak.startFaults();
    for (int i = 0; t.elapsed() < endMs; i = (i + 1) % 4) {
        const Outcome outcome = operations[i]();
        tallies[i].add(outcome);
        soak.forgetRequests();
        if (outcome == Outcome::Unreported || outcome == Outcome::Wrong)
            std::printf("%6.1f s  %s: %s\n", t.elapsed() / 1000.0, tallies[i].name,
                        outcome == Outcome::Wrong ? "lost, doubled or wrong" : "neither ended nor reported a failure");
        rssLast = procStatus("VmRSS");
        threadsLast = procStatus("Threads");
        // The first full round is the baseline: pools and buffers are warm.
        if (rssFirst < 0 && i == 3) {
            rssFirst = rssLast;
            threadsFirst = threadsLast;
        }
        rssMax = std::max(rssMax, rssLast);
        threadsMax = std::max(threadsMax, threadsLast);
    }
    soak.close();

    std::printf("soak %.1f min, seed %u, %d fault switches\n", t.elapsed() / 60000.0, seed, soak.faultSwitches);
    std::printf("%-16s %6s %9s %11s %6s\n", "operation", "done", "reported", "unreported", "wrong");
    bool clean = true;
    for (const Tally &k : tallies) {
        std::printf("%-16s %6d %9d %11d %6d\n", k.name, k.done, k.reported, k.unreported, k.wrong);
        clean = clean && k.unreported == 0 && k.wrong == 0;
    }
    std::printf("resident memory  first round %ld kB, last %ld kB, max %ld kB\n", rssFirst, rssLast, rssMax);
    std::printf("threads          first round %ld, last %ld, max %ld\n", threadsFirst, threadsLast, threadsMax);
    std::printf("%s\n", clean ? "nothing lost, doubled or unreported" : "FAULTS FOUND");
    return clean ? 0 : 2;
}

#include "soak.moc"
