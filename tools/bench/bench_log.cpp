// Event-log page figures:
//  (a) a log read from the simulated board paced at 115200 baud through the
//      engine, the serial transport and the page on an offscreen form: records
//      per second beside the wire limit, the GUI thread's CPU per second of
//      the read, and its worst stall (the lateness of a 10 ms timer); the log
//      page is the tab on screen, as when a person watches the read;
//  (b) 65535 records added to the page: cost per row over the first and the
//      last thousand;
//  (c) the 65535-row workbook: median of five saves, beside libxlsxwriter's
//      own time for the same cells.
//
//   bench_log [records-to-read [seconds-limit]]

#include "boardsim.h"
#include "commthread.h"
#include "logview.h"
#include "logworkbook.h"
#include "pagedialogs.h"
#include "serialframe.h"
#include "threadcpu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One constant paces the simulated board, names the port speed and sets the wire limit, so the
// measured rate and the limit it is divided by stay on the same footing.
constexpr int baud = 115200;
constexpr int bitsPerByte = 10;
// The wire limit assumes one request and one reply for each record, with no gap between them. The
// payloads come to 5 + 11 = 16 bytes, plus the frame overhead twice.
constexpr int readRequestBytes = 5 + SerialFrame::overhead;  // command, length, record index
constexpr int recordReplyBytes = 11 + SerialFrame::overhead; // command, length, 8-byte record
constexpr int tableRows = 65535;

// Takes the engine's log text and drops it, so showing it adds nothing to the figures. Q_OBJECT in
// a .cpp file is what makes the moc include at the end necessary.
class NullLog : public QObject
{
    Q_OBJECT
public slots:
    void addLog(const QString &) {}
};

// Lateness of a 10 ms timer: how long the GUI thread was kept from it.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        // Qt's default coarse timers allow themselves some slack, which would mix with the
        // lateness measured here.
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            // The first tick only sets the baseline. After that, ticks at 10 ms and 35 ms give 25
            // - 10 = 15 ms of lateness. An early tick gives a negative figure, which max()
            // discards.
            if (last > 0)
                worst = std::max(worst, (now - last) / 1e6 - intervalMs);
            last = now;
        });
        clock.start();
        timer.start(intervalMs);
    }
    double worstMs() const { return worst; }

private:
    static constexpr int intervalMs = 10;
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double worst = 0;
};

// Members are destroyed in reverse order, so `dialogs`, which the view is given, outlives the
// window because it is declared first.
struct Page
{
    Page()
    {
        // The form has to be filled in before the view is built, as the view is handed `ui`.
        ui.setupUi(&window);
        view = new LogView(ui, dialogs, &window);
        window.show();
    }
    PageDialogs dialogs;
    QMainWindow window;
    Ui_MainWindow ui;
    LogView *view;
};

// Makes a repeatable log of n records one hour apart. The time starts over after 20000 records, so
// record 20000 has the same time as record 0 and times are neither unique nor always rising in
// longer logs. The two quint8 fields stay within 17 to 39 and 0 to 15, the last one within 2731 to
// 3330.
QVector<EventLog::Record> records(int n)
{
    QVector<EventLog::Record> out;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    for (int i = 0; i < n; ++i)
        out.append({start.addSecs(3600LL * (i % 20000)), quint8(17 + i % 23), quint8(i % 16), quint16(2731 + i % 600)});
    return out;
}

