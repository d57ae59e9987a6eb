// D-Bus figures: a window connected to a 32-cell simulated board is driven by
// a client on its own bus connection in another thread; the board runs as its
// own program, a child process.
//   - round trip of ping and getCellVoltage (mean and 99th percentile);
//   - the GUI thread's extra CPU while the client polls every get method at 10 Hz;
//   - saveBmsData over an hour of samples one second apart (32 cells, 8
//     sensors) fed through the store's slots: the call's wall time and the
//     window process's resident growth while it writes.
//
//   bench_dbus [calls] [seconds]   (starts itself under dbus-run-session when
//                                   no session bus is named; offscreen unless
//                                   QT_QPA_PLATFORM says otherwise)

#include "bms_window.h"
#include "voltaro_dbus.h"
#include "chartsdata.h"
#include "boardprocess.h"
#include "benchsamples.h"
#include "processmemory.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#include <unistd.h>

namespace {

constexpr int cells = 32;
constexpr int sensors = 8;
constexpr int hour = 3600;
constexpr qint64 startMs = 1797465600000;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

const char *const getMethods[] = {
    "ping", "getTotalVoltage", "getCurrent", "getBatteryState", "getCapacityPercent", "getCapacitySurplus",
    "getCapacityFull", "getCapacityDesign", "getTemperatureHigh", "getTemperatureLow", "getTemperatureMos",
    "getShellToBatteryGndRes", "getShellToBatteryVccRes", "getBatteryCyclesCount", "getBatteryMaxUnChangeTime",
    "getCellNum", "getCellVoltage", "getTime", "getEqualization", "getHardwareVersion", "getSoftwareVersion",
    "getMemoryMapVersion", "getPrefix", "getSerialNumber", "getTemperatureNumber", "getTemperatures",
    "getReceiveFrameCount",
};

// A test station on its own bus connection, in its own thread, making
// blocking calls.
class Client : public QThread
{
public:
    enum Job { RoundTrips, Poll, Save };
    Job job = RoundTrips;
    int calls = 0;
    double pollSeconds = 0;
    QString savePath;
    std::vector<double> pingMs, cellMs;
    int polled = 0;
    int failures = 0;
    double saveMs = 0;
    uchar saved = 0;

protected:
    void run() override
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench client"));
        QDBusMessage reply;
        const auto call = [&](const char *method, const QString &arg = QString(), int timeoutMs = 5000) {
            QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(Voltaro_Dbus::serviceName),
                                                            QStringLiteral("/"), QStringLiteral("local.Voltaro_Dbus"),
                                                            QLatin1String(method));
            m << arg;
            QElapsedTimer t;
            t.start();
            reply = bus.call(m, QDBus::Block, timeoutMs);
            if (reply.type() != QDBusMessage::ReplyMessage)
                ++failures;
            return t.nsecsElapsed() / 1e6;
        };
        if (job == Save) {
            saveMs = call("saveBmsData", savePath, 120000);
            saved = reply.arguments().value(0).value<uchar>();
        } else if (job == RoundTrips) {
            for (int i = 0; i < calls; ++i) {
                pingMs.push_back(call("ping"));
                cellMs.push_back(call("getCellVoltage"));
            }
        } else {
            QElapsedTimer total;
            total.start();
            qint64 next = 0;
            while (total.elapsed() < qint64(pollSeconds * 1000)) {
                for (const char *method : getMethods)
                    call(method);
                ++polled;
                next += 100;
                const qint64 wait = next - total.elapsed();
                if (wait > 0)
                    msleep(ulong(wait));
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("bench client"));
    }
};

void printLatency(const char *what, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    const double p99 = ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))];
    std::printf("%-34s mean %7.3f ms   p99 %7.3f ms   (%zu calls)\n", what, sum / ms.size(), p99, ms.size());
}

// Runs the GUI event loop (which answers the calls) until the client is done.
void runUntilFinished(QThread &client)
{
    QEventLoop loop;
    QObject::connect(&client, &QThread::finished, &loop, &QEventLoop::quit);
    client.start();
    loop.exec();
}

// GUI-thread CPU seconds per second over an interval in which the event loop runs.
double guiCpuPerSecond(double seconds, const std::function<void()> &during = {})
{
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    if (during)
        during();
    else
        QTest::qWait(int(seconds * 1000));
    return (threadCpuSeconds() - cpu0) / (t.elapsed() / 1000.0);
}

