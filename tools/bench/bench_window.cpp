// Window figures: time from start to the main window shown, the process CPU
// per second with the port closed, with the port open and no board connected,
// and with the board connected but silent, the GUI thread's CPU per second
// while connected to a 32-cell simulated board, and a language switch there
// and back with every page filled.
//
//   bench_window [seconds]      (runs on the offscreen platform unless
//                                QT_QPA_PLATFORM says otherwise)

#include "app/bms_window.h"
#include "tools/boardsim/boardsim.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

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

// CPU seconds used by the whole process.
double processCpuSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// Runs the event loop for `ms`. QTest::qWait sleeps 10 ms between its passes,
// which holds back the replies and wakes the GUI thread on its own.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Process and GUI-thread CPU per second over `seconds` of running the event loop.
struct CpuRate
{
    double process;
    double gui;
};

CpuRate measureIdle(double seconds)
{
    const double process0 = processCpuSeconds();
    const double gui0 = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    idle(int(seconds * 1000));
    const double elapsed = t.elapsed() / 1000.0;
    return {(processCpuSeconds() - process0) / elapsed, (threadCpuSeconds() - gui0) / elapsed};
}

void printIdle(const char *what, const CpuRate &rate)
{
    std::printf("%-34s %8.4f s CPU per s (GUI thread %.4f)\n", what, rate.process, rate.gui);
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
    BoardSim sim(options);
    if (!sim.start()) {
        std::printf("the simulated board did not start\n");
        return 1;
    }
    {
        QSettings s(dir.filePath(QStringLiteral("voltaro.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("ports/extra"), QStringList{sim.portName()});
    }

    QElapsedTimer shown;
    shown.start();
    BMS_Window window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000))
        std::printf("the window was not exposed\n");
    std::printf("%-34s %8.1f ms (%.1f ms since process start)\n", "window constructed and shown", shown.nsecsElapsed() / 1e6,
                sinceStart.nsecsElapsed() / 1e6);

    QTest::qWait(500);
    printIdle("process, port closed", measureIdle(seconds));

    window.setComSelect(sim.portName());
    window.form()->baud_select->setCurrentText(QStringLiteral("115200"));
    window.onOpenOffComButtonClicked();
    QSignalSpy cells(window.engine(), &CommThread::setCellVoltage);
    if (!QTest::qWaitFor([&] { return window.form()->connent_bms_button->isEnabled(); }, 5000)) {
        std::printf("the port did not open\n");
        return 1;
    }
    // The empty start request ends in a link report that shows the board as
    // linked until the first not-connected pass: let it settle, as a person would.
    QTest::qWait(300);
    printIdle("process, port open, not connected", measureIdle(seconds));
    window.onConnectBMSButtonClicked();
    if (!QTest::qWaitFor([&] { return !cells.isEmpty(); }, 10000)) {
        std::printf("no cell voltages arrived\n");
        return 1;
    }
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer t;
    t.start();
    idle(int(seconds * 1000));
    const double cpu = threadCpuSeconds() - cpu0;
    std::printf("%-34s %8.3f s CPU per s (%d cell replies in %.1f s)\n", "GUI thread, connected, 32 cells",
                cpu / (t.elapsed() / 1000.0), int(cells.size()), t.elapsed() / 1000.0);

    BoardSimFaults silent;
    silent.silent = true;
    sim.setFaults(silent);
    QTest::qWait(1500);
    printIdle("process, connected, board silent", measureIdle(seconds));
    sim.setFaults(BoardSimFaults());

    // Language switch with every page filled: from the press until every page
    // has re-rendered and the window has painted in the new language.
    emit window.setOperationLevel(4);
    const QList<QLineEdit *> edits = window.findChildren<QLineEdit *>();
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(QString::number(100 + i));
    for (const char *press : {"first", "second"}) {
        QElapsedTimer sw;
        sw.start();
        window.form()->change_language_button->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        window.repaint();
        std::printf("%-34s %8.1f ms (%d line edits kept)\n", qPrintable(QStringLiteral("language switch, %1 press").arg(QLatin1String(press))),
                    sw.nsecsElapsed() / 1e6, int(edits.size()));
    }
    window.onConnectBMSButtonClicked();
    window.onOpenOffComButtonClicked();
    window.engine()->wait(5000);
    return 0;
}
