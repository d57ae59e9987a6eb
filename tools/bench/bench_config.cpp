// Prints how long the parameter maps and configuration files take, in ms,
// and the configuration page with map 4 in the real window (offscreen):
// building its rows, showing and reading its values, and an upload and a
// download of its image against the simulated board at 115200 baud.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include "appsettings.h"
#include "bms_window.h"
#include "boardsim.h"
#include "configfileformat.h"
#include "configimage.h"
#include "configmap.h"
#include "configview.h"
#include "pagedialogs.h"
#include "parametermapformat.h"
#include "serialframe.h"

#include <ctime>

namespace {

constexpr int rounds = 20;
constexpr int largestBoard = 4;

double parseAllMaps()
{
    QElapsedTimer timer;
    timer.start();
    int parameters = 0;
    for (int board = 1; board <= 10; ++board) {
        ConfigMap model;
        if (model.loadLimitXml(ParameterMapFormat::resourcePath(board)) == 0)
            parameters += model.parseLimit().size();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return parameters > 0 ? ms : -1.0;
}

// Save and load of the largest map's values; -1 when a step fails.
double roundTrip(const QString &path, ConfigFileFormat::Format format, ConfigMap &model)
{
    QElapsedTimer timer;
    timer.start();
    const bool json = format == ConfigFileFormat::Json;
    const qint32 saved = json ? ConfigMap::saveJson(path, largestBoard, model.parameters())
                              : ConfigMap::saveXml(path, largestBoard, model.parameters());
    const qint32 loaded = json ? model.loadDataJson(path) : model.loadDataXml(path);
    const bool ok = saved == 0 && loaded == 0 && !model.readDataValues(format, largestBoard).isEmpty();
    const double ms = timer.nsecsElapsed() / 1e6;
    return ok ? ms : -1.0;
}

void report(QTextStream &out, const char *what, const QVector<double> &ms)
{
    double best = ms.first();
    double sum = 0.0;
    for (double v : ms) {
        best = qMin(best, v);
        sum += v;
    }
    out << what << ": best " << QString::number(best, 'f', 3) << " ms, mean "
        << QString::number(sum / ms.size(), 'f', 3) << " ms over " << ms.size() << " rounds\n";
}

// Counts boxes in place of showing them: a modal box would stop the run.
class CountedBoxes : public PageDialogs
{
public:
    int shown = 0;
    void warning(QWidget *, const QString &, const QString &) override { ++shown; }
};

// Map 4 with values its limits accept: low limits and first choices.
ConfigParameterList validList()
{
    ConfigMap model;
    model.loadLimitXml(ParameterMapFormat::resourcePath(largestBoard));
    const ConfigParameterList list = model.parseLimit();
    for (const auto &p : list)
        p->value = p->type == ComboBox ? p->options.value(0).value : p->min;
    return list;
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Bytes on the wire for one request and its reply, framing included.
int wireBytes(int requestData, int replyData)
{
    constexpr int payloadHeader = 3; // command, 16-bit length
    return 2 * (SerialFrame::overhead + payloadHeader) + requestData + replyData;
}

// The page's own steps with map 4, best of a few rounds.
bool benchPage(QTextStream &out, BMS_Window &window)
{
    ConfigView *page = window.configPage();
    QVector<double> build, show, read;
    const QByteArray image = packConfigImage(validList());
    for (int i = 0; i < 5; ++i) {
        emit window.engine()->setVersion(0, 0, 1);
        QElapsedTimer timer;
        timer.start();
        emit window.engine()->setVersion(0, 0, largestBoard);
        build.append(msSince(timer));
        if (page->parameters().size() != 230)
            return false;
        timer.restart();
        emit window.engine()->setUploadConfigData(image);
        show.append(msSince(timer));
        emit window.setBMSConnectState(true);
        QSignalSpy sent(page, &ConfigView::setConfigDownload);
        timer.restart();
        page->onDownloadConfigButtonClicked();
        read.append(msSince(timer));
        if (sent.size() != 1 || sent.at(0).at(1).toByteArray() != image)
            return false;
        emit window.setBMSConnectState(false);
    }
    report(out, "map 4 page: build rows (map load included)", build);
    report(out, "map 4 page: show values of an uploaded image", show);
    report(out, "map 4 page: read entries and pack", read);
    return true;
}

// Waits for an engine report in a plain event loop, as the window runs:
// QTest::qWaitFor sleeps 10 ms between its passes, which would hold every
// reply back.
bool waitForReport(CommThread *engine, CommThread::ConfigResetInfo code, int timeoutMs)
{
    QEventLoop loop;
    bool seen = false;
    QObject::connect(engine, &CommThread::setConfigResetInfo, &loop, [&](CommThread::ConfigResetInfo report) {
        if (report == code) {
            seen = true;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return seen;
}

// CPU milliseconds of the calling thread, finer than /proc's clock ticks.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void reportTransfer(QTextStream &out, const QString &what, double ms, double wireMs, double guiCpuMs, int requests)
{
    out << what << ": " << QString::number(ms, 'f', 1) << " ms; wire-time limit " << QString::number(wireMs, 'f', 1)
        << " ms (ratio " << QString::number(wireMs / ms, 'f', 2) << "); GUI thread CPU "
        << QString::number(guiCpuMs / requests, 'f', 3) << " ms per request" << Qt::endl;
}

// Upload and download of map 4's image through the window's buttons against
// the simulated board paced at 115200 baud.
bool benchLink(QTextStream &out, BMS_Window &window, const BoardSim &sim, int baud)
{
    Ui_MainWindow *ui = window.form();
    CommThread *engine = window.engine();
    bool ok = false;
    {
        window.onSelectComClicked();
        ui->com_select->setCurrentText(sim.portName());
        ui->baud_select->setCurrentText(QString::number(baud));
        ui->open_off_com_button->click();
        ok = QTest::qWaitFor([ui] { return ui->connent_bms_button->isEnabled(); }, 5000);
        if (ok) {
            // A connect given while the engine thread still settles after the
            // open can be lost; a person never clicks that fast.
            QTest::qWait(200);
            ui->connent_bms_button->click();
            ok = QTest::qWaitFor([&] { return window.configPage()->boardType() == largestBoard
                                              && ui->upload_config_button->isEnabled(); }, 10000);
        }
        const int length = configImageLength(window.configPage()->parameters());
        const int chunks = (length + 15) / 16;
        if (ok) {
            // The click meets the link polling under a plain event loop, as in
            // the window, not a reply held back by the wait's sleep.
            QEventLoop settle;
            QTimer::singleShot(300, &settle, &QEventLoop::quit);
            settle.exec();
            const double cpu0 = threadCpuMs();
            QElapsedTimer timer;
            timer.start();
            ui->upload_config_button->click();
            ok = waitForReport(engine, CommThread::ConfigUploadDone, 30000);
            // A read past the last chunk ends the upload: it is on the wire too.
            const double wireMs = 1000.0 * 10 * (chunks + 1) * wireBytes(4, 4 + 16) / baud;
            reportTransfer(out, QStringLiteral("map 4 upload (%1 bytes, %2 reads)").arg(length).arg(chunks + 1),
                           msSince(timer), wireMs, threadCpuMs() - cpu0, chunks + 1);
        }
        if (ok) {
            const double cpu0 = threadCpuMs();
            QElapsedTimer timer;
            timer.start();
            ui->download_config_button->click();
            ok = waitForReport(engine, CommThread::ConfigDownloadDone, 30000);
            const double wireMs = 1000.0 * 10 * (chunks * wireBytes(4 + 16, 4) + wireBytes(4, 4)) / baud;
            reportTransfer(out, QStringLiteral("map 4 download (%1 bytes, %2 writes)").arg(length).arg(chunks + 1),
                           msSince(timer), wireMs, threadCpuMs() - cpu0, chunks + 1);
        }
    }
    engine->getPortHandle(CommThread::ClosePort);
    engine->wait(5000);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "voltaro.*.debug=false");
    QApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // The window writes ./log.txt and reads its settings; neither may touch the user's.
    QDir::setCurrent(work.path());
    if (qEnvironmentVariableIsEmpty("VOLTARO_SETTINGS"))
        qputenv("VOLTARO_SETTINGS", work.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    QTextStream out(stdout);
    QTemporaryDir dir;
    ConfigMap model;
    if (!dir.isValid() || model.loadLimitXml(ParameterMapFormat::resourcePath(largestBoard)) != 0
        || model.parseLimit().isEmpty()) {
        out << "setup failed\n";
        return 1;
    }

    QVector<double> parse, xml, json;
    for (int i = 0; i < rounds; ++i) {
        parse.append(parseAllMaps());
        xml.append(roundTrip(dir.filePath(QStringLiteral("bench.xml")), ConfigFileFormat::Xml, model));
        json.append(roundTrip(dir.filePath(QStringLiteral("bench.json")), ConfigFileFormat::Json, model));
    }
    if (parse.contains(-1.0) || xml.contains(-1.0) || json.contains(-1.0)) {
        out << "a step failed\n";
        return 1;
    }
    report(out, "parse all ten maps", parse);
    report(out, "save and load map 4, XML", xml);
    report(out, "save and load map 4, JSON", json);
    out.flush();

    constexpr int baud = 115200;
    BoardSimOptions o;
    o.drift = false;
    o.memoryMapVersion = largestBoard;
    o.paceSpeed = baud;
    BoardSim sim(o);
    QByteArray memory = sim.configMemory();
    const ConfigParameterList valid = validList();
    const QByteArray image = packConfigImage(valid);
    memory.replace(int(valid.first()->startAddress), image.size(), image);
    sim.setConfigMemory(memory);
    if (!sim.start()) {
        out << "cannot start the simulated board\n";
        return 1;
    }
    QSettings(AppSettings::filePath(), QSettings::IniFormat)
        .setValue(QStringLiteral("ports/extra"), QStringList{sim.portName()});
    CountedBoxes boxes;
    BMS_Window window(nullptr, &boxes);
    emit window.setOperationLevel(3);
    const bool linked = benchLink(out, window, sim, baud);
    sim.stop();
    if (!linked) {
        out << "the upload or download against the simulated board failed\n";
        return 1;
    }
    if (!benchPage(out, window)) {
        out << "the page steps failed\n";
        return 1;
    }
    if (boxes.shown > 0) {
        out << boxes.shown << " warning boxes\n";
        return 1;
    }
    return 0;
}