// An hour of samples one second apart through the slots the engine feeds,
// on the store's own clock.
void fillHour(ChartsData *store)
{
    qint64 ms = startMs;
    store->sampleTimer()->stop();
    store->setClock([&ms] { return ms; });
    store->resetCellCount(cells);
    store->resetTempNumber(sensors);
    store->deleteAllData();
    for (int k = 0; k < hour; ++k) {
        feedSample(store, benchSample(k, cells, sensors));
        ms += 1000;
    }
    store->setClock([] { return QDateTime::currentMSecsSinceEpoch(); });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("BENCH_DBUS_SESSION")) {
        // No session bus named: give this run a private one.
        qputenv("BENCH_DBUS_SESSION", "1");
        std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        std::printf("no session bus, and dbus-run-session could not be started\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("voltaro.*.debug=false\nqt.dbus.integration.warning=false"));
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const double seconds = argc > 2 ? QByteArray(argv[2]).toDouble() : 5.0;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());

    BoardSimOptions options;
    options.cellCount = 32;
    options.sensorCount = 8;
    BoardProcess board(options);
    if (!board.start()) {
        std::printf("the simulated board did not start\n");
        return 1;
    }
    board.addToSettings(dir.filePath(QStringLiteral("voltaro.ini")));

    BMS_Window window;
    window.setComSelect(board.portName());
    window.form()->baud_select->setCurrentText(QStringLiteral("115200"));
    window.onOpenOffComButtonClicked();
    QSignalSpy cells(window.engine(), &CommThread::setCellVoltage);
    if (!QTest::qWaitFor([&] { return window.form()->connent_bms_button->isEnabled(); }, 5000)) {
        std::printf("the port did not open\n");
        return 1;
    }
    QTest::qWait(300); // the start request's link report settles
    window.onConnectBMSButtonClicked();
    if (!QTest::qWaitFor([&] { return !cells.isEmpty(); }, 10000)) {
        std::printf("no cell voltages arrived\n");
        return 1;
    }

    Client trips;
    trips.calls = calls;
    runUntilFinished(trips);
    printLatency("round trip ping", trips.pingMs);
    printLatency("round trip getCellVoltage (32)", trips.cellMs);

    const double idle = guiCpuPerSecond(seconds);
    Client poller;
    poller.job = Client::Poll;
    poller.pollSeconds = seconds;
    const double polling = guiCpuPerSecond(seconds, [&] {
        runUntilFinished(poller);
    });
    std::printf("%-34s %8.4f s CPU per s connected, %8.4f s while polling (%d rounds of %zu methods)\n",
                "GUI thread", idle, polling, poller.polled, std::size(getMethods));
    std::printf("%-34s %8.4f s CPU per s\n", "GUI thread extra at 10 Hz", polling - idle);
    if (trips.failures + poller.failures)
        std::printf("failed calls: %d\n", trips.failures + poller.failures);

    window.onConnectBMSButtonClicked();
    window.onOpenOffComButtonClicked();
    window.engine()->wait(5000);
    QTest::qWait(200); // the engine's last queued reports arrive

    // The record workbook, once the board no longer feeds the store.
    ChartsData *store = window.charts();
    fillHour(store);
    if (store->sampleCount() != hour) {
        std::printf("the store holds %lld samples, not %d\n", store->sampleCount(), hour);
        return 1;
    }
    Client saver;
    saver.job = Client::Save;
    saver.savePath = dir.filePath(QStringLiteral("hour.xlsx"));
    const double before = ProcessMemory::residentMb();
    const bool peakReset = ProcessMemory::resetPeak();
    runUntilFinished(saver);
    const double peak = ProcessMemory::peakResidentMb();
    std::printf("%-34s %8.3f s, answered %d, %.1f MB file; resident %.1f MB before, peak growth %.1f MB%s\n",
                "saveBmsData, 3,600 samples", saver.saveMs / 1000.0, int(saver.saved),
                QFileInfo(saver.savePath).size() / 1048576.0, before, peak - before,
                peakReset ? "" : " (peak not reset: counts from the start)");
    return saver.saved == 1 ? 0 : 1;
}
