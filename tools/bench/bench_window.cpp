// Window figures: time from start to the main window shown; the CPU per
// second of the whole process and of its GUI thread with the port closed,
// with the port open and no board connected, connected to a 32-cell
// simulated board (with a line per thread, and the CPU per request of the
// process and of each thread, requests counted as the replies the engine
// took in), and connected with the board silent; language switches with every page filled (map 4, 2000 log rows, 32
// cells). The simulated board runs as its own program, a child process, so
// the CPU figures are the tool's alone; its own CPU is printed apart.
//
//   bench_window [seconds]      (runs on the offscreen platform unless
//                                QT_QPA_PLATFORM says otherwise)

#include "bms_window.h"
#include "boardprocess.h"
#include "threadcpu.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>

namespace {

constexpr int logRowCount = 2000;
constexpr int switchPresses = 10; // five each way

// CPU seconds used by the calling thread.
double threadCpuSeconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
#else
    return double(std::clock()) / CLOCKS_PER_SEC;
#endif
}

// Runs the event loop for `ms`. QTest::qWait sleeps 10 ms between its passes,
// which holds back the replies and wakes the GUI thread on its own.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU per second over `seconds` of running the event loop: this process, its
// GUI thread, each of its threads by name, and the board's process.
struct CpuRate
{
    double process;
    double gui;
    QMap<QString, double> threads; // CPU per second, by thread name
    double board;
    double seconds;
    QMap<QString, double> wakes; // per second, by thread name
};

CpuRate measureIdle(double seconds, const BoardProcess &board)
{
    const double process0 = ThreadCpu::ofThisProcess();
    const double gui0 = threadCpuSeconds();
    const ThreadCpu::Threads threads0 = ThreadCpu::Threads::now();
    const double board0 = board.cpuSeconds();
    QElapsedTimer t;
    t.start();
    idle(int(seconds * 1000));
    const double elapsed = t.elapsed() / 1000.0;
    const ThreadCpu::Threads threads = ThreadCpu::Threads::now().since(threads0);
    CpuRate rate{(ThreadCpu::ofThisProcess() - process0) / elapsed, (threadCpuSeconds() - gui0) / elapsed,
                 threads.cpu, (board.cpuSeconds() - board0) / elapsed, elapsed, threads.wakes};
    for (QMap<QString, double> *figures : {&rate.threads, &rate.wakes})
        for (double &figure : *figures)
            figure /= elapsed;
    return rate;
}

