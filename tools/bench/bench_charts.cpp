// Chart and record figures over a day of samples one second apart (86,400;
// 32 cells, 16 sensors), fed through the store's slots on a simulated clock
// while both chart pages follow:
//  - a page's redraw (its slot plus painting the view at its size), median and
//    worst of 50, following while samples arrive and frozen at zoom 1024
//    mid-span, at 10 minutes and at 24 hours;
//  - the store's cost per sample over the first and the last 1,000;
//  - resident growth over the day;
//  - the record workbook beside a plain constant-memory libxlsxwriter write of
//    the same cells, and the peak extra memory of the write at 8,640 and
//    86,400 rows.
//
//   bench_charts [folder]        (runs on the offscreen platform unless
//                                 QT_QPA_PLATFORM says otherwise; with a
//                                 folder the workbooks are kept there)

#include "bms_window.h"
#include "chartsdata.h"
#include "currtempchartsview.h"
#include "volchartsview.h"
#include "benchsamples.h"
#include "processmemory.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtCharts/QChartView>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int cells = 32;
constexpr int sensors = 16;
// Counted in samples, as is day: one sample stands for one second, so both are compared with
// Bench::taken.
constexpr int tenMinutes = 600;
constexpr int day = 86400;
// Redraws per page and state, and also the samples measurePages feeds on each call; main relies on
// the second meaning to end at exactly 86,400.
constexpr int rounds = 50;
// Milliseconds since the epoch; sample k is fed while the clock reads startMs + k * 1000, and
// plainWrite works out its time column the same way.
constexpr qint64 startMs = 1797465600000;

using ProcessMemory::peakResidentMb;
using ProcessMemory::residentMb;
using ProcessMemory::resetPeak;

// Owns the window and drives its store and pages by hand. The store's clock lambda captures this,
// so the object has to stay where it was built.
struct Bench
{
    // Must stay the first member: members are initialised in order of declaration, and the three
    // pointers below are fetched from it.
    BMS_Window window;
    ChartsData *store = window.charts();
    VolChartsView *vol = window.voltageChart();
    CurrTempChartsView *cur = window.currentChart();
    qint64 ms = startMs;
    // Samples fed so far, and so also the index of the next one.
    int taken = 0;

    Bench()
    {
        emit window.setOperationLevel(2);
        // The three timers stop before the wait below runs the event loop. Left running, they
        // could add samples or redraws of their own between the measured ones.
        store->sampleTimer()->stop();
        vol->redrawTimer()->stop();
        cur->redrawTimer()->stop();
        store->setClock([this] { return ms; });
        // The store and the pages are told the counts separately; they have to match the ones
        // sample() passes to benchSample.
        store->resetCellCount(cells);
        vol->setCellCount(cells);
        cur->setTempNumber(sensors);
        store->resetTempNumber(sensors);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::printf("the window was not exposed\n");
    }

    // One sample through the slots the engine feeds; nanoseconds it took.
    qint64 sample()
    {
        // Built before the timer starts, so that making the test data is not charged to the store.
        const BenchSample s = benchSample(taken, cells, sensors);
        QElapsedTimer timer;
        timer.start();
        feedSample(store, s);
        const qint64 ns = timer.nsecsElapsed();
        // The clock moves only after the feed, so the store sees one unchanging time for the whole
        // sample.
        ms += 1000;
        ++taken;
        return ns;
    }

    // Redraw plus painting at the view's size, in ms; the slot's share is
    // added to slotMs.
    static double redraw(const std::function<void()> &slot, QWidget *view, double &slotMs)
    {
        QElapsedTimer timer;
        timer.start();
        slot();
        // Read before the painting, while the same timer runs on: slotMs gathers the slot's part
        // and the return value covers both.
        slotMs += timer.nsecsElapsed() / 1e6;
        // grab() renders at once into a pixmap, so the painting falls inside the timed span
        // instead of waiting for a paint event.
        const QPixmap painted = view->grab();
        Q_UNUSED(painted);
        return timer.nsecsElapsed() / 1e6;
    }
};

// All three in milliseconds; median and worst cover slot plus painting, slotMean the slot alone.
struct Figures
{
    double median;
    double worst;
    double slotMean;
};

Figures summarise(QVector<double> times, double slotMs)
{
    // The list was taken by value, so sorting leaves the caller's order alone. It must not be
    // empty. With 50 times the median is index 25, the upper of the two middle values.
    std::sort(times.begin(), times.end());
    return {times.at(times.size() / 2), times.last(), slotMs / times.size()};
}