// Brings up board, engine and page, starts the read through the page's own button handler and runs
// the event loop until the read ends or `secondsLimit` passes. A read cut short still gives valid
// rates, as they use the records received and the time actually taken.
void benchRead(int count, int secondsLimit)
{
    BoardSimOptions o;
    o.drift = false;
    o.paceSpeed = baud;
    o.eventLog = records(count);
    BoardSim sim(o);
    NullLog log;
    CommThread engine(&log);
    Page page;
    page.ui.set_and_version->setCurrentWidget(page.ui.log);
    // The page's requests to read and stop go to the engine; the rows and the state of the read
    // come back to the page.
    QObject::connect(page.view, &LogView::getLogData, &engine, &CommThread::getReadLog);
    QObject::connect(page.view, &LogView::getLogStop, &engine, &CommThread::getReadLogStop);
    QObject::connect(&engine, &CommThread::setLog, page.view, &LogView::addLogRow);
    QObject::connect(&engine, &CommThread::setLogInfo, page.view, &LogView::getLogStateInfo);

    // The spy has to exist before the port is opened, or the engine's report could be missed and
    // the wait below would time out.
    QSignalSpy info(&engine, &CommThread::setPortInfo);
    if (!sim.start()) {
        std::printf("read: the simulated board did not start\n");
        return;
    }
    engine.getComNameBaudSignal(sim.portName(), QString::number(baud));
    engine.getPortHandle(CommThread::OpenPort);
    engine.start();
    if (!QTest::qWaitFor([&] { return !info.isEmpty(); }, 5000)) {
        std::printf("read: port did not open\n");
        return;
    }
    QTest::qWait(1500); // the open's own report settles first
    engine.getPortHandle(CommThread::ConnectBms);
    if (!QTest::qWaitFor([&] { return sim.requests().size() >= 7; }, 10000)) {
        std::printf("read: link did not come up\n");
        return;
    }

    // A plain event loop, as the window runs: QTest::qWaitFor sleeps 10 ms
    // between its passes, which would hold every reply back.
    QEventLoop loop;
    bool done = false;
    // With `loop` as context, the lambda runs in this thread, so `done` needs no lock. It is
    // connected after the page's own slot for the same signal, so the page has handled the final
    // state before the loop quits.
    QObject::connect(&engine, &CommThread::setLogInfo, &loop, [&](CommThread::LogStateInfo state) {
        if (state == CommThread::ReadLogDone || state == CommThread::ReadLogFailed) {
            done = state == CommThread::ReadLogDone;
            loop.quit();
        }
    });
    QTimer::singleShot(secondsLimit * 1000, &loop, &QEventLoop::quit);
    QStandardItemModel *model = page.view->tableModel();
    // Created just before the read, so the set-up and its waits do not count as stalls.
    StallMeter stalls;
    // The thread's CPU time is a running total that already includes the set-up, so only the
    // difference across the read is used.
    const double guiCpu0 = ThreadCpu::byThreadName().value(QStringLiteral("GUI"));
    QElapsedTimer t;
    t.start();
    page.view->onReadLogButtonClicked();
    loop.exec();
    const double elapsed = t.nsecsElapsed() / 1e9;
    const double guiCpu = ThreadCpu::byThreadName().value(QStringLiteral("GUI")) - guiCpu0;
    // The count comes from the progress bar, not the table, as a record need not make a row. That
    // is why the table's row count is printed separately.
    const int received = page.view->readProgress()->value();
    // 115200 / 10 gives 11520 bytes per second, divided by the bytes one record costs in both
    // directions.
    const double wireLimit = double(baud) / bitsPerByte / (readRequestBytes + recordReplyBytes);
    std::printf("(a) read %d of %d records%s in %.1f s: %.0f rec/s, wire limit %.0f rec/s (ratio %.2f), "
                "table rows %d\n",
                received, count, done ? "" : " (time limit)", elapsed, received / elapsed, wireLimit,
                received / elapsed / wireLimit, model->rowCount());
    std::printf("    GUI thread CPU during the read: %.3f s/s, %.3f ms per record\n", guiCpu / elapsed,
                received > 0 ? 1000.0 * guiCpu / received : 0.0);
    std::printf("    GUI thread worst stall during the read: %.1f ms\n", stalls.worstMs());
    // The engine is closed and given up to 10 s to finish before the board stops, so the board is
    // still there while the port closes.
    engine.getPortHandle(CommThread::ClosePort);
    engine.wait(10000);
    sim.stop();
}

// Leaves the page filled for benchWorkbook, which saves this same table, so it has to run first.
// The records are made before the timer starts.
void benchRows(Page &page)
{
    const QVector<EventLog::Record> given = records(tableRows);
    page.view->getOperationLevel(2); // every record makes a row
    QElapsedTimer t;
    double firstMs = 0;
    double lastMs = 0;
    t.start();
    for (int i = 0; i < tableRows; ++i) {
        // Rows 0 to 999 are in at this point. The restart below then times rows 64535 to 65534
        // alone. The two spans stay apart only while `tableRows` is at least 2000.
        if (i == 1000)
            firstMs = t.nsecsElapsed() / 1e6;
        if (i == tableRows - 1000)
            t.restart();
        LogRowData row;
        row.time = given.at(i).time.toSecsSinceEpoch();
        row.eventCode = given.at(i).code;
        row.value = given.at(i).value;
        row.location = given.at(i).location;
        page.view->addLogRow(row);
    }
    lastMs = t.nsecsElapsed() / 1e6;
    std::printf("(b) %d rows added: %.4f ms per row over the first thousand, %.4f ms over the last thousand\n",
                page.view->tableModel()->rowCount(), firstMs / 1000, lastMs / 1000);
}