void printIdle(const char *what, const CpuRate &rate)
{
    std::printf("%-34s %8.4f s CPU per s (GUI thread %.4f; board process %.4f)\n", what, rate.process, rate.gui,
                rate.board);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("voltaro.*.debug=false"));
    const double seconds = argc > 1 ? QByteArray(argv[1]).toDouble() : 5.0;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());

    BoardSimOptions options;
    options.cellCount = 32;
    options.sensorCount = 8;
    options.memoryMapVersion = 4; // parameter map 4 on the configuration page
    BoardProcess board(options);
    if (!board.start()) {
        std::printf("the simulated board did not start\n");
        return 1;
    }
    board.addToSettings(dir.filePath(QStringLiteral("voltaro.ini")));

    QElapsedTimer shown;
    shown.start();
    BMS_Window window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000))
        std::printf("the window was not exposed\n");
    std::printf("%-34s %8.1f ms (%.1f ms since process start)\n", "window constructed and shown", shown.nsecsElapsed() / 1e6,
                sinceStart.nsecsElapsed() / 1e6);

    QTest::qWait(500);
    printIdle("process, port closed", measureIdle(seconds, board));

    window.setComSelect(board.portName());
    window.form()->baud_select->setCurrentText(QStringLiteral("115200"));
    window.onOpenOffComButtonClicked();
    // Counted directly, with no copy of the cells as a QSignalSpy would make:
    // the count is in the GUI thread's figure.
    int cells = 0;
    QObject::connect(window.engine(), &CommThread::setCellVoltage, [&cells] { ++cells; });
    // Counted in the engine's thread, so that counting costs the GUI thread nothing.
    std::atomic<quint64> replies{0};
    QObject::connect(window.engine(), &CommThread::setReadPackageCount, [&replies](quint64 count) { replies = count; });
    if (!QTest::qWaitFor([&] { return window.form()->connent_bms_button->isEnabled(); }, 5000)) {
        std::printf("the port did not open\n");
        return 1;
    }
    // The empty start request ends in a link report that shows the board as
    // linked until the first not-connected pass: let it settle, as a person would.
    QTest::qWait(300);
    printIdle("process, port open, not connected", measureIdle(seconds, board));
    // The first version reply after connecting builds the configuration
    // page's rows for the board's parameter map, once: that is the connect's
    // cost, printed apart, not the steady cost per reply measured after it.
    int versions = 0;
    QObject::connect(window.engine(), &CommThread::setVersion, [&versions] { ++versions; });
    const double connectGui0 = threadCpuSeconds();
    QElapsedTimer connecting;
    connecting.start();
    window.onConnectBMSButtonClicked();
    if (!QTest::qWaitFor([&] { return cells > 0 && versions > 0; }, 10000)) {
        std::printf("no cell voltages or versions arrived\n");
        return 1;
    }
    std::printf("%-34s %8.1f ms GUI thread CPU (%.0f ms)\n", "connect, until the versions are in",
                1000.0 * (threadCpuSeconds() - connectGui0), double(connecting.elapsed()));
    const int cells0 = cells;
    const quint64 replies0 = replies;
    const CpuRate connected = measureIdle(seconds, board);
    const double served = double(replies - replies0);
    std::printf("%-34s %8.3f s CPU per s (%d cell replies in %.1f s)\n", "GUI thread, connected, 32 cells",
                connected.gui, cells - cells0, seconds);
    printIdle("process, connected, 32 cells", connected);
    for (auto it = connected.threads.cbegin(); it != connected.threads.cend(); ++it)
        std::printf("  %-32s %8.4f s CPU per s\n", qPrintable(QStringLiteral("%1 thread").arg(it.key())), it.value());
    if (served > 0) {
        const double perRequest = 1000.0 * connected.seconds / served;
        std::printf("%-34s %8.3f ms (%.0f replies counted in %.1f s)\n", "process CPU per request, 32 cells",
                    connected.process * perRequest, served, connected.seconds);
        // Wakes: how often per request the thread went to sleep and was woken.
        std::printf("  %-32s %8.3f ms per reply    %5.2f wakes\n", "GUI thread", connected.gui * perRequest,
                    connected.wakes.value(QStringLiteral("GUI")) * perRequest / 1000.0);
        for (auto it = connected.threads.cbegin(); it != connected.threads.cend(); ++it)
            if (it.key() != QLatin1String("GUI"))
                std::printf("  %-32s %8.3f ms per request  %5.2f wakes\n",
                            qPrintable(QStringLiteral("%1 thread").arg(it.key())), it.value() * perRequest,
                            connected.wakes.value(it.key()) * perRequest / 1000.0);
    } else {
        std::printf("no replies counted while connected\n");
    }

    if (!board.setSilent(true)) {
        std::printf("the board did not go silent\n");
        return 1;
    }
    QTest::qWait(1500);
    printIdle("process, connected, board silent", measureIdle(seconds, board));
    board.setSilent(false);

    // Language switch with every page filled: the board's map on the
    // configuration page, a full log table, typed text in every edit. Timed
    // from the press until every page has re-rendered (the log page on the
    // language-change event) and the window has painted in the new language.
    emit window.setOperationLevel(4);
    QAbstractItemModel *logRows = window.form()->log_table_view->model();
    for (int i = 0; i < logRowCount; ++i)
        emit window.engine()->setLog(LogRowData{1700000000 + i * 3600LL, 17 + i % 23, quint64(i), quint64(i % 16)});
    const QList<QLineEdit *> edits = window.findChildren<QLineEdit *>();
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(QString::number(100 + i));
    QLayout *configRows = window.form()->config_grid_layout_1;
    const bool startsEnglish = window.form()->change_language_button->text() == QLatin1String("zh");
    QVector<double> times[2]; // first press's direction, then the other
    for (int press = 0; press < switchPresses; ++press) {
        QElapsedTimer sw;
        sw.start();
        window.form()->change_language_button->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::sendPostedEvents();
        window.repaint();
        times[press % 2].append(sw.nsecsElapsed() / 1e6);
    }
    std::printf("%-34s %d log rows (last: %s), %d configuration rows in the first column, %d line edits\n",
                "filled pages", logRows->rowCount(), qPrintable(logRows->index(logRowCount - 1, 1).data().toString()),
                configRows->count() / 3, int(edits.size()));
    for (int direction = 0; direction < 2; ++direction) {
        std::sort(times[direction].begin(), times[direction].end());
        std::printf("%-34s %8.1f ms median, %.1f min, %.1f max of %d\n",
                    (direction == 0) == startsEnglish ? "language switch, en to zh" : "language switch, zh to en",
                    times[direction].at(times[direction].size() / 2), times[direction].first(),
                    times[direction].last(), int(times[direction].size()));
    }
    window.onConnectBMSButtonClicked();
    window.onOpenOffComButtonClicked();
    window.engine()->wait(5000);
    return 0;
}