// Both pages following, a sample arriving before each redraw; then frozen at
// zoom 1024 in the middle of the span.
void measurePages(Bench &b, Figures out[4])
{
    // The order voltage following, current following, voltage frozen, current frozen is shared by
    // slot, out and the names in main; change them together.
    QVector<double> volFollow, curFollow, volFrozen, curFrozen;
    double slot[4] = {};
    for (int r = 0; r < rounds; ++r) {
        // One sample serves both pages, so a call moves the bench on by 50 samples, not 100.
        b.sample();
        volFollow.append(Bench::redraw([&b] { b.vol->timerOut(); }, b.vol, slot[0]));
        curFollow.append(Bench::redraw([&b] { b.cur->timerOut(); }, b.cur->chartView(), slot[1]));
    }
    while (b.vol->zoom() < VolChartsView::maxZoom)
        b.vol->onVoltageChartsEnlargeClicked();
    while (b.cur->zoom() < CurrTempChartsView::maxZoom)
        b.cur->onCurrentChartsEnlargeClicked();
    // No samples are fed here, so these rounds redraw unchanged data.
    for (int r = 0; r < rounds; ++r) {
        volFrozen.append(Bench::redraw([&b] { b.vol->timerOut(); }, b.vol, slot[2]));
        curFrozen.append(Bench::redraw([&b] { b.cur->timerOut(); }, b.cur->chartView(), slot[3]));
    }
    // The same pages go on through the rest of the day and are measured again at its end, so the
    // zoom is not left in place.
    b.vol->onVoltageChartsResetClicked();
    b.cur->onCurrentChartsResetClicked();
    out[0] = summarise(volFollow, slot[0]);
    out[1] = summarise(curFollow, slot[1]);
    out[2] = summarise(volFrozen, slot[2]);
    out[3] = summarise(curFrozen, slot[3]);
}

// The record workbook's cells written straight through libxlsxwriter in
// constant memory, with the same texts and numbers; seconds.
double plainWrite(const QString &path, int rows)
{
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options = {};
    // In this mode libxlsxwriter keeps only the current row in memory and writes it out when a
    // later one begins, so rows have to be written in ascending order.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *table = workbook_add_format(book);
    format_set_font_size(table, 12);
    format_set_pattern(table, LXW_PATTERN_SOLID);
    format_set_bg_color(table, 0xEEECE1);
    format_set_align(table, LXW_ALIGN_CENTER);
    format_set_align(table, LXW_ALIGN_VERTICAL_CENTER);
    for (int k = 0; k < rows; ++k) {
        // Rows are zero-based: the first sample lands in sheet row 13.
        const lxw_row_t row = lxw_row_t(12 + k);
        const QByteArray time = "'" + QDateTime::fromMSecsSinceEpoch(startMs + k * 1000LL)
                                          .toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss")).toLatin1();
        worksheet_write_string(sheet, row, 0, time.constData(), table);
        worksheet_write_number(sheet, row, 1, cells * 3300, table);
        worksheet_write_number(sheet, row, 2, currentMa(k), table);
        for (lxw_col_t c = 3; c < 9; ++c)
            worksheet_write_number(sheet, row, c, 30.0, table);
        worksheet_write_string(sheet, row, 9, ("0x" + QByteArray::number(1, 16)).constData(), table);
        worksheet_write_string(sheet, row, 10, ("0x" + QByteArray::number(5, 16)).constData(), table);
        // The 32 cells take columns 11 to 42 and the 16 sensors 43 to 58, which makes 59 columns a
        // row.
        for (int i = 0; i < cells; ++i)
            worksheet_write_number(sheet, row, lxw_col_t(11 + i), cellMv(k, i), table);
        for (int j = 0; j < sensors; ++j)
            worksheet_write_number(sheet, row, lxw_col_t(11 + cells + j), double(sensorC(k, j)), table);
    }
    // Closing assembles the file and frees the workbook with its sheet and format, so it belongs
    // inside the timed span and nothing may use them afterwards.
    workbook_close(book);
    return timer.nsecsElapsed() / 1e9;
}

struct WriteFigures
{
    double seconds;
    double peakExtraMb;
};

WriteFigures recordWrite(ChartsData *store, const QString &path)
{
    // The baseline is taken and the peak reset right before the write, so that the difference
    // belongs to this write and not to an earlier, higher peak.
    const double before = residentMb();
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const int result = store->writeRecordWorkbook(path, QStringLiteral("bench"), {}, {}, {});
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A failure is only printed; the figures are still returned.
    if (result != 0)
        std::printf("the record workbook was not written (%d)\n", result);
    return {seconds, peakResidentMb() - before};
}