// Sorts its own copy, so the caller's order is kept. The vector must not be empty; of five values
// it returns the third smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void benchWorkbook(Page &page)
{
    QTemporaryDir dir;
    const QStandardItemModel *model = page.view->tableModel();
    LogWorkbook::Header header;
    header.serialNumber = QStringLiteral("VT-12345");
    header.hardwareVersion = QStringLiteral("1.2");
    header.softwareVersion = QStringLiteral("2.3");
    header.recordingTime = QStringLiteral("2026-12-17  08:00:00");
    header.labels = {QStringLiteral("Serial Number"), QStringLiteral("Hardware Version"),
                     QStringLiteral("Software Version"), QStringLiteral("Recording Time")};
    header.columns = {QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Value"),
                      QStringLiteral("Event location")};
    std::vector<double> saves;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        // The callback reads each cell through item(), so every cell of the table must hold an
        // item. Fetching the text counts towards this time, whereas the library runs below get
        // their cells ready-made.
        const bool ok = LogWorkbook::write(dir.filePath(QStringLiteral("log.xlsx")), header, model->rowCount(),
                                           [model](int row, int column) { return model->item(row, column)->text(); });
        saves.push_back(t.nsecsElapsed() / 1e9);
        if (!ok)
            std::printf("(c) save failed\n");
    }

    // The library alone: the same cells, already UTF-8, one format, in each
    // mode it offers.
    std::vector<QByteArray> cells;
    cells.reserve(size_t(model->rowCount()) * LogWorkbook::tableColumns);
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < LogWorkbook::tableColumns; ++c)
            cells.push_back(model->item(r, c)->text().toUtf8());
    // The modes below keep bare pointers into this array, so it has to outlive them.
    const QByteArray shm = "/dev/shm";
    struct Mode
    {
        const char *name;
        bool constantMemory;
        const char *tmpdir;
        bool ours; // the mode the log workbook writes in
    };
    const Mode modes[] = {
        {"constant memory, inline strings", true, nullptr, true},
        {"shared strings", false, nullptr, false},
        {"constant memory, temporary files in /dev/shm", true, shm.constData(), false},
        {"shared strings, temporary files in /dev/shm", false, shm.constData(), false},
    };
    std::printf("(c) %d-row workbook: median of five saves %.3f s\n", model->rowCount(), median(saves));
    for (const Mode &mode : modes) {
        std::vector<double> library;
        for (int i = 0; i < 5; ++i) {
            const QByteArray name = QFile::encodeName(dir.filePath(QStringLiteral("raw.xlsx")));
            QElapsedTimer t;
            t.start();
            lxw_workbook_options options = {};
            options.constant_memory = mode.constantMemory ? LXW_TRUE : LXW_FALSE;
            // A null directory leaves the library to its default place for temporary files.
            options.tmpdir = const_cast<char *>(mode.tmpdir);
            lxw_workbook *book = workbook_new_opt(name.constData(), &options);
            lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
            lxw_format *format = workbook_add_format(book);
            format_set_font_size(format, 12);
            // Cells go in row by row, which constant-memory mode requires, since it writes out a
            // row once a later one begins. The first cell lands in row index 6, column 0, and the
            // cell at k = tableColumns starts row 7.
            for (size_t k = 0; k < cells.size(); ++k)
                worksheet_write_string(sheet, lxw_row_t(6 + k / LogWorkbook::tableColumns),
                                       lxw_col_t(k % LogWorkbook::tableColumns), cells[k].constData(), format);
            // Closing is what assembles the file, so it belongs inside the timed span. It also
            // frees the workbook with its sheet and format.
            workbook_close(book);
            library.push_back(t.nsecsElapsed() / 1e9);
        }
        std::printf("    libxlsxwriter alone for the same cells, %s: %.3f s (%lld bytes)", mode.name, median(library),
                    static_cast<long long>(QFileInfo(dir.filePath(QStringLiteral("raw.xlsx"))).size()));
        // Only the mode the log workbook itself uses gives a like-for-like ratio. A median of 1.2
        // s against 1.0 s prints x1.20 ok, and 1.3 s prints OVER; the exit code stays 0 either
        // way.
        if (mode.ours) {
            const double ratio = median(saves) / median(library);
            std::printf("; the workbook x%.2f %s", ratio, ratio <= 1.25 ? "ok" : "OVER");
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this has to come first. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("voltaro.*.debug=false"));
    // atoi gives 0 for text that is not a number, which max() raises to 1, so a mistyped count
    // reads a single record.
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const int limit = argc > 2 ? std::max(1, atoi(argv[2])) : 60;
    benchRead(count, limit);
    // A new page, not the one used for the read, so the row costs start from an empty table.
    Page page;
    benchRows(page);
    benchWorkbook(page);
    return 0;
}

#include "bench_log.moc"