double meanMicroseconds(const QVector<qint64> &ns)
{
    double sum = 0;
    for (qint64 n : ns)
        sum += double(n);
    return sum / ns.size() / 1000.0;
}

double medianMicroseconds(QVector<qint64> ns)
{
    // Needs at least one value; sorts its own copy.
    std::sort(ns.begin(), ns.end());
    return ns.at(ns.size() / 2) / 1000.0;
}

void printRatio(const char *what, Figures early, Figures late, double limit)
{
    constexpr double frameMs = 16;
    // Compares medians, so a single slow redraw does not decide the verdict: 4 ms early and 5 ms
    // late give x1.25, within a limit of 1.5. The 16 ms check takes the slower of the two medians.
    const double ratio = late.median / early.median;
    std::printf("%-30s 10 min median %6.2f ms worst %6.2f (slot %5.2f) | 24 h median %6.2f ms worst %6.2f "
                "(slot %5.2f) | x%.2f %s | 16 ms: %s\n",
                what, early.median, early.worst, early.slotMean, late.median, late.worst, late.slotMean, ratio,
                ratio <= limit ? "ok" : "OVER", std::max(early.median, late.median) <= frameMs ? "within" : "over");
}

}

int main(int argc, char **argv)
{
    // Has to come before QApplication, which picks its platform plugin when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("voltaro.*.debug=false"));
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QDir output(argc > 1 ? QDir(QString::fromLocal8Bit(argv[1])).absolutePath() : dir.path());
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());

    // Declared after app and dir, so the widgets are destroyed while the application and the
    // temporary folder still exist.
    Bench b;
    // Taken once the window is up, so its own memory does not count as growth.
    const double residentStart = residentMb();
    QVector<qint64> firstSamples;
    QVector<qint64> lastSamples;
    Figures early[4];
    Figures late[4];
    WriteFigures tenthWrite{};
    // Stops at 86,350, leaving the last 50 samples to the final measurePages.
    while (b.taken < day - rounds) {
        const qint64 ns = b.sample();
        if (b.taken <= 1000)
            firstSamples.append(ns);
        else if (b.taken > day - rounds - 1000)
            lastSamples.append(ns);
        // The pages follow once a minute of samples.
        if (b.taken % 60 == 0) {
            b.vol->timerOut();
            b.cur->timerOut();
        }
        // Reached once: measurePages itself moves taken from 600 to 650.
        if (b.taken == tenMinutes)
            measurePages(b, early);
        if (b.taken == day / 10)
            tenthWrite = recordWrite(b.store, output.filePath(QStringLiteral("tenth.xlsx")));
    }
    measurePages(b, late);
    // Read before the two full-day workbooks are written, which keeps their memory out of the
    // growth figure.
    const double residentDay = residentMb();

    std::printf("%d samples, %d cells, %d sensors; plot %d px wide\n", b.taken, cells, sensors, b.vol->width());
    const char *names[4] = {"voltage page, following", "current page, following", "voltage page, frozen at 1024",
                            "current page, frozen at 1024"};
    for (int i = 0; i < 4; ++i)
        printRatio(names[i], early[i], late[i], 1.5);
    const double first = meanMicroseconds(firstSamples);
    const double last = meanMicroseconds(lastSamples);
    std::printf("%-36s first 1,000 mean %6.2f us median %6.2f | last 1,000 mean %6.2f us median %6.2f | x%.2f\n",
                "store, per sample", first, medianMicroseconds(firstSamples), last, medianMicroseconds(lastSamples),
                last / first);
    std::printf("%-36s %6.1f MB %s\n", "resident growth over the day", residentDay - residentStart,
                residentDay - residentStart < 100 ? "ok" : "OVER");

    // taken is 86,400 by now, so both writers produce the same number of sample rows.
    const double plain = plainWrite(output.filePath(QStringLiteral("plain.xlsx")), b.taken);
    const WriteFigures full = recordWrite(b.store, output.filePath(QStringLiteral("day.xlsx")));
    std::printf("%-36s %6.2f s | plain libxlsxwriter %6.2f s | x%.2f %s\n", "record workbook, 86,400 rows",
                full.seconds, plain, full.seconds / plain, full.seconds / plain <= 1.25 ? "ok" : "OVER");
    std::printf("%-36s %6.1f MB at 8,640 rows | %6.1f MB at 86,400 rows\n", "record workbook, peak extra memory",
                tenthWrite.peakExtraMb, full.peakExtraMb);
    return 0;
}
