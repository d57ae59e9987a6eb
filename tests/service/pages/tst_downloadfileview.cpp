/*
 * Drives the download page of a real BMS_Window against a simulated board and checks what the user
 * sees next to what the board received and stored. A test starts a board and a window, writes a
 * package into a temporary directory, loads it through fake dialogs, opens the link and clicks
 * Download. It then waits for the state text while the engine's thread talks to the board. The
 * order matters: the board comes before the window, and the link before the download. The
 * fixture's members carry the running objects from one helper to the next, and cleanup() takes
 * them down after each test, engine first.
 */
#include <QtTest>
#include <QApplication>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include "bms_window.h"
#include "canlinkfixture.h"
#include "boardprotocol.h"
#include "boardsim.h"
#include "downloadfileview.h"
#include "fakedialogs.h"
#include "hexrecords.h"
#include "packagecrc32.h"
#include "packagefile.h"
#include "spyvalues.h"
#include "canboard.h"
#include "canbusboard.h"

#include <functional>
#include <memory>

using namespace BoardProtocol;

namespace {

// These values fix the numbers the tests expect: 5000 bytes from 0x08004000 touch three pages of
// 2048 bytes, 6144 in all, and need 20 packets of at most 256 bytes, the last with 136. Change one
// and the expectations on erased pages and on the progress bar move with it; some of them, such as
// the text "5000", are written out by hand.
constexpr quint32 flashStart = 0x08004000;
constexpr quint32 pageLength = 2048;
constexpr quint32 packetLength = 256;
constexpr int imageSize = 5000;
const QString password = QStringLiteral("pw1");

// A fixed seed gives the same bytes on each run, so a failure can be repeated. Tests that compare
// two contents use different seeds, as equal ones would make an unwritten area look written.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (char &c : out)
        c = char(gen.bounded(256));
    return out;
}

// Builds a header that passes the page's checks for a program image. The end address is exclusive:
// 5000 bytes from 0x08004000 end at 0x08005388. Tests that need a bad header change single fields
// of this one, so anything altered here reaches the refusal rows as well.
PackageFileHeader programHeader(int length)
{
    PackageFileHeader h;
    h.file_version = 2;
    h.file_type = quint32(PackageFileType::Program);
    h.hardware_type = PackageFileHeader::encodeText(QStringLiteral("KQB"));
    h.hardware_version = 3;
    h.software_version = 7;
    h.start_address = flashStart;
    h.data_length = quint32(length);
    h.end_address = flashStart + quint32(length);
    h.flash_address_page_length = pageLength;
    h.flash_write_packet_length = packetLength;
    h.bootloader_speed = 115200;
    h.file_time = 1765000000;
    return h;
}

// Starts from the program header and replaces what a configuration image needs; the flash page,
// packet and speed fields keep their program values. Both addresses must be set again, since the
// program header's range lies in flash while this one is an offset in the board's configuration
// memory.
PackageFileHeader configHeader(quint32 start, int length, quint32 boardType)
{
    PackageFileHeader h = programHeader(length);
    h.file_type = quint32(PackageFileType::Config);
    h.start_address = start;
    h.end_address = start + quint32(length);
    h.board_type = boardType;
    return h;
}

// The payloads of the requests with this command, in order.
QList<QByteArray> requestsOf(const BoardSim &sim, quint8 command)
{
    // Requests sent again after a late answer are listed again, so callers that count must allow
    // for repeats. Empty requests are passed over because at(0) needs at least one byte, and mid()
    // gives an empty array for a request that has no data after its header.
    QList<QByteArray> out;
    for (const QByteArray &p : sim.requests())
        if (!p.isEmpty() && quint8(p.at(0)) == command)
            out.append(p.mid(headerSize));
    return out;
}

} // namespace

// The download page in the real window against the simulated board on a
// pseudo-terminal: firmware through the boot loader, configuration download,
// and the refusals and failures around them.
class TstDownloadFileView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fileFacts();
    void firmwareFromCreatedHexFile();
    void restartRaceAndStaleReports();
    void failingReopenGivesUp();
    void rejectedImage();
    void unansweredExitIsAStall();
    void silentBoardFailsThenRecovers();
    void configDownload();
    void configImagesUpTo64KiB_data();
    void configImagesUpTo64KiB();
    void refusals();
    void closingThePortFailsAtOnce_data();
    void closingThePortFailsAtOnce();
    void closingTheWindowAsks();

private:
    // One of the two start helpers must run before anything that uses ui, engine or page. Just one
    // of sim and canBoard is set in a test, and the shared helpers use canBoard's presence to tell
    // which link is in use.
    void startBoard(const BoardSimOptions &options);
    // The board on ECanVci's channel 0 over the virtual CAN bus.
    void startCanBoard(const BoardSimOptions &options);
    void startWindow();
    // Counts for whichever board the test started, so that openLink() works for both links. It
    // needs one of them to exist.
    int boardRequests() const { return canBoard ? canBoard->requests().size() : sim->requests().size(); }
    void openLink(const QString &baud = QStringLiteral("9600"));
    // Download and Open as while no download runs, or as while one does.
    bool buttonsIdle() const { return ui->download_view_download->isEnabled() && ui->download_view_open->isEnabled(); }
    bool buttonsBusy() const { return !ui->download_view_download->isEnabled() && !ui->download_view_open->isEnabled(); }
    QString writePackage(const QString &name, const PackageFileHeader &header, const QByteArray &payload);
    void load(const QString &path, const QString &pass = password);
    void download() { ui->download_view_download->click(); }
    QString state() const { return ui->download_view_state->text(); }
    // True once the board has seen a few more poll cycles: whatever a click
    // before sent has reached it by then.
    bool pollCycles() const
    {
        // Counts from the requests seen at the time of the call, so the history may be cleared
        // before but not during the wait. It reads sim directly and therefore serves the serial
        // tests alone. The result is false if 14 further requests do not come within 15 seconds.
        const int seen = sim->requests().size();
        return QTest::qWaitFor([this, seen] { return sim->requests().size() >= seen + 14; }, 15000);
    }

    // One directory serves the whole run: the settings file and the packages of earlier tests stay
    // in it, and a test that reuses a file name writes over the old file.
    QTemporaryDir dir;
    std::unique_ptr<BoardSim> sim;
    std::unique_ptr<CanBoard> canBoard;
    std::unique_ptr<CanBusBoard> canBus;
    std::unique_ptr<BMS_Window> window;
    // These three are borrowed, not owned. startWindow() sets them anew for each window, and ui
    // and page must not be used once cleanup() has destroyed it.
    Ui_MainWindow *ui = nullptr;
    CommThread *engine = nullptr;
    DownloadFileView *page = nullptr;
    // The window is given a bare pointer to this object, so the window has to be destroyed first.
    // cleanup() keeps that order explicitly; the order of the members here would give the
    // opposite.
    std::unique_ptr<FakeDialogs> dialogs;
};

void TstDownloadFileView::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    // Must be set before the first window is built, so that the tests work on a settings file in
    // the temporary directory. startBoard() writes to the same path.
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// The port's name is known once the simulator has started, and it has to be in the settings file
// before the window exists. That fixes the order: start the board, store and sync the name, then
// build the window.
void TstDownloadFileView::startBoard(const BoardSimOptions &options)
{
    sim = std::make_unique<BoardSim>(options);
    QVERIFY(sim->start());
    QSettings s(dir.filePath(QStringLiteral("voltaro.ini")), QSettings::IniFormat);
    s.setValue(QStringLiteral("ports/extra"), QStringList{sim->portName()});
    s.sync();
    startWindow();
}

// The bus holds a reference to the board, so the board is made first, and cleanup() destroys the
// bus before it. The channel is mapped to the virtual interface before the window is built, and
// the bus joins the same interface.
void TstDownloadFileView::startCanBoard(const BoardSimOptions &options)
{
    canBoard = std::make_unique<CanBoard>(options);
    canBus = std::make_unique<CanBusBoard>(*canBoard);
    CanLinkFixture::setChannel0(QStringLiteral("virtualcan"), CanLinkFixture::virtualInterface());
    QVERIFY(canBus->start(QStringLiteral("virtualcan"), CanLinkFixture::virtualInterface()));
    startWindow();
}

void TstDownloadFileView::startWindow()
{
    dialogs = std::make_unique<FakeDialogs>();
    // The page is a top-level widget of its own, found by comparing the widgets before and after
    // the window is built. Without the earlier list, a page left from another test's window could
    // be taken for the new one.
    const QWidgetList before = QApplication::topLevelWidgets();
    window = std::make_unique<BMS_Window>(nullptr, dialogs.get());
    ui = window->form();
    engine = window->engine();
    page = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!before.contains(w) && qobject_cast<DownloadFileView *>(w))
            page = static_cast<DownloadFileView *>(w);
    }
    QVERIFY(page);
    // A busy machine may take its time ending the engine's run.
    page->setTimeLimits(DownloadFileView::stallMs, 60000);
}

// The engine outlives its window by design: its thread is stopped here.
void TstDownloadFileView::cleanup()
{
    if (engine) {
        // The order below matters. The port is closed and the thread given up to ten seconds to
        // end while the board is still there; reports it queued are then delivered while the
        // window can still receive them. After that go the window, the dialogs it points to, and
        // the board. If the start helper failed before a window was built, engine is null and this
        // block is skipped.
        engine->getPortHandle(CommThread::ClosePort);
        engine->wait(10000);
        QCoreApplication::processEvents();
    }
    window.reset();
    dialogs.reset();
    engine = nullptr;
    if (sim)
        sim->stop();
    sim.reset();
    if (canBus)
        canBus->stop();
    canBus.reset();
    canBoard.reset();
}

// Brings the page from a closed port to a connected board and returns as soon as the board has
// seen a request after the connect click. The board's version may not have arrived by then, so
// tests that depend on it wait for setVersion themselves. It can be called again in the same test
// after the link was closed.
void TstDownloadFileView::openLink(const QString &baud)
{
    // The engine's thread can end before the window has heard the port close:
    // until then the open button would close instead.
    QTRY_COMPARE_WITH_TIMEOUT(ui->open_off_com_button->text(), QStringLiteral("Open"), 5000);
    window->onSelectComClicked();
    ui->com_select->setCurrentText(canBoard ? QStringLiteral("GC_CAN1") : sim->portName());
    ui->baud_select->setCurrentText(baud);
    ui->open_off_com_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui->connent_bms_button->isEnabled(), 5000);
    // The port's late word on the start request no longer marks the board
    // connected: one click connects.
    QCOMPARE(ui->connent_bms_button->text(), QStringLiteral("ConnectBMS"));
    // The count is taken just before the click, so requests from an earlier connection in the same
    // test do not pass for an answer to this one.
    const int before = boardRequests();
    ui->connent_bms_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(boardRequests() > before, 5000);
}

// Returns the full path, or an empty string when writing fails. The file is always protected with
// the shared password, which is also load()'s default, so a wrong password has to be passed to
// load() explicitly.
QString TstDownloadFileView::writePackage(const QString &name, const PackageFileHeader &header,
                                          const QByteArray &payload)
{
    PackageFile file;
    file.header = header;
    file.payload = payload;
    file.setPassword(password);
    const QString path = dir.filePath(name);
    if (file.writeFile(path) != 0)
        return QString();
    return path;
}

void TstDownloadFileView::load(const QString &path, const QString &pass)
{
    // The path is queued before the click because the fake dialog takes its answer from this list.
    // With nothing queued the dialog counts as cancelled, which fileFacts() uses on purpose.
    dialogs->files << path;
    ui->download_view_open->click();
    ui->download_view_password->setText(pass);
    ui->download_view_password_check->click();
}

void TstDownloadFileView::fileFacts()
{
    BoardSimOptions o;
    o.drift = false;
    startBoard(o);
    QCOMPARE(state(), QStringLiteral("WAITING"));
    QCOMPARE(ui->download_view_progress->value(), 0);
    QCOMPARE(ui->download_file_file_time->text(), QStringLiteral("---"));

    PackageFileHeader program = programHeader(imageSize);
    // A text of 32 characters has to come back uncut.
    program.hardware_type = PackageFileHeader::encodeText(QString(32, QLatin1Char('H')));
    program.explain = PackageFileHeader::encodeText(QStringLiteral("release build"));
    load(writePackage(QStringLiteral("facts.kqp"), program, randomBytes(imageSize, 1)));
    QCOMPARE(dialogs->takeBoxes(), QStringList());
    QCOMPARE(ui->download_view_path->text(), dir.filePath(QStringLiteral("facts.kqp")));
    QCOMPARE(ui->download_file_file_version->text(), QStringLiteral("2"));
    QCOMPARE(ui->download_file_hardware_type->text(), QString(32, QLatin1Char('H')));
    QCOMPARE(ui->download_file_data_length->text(), QStringLiteral("5000"));
    QCOMPARE(ui->download_file_hardware_version->text(), QStringLiteral("3"));
    QCOMPARE(ui->download_file_software_version->text(), QStringLiteral("7"));
    // isHidden() looks at the widget's own hidden flag, so this check does not depend on whether
    // its parents are on screen; isVisible() would.
    QVERIFY(!ui->download_file_software_version_name->isHidden());
    QCOMPARE(ui->download_file_file_time->text(), QStringLiteral("2025-12-06  13:46:40")); // Asia/Shanghai
    QCOMPARE(ui->download_file_explain->text(), QStringLiteral("release build"));

    // A version-1 config file: no versions, no time, no explanation.
    PackageFileHeader config = configHeader(0, 64, 0);
    config.file_version = 1;
    load(writePackage(QStringLiteral("facts.kqc"), config, randomBytes(64, 2)));
    // The program file loaded just before had these fields showing, so this also proves that
    // loading a config file clears what the last file left behind.
    QVERIFY(ui->download_file_hardware_version->isHidden());
    QVERIFY(ui->download_file_software_version_name->isHidden());
    QCOMPARE(ui->download_file_file_time->text(), QStringLiteral("---"));
    QCOMPARE(ui->download_file_explain->text(), QStringLiteral("---"));

    // Wrong password and a foreign file leave the facts standing.
    load(dir.filePath(QStringLiteral("facts.kqp")), QStringLiteral("nope"));
    dialogs->files << dir.filePath(QStringLiteral("voltaro.ini"));
    ui->download_view_open->click();
    ui->download_view_password_check->click();
    QCOMPARE(dialogs->takeBoxes(), (QStringList{QStringLiteral("Warning|Password error"),
                                                QStringLiteral("Warning|Open file error")}));
    // 64 is the length of the config file, the last one accepted. Had the wrong password let the
    // first file's facts through, this would read 5000.
    QCOMPARE(ui->download_file_data_length->text(), QStringLiteral("64"));

    // A cancelled dialog forgets the file; a download then asks for the password.
    QSignalSpy path(window.get(), &BMS_Window::setDefaultPath);
    // No path is queued here, so the dialog returns nothing, as if the user had pressed Cancel.
    ui->download_view_open->click();
    QCOMPARE(ui->download_view_path->text(), QString());
    QCOMPARE(values<QString>(path), QStringList{QString()});
    download();
    QCOMPARE(dialogs->takeBoxes(), QStringList{QStringLiteral("Warning|Please confirm password first")});
}

void TstDownloadFileView::firmwareFromCreatedHexFile()
{
    BoardSimOptions o;
    o.drift = false;
    o.flashStart = flashStart;
    o.flashPageSize = int(pageLength);
    o.bootLoaderRestartMs = 4000; // deaf while it restarts into the boot loader
    startBoard(o);
    emit window->setOperationLevel(4);

    // Package a HEX image on the creation page.
    const QByteArray image = randomBytes(imageSize, 7);
    // The records are made before the QFile below is declared, because that variable has the same
    // name as the hexFile() function and hides it from there on.
    const QByteArray hex = hexFile(image, 0x08004000);
    QFile hexFile(dir.filePath(QStringLiteral("app.hex")));
    QVERIFY(hexFile.open(QIODevice::WriteOnly));
    hexFile.write(hex);
    hexFile.close();

    dialogs->files << hexFile.fileName();
    ui->create_file_open->click();
    QCOMPARE(ui->create_file_flash_start_address->text(), QStringLiteral("0x08004000"));
    ui->create_file_hardware_version->setText(QStringLiteral("3"));
    ui->create_file_software_version->setText(QStringLiteral("7"));
    ui->create_file_page_length->setCurrentText(QStringLiteral("2048"));
    ui->create_file_packet->setCurrentText(QStringLiteral("256"));
    ui->create_file_bootloader_speed->setCurrentText(QStringLiteral("115200"));
    ui->create_file_password->setText(password);
    const QString kqp = dir.filePath(QStringLiteral("app.kqp"));
    // The list now holds the answer for the save dialog; the open dialog has already used up the
    // first path.
    dialogs->files << kqp;
    ui->create_file_save->click();
    QCOMPARE(dialogs->takeBoxes(), QStringList{QStringLiteral("information|save file ok")});

    load(kqp);
    QCOMPARE(ui->download_file_data_length->text(), QStringLiteral("5000"));
    openLink(QStringLiteral("9600"));

    QList<QPair<int, int>> bar; // value, maximum
    bool idleWhileRunning = false;
    // Declared after the variables the lambda refers to, so it is destroyed before them. That ends
    // the connection, and a late progress signal cannot reach locals that are gone.
    QObject context;
    connect(ui->download_view_progress, &QProgressBar::valueChanged, &context, [this, &bar, &idleWhileRunning](int v) {
        // The maximum is stored together with the value because it may change during the download;
        // comparing old values with the final maximum would miss a moment when the bar ran over.
        bar.append({v, ui->download_view_progress->maximum()});
        idleWhileRunning = idleWhileRunning || (state() != QLatin1String("Finish") && !buttonsBusy());
    });
    sim->clearRequests();
    download();
    QVERIFY(buttonsBusy());
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("Finish"), 30000);
    QCOMPARE(dialogs->takeBoxes(), QStringList());
    QVERIFY(!idleWhileRunning);
    QVERIFY(buttonsIdle());

    const QByteArray flash = sim->flash();
    QCOMPARE(flash.left(imageSize), image);
    // The image ends inside the third page. The remaining 6144 - 5000 = 1144 bytes must read 0xFF,
    // which shows that the whole page was erased and nothing was written past the image.
    QCOMPARE(flash.mid(imageSize, 3 * int(pageLength) - imageSize), QByteArray(3 * int(pageLength) - imageSize, '\xFF'));

    // Three pages erased, the first asked for again while the board was deaf.
    QList<quint32> erased;
    // Repeats of the same address in a row are folded into one: requests for pages A, A, A, B, C
    // become A, B, C. An address that came back later, out of order, would still show up and fail
    // the comparison. The count further down then proves that there really were repeats.
    for (const QByteArray &d : requestsOf(*sim, CmdClearFlash))
        if (erased.isEmpty() || erased.last() != readBe32(d, 0))
            erased.append(readBe32(d, 0));
    QCOMPARE(erased, (QList<quint32>{flashStart, flashStart + pageLength, flashStart + 2 * pageLength}));
    QVERIFY(requestsOf(*sim, CmdClearFlash).size() > 3);
    // Every packet carries the image's bytes at its address (one sent again
    // when its answer was late carries the same), and together they cover it.
    QBitArray covered(imageSize);
    for (const QByteArray &d : requestsOf(*sim, CmdWriteFlash)) {
        // The address is the first four bytes, big-endian, and the data follows. An address below
        // the flash start wraps in the unsigned subtraction and turns negative as an int, so the
        // check for at >= 0 catches it.
        const int at = int(readBe32(d, 0) - flashStart);
        const QByteArray bytes = d.mid(4);
        QVERIFY(at >= 0 && bytes.size() <= int(packetLength));
        // This comparison has to come before the fill: a packet that runs past the image's end
        // meets a shorter piece from mid() and fails here, before the bit range could go beyond
        // the array.
        QCOMPARE(bytes, image.mid(at, bytes.size()));
        covered.fill(true, at, at + bytes.size());
    }
    QCOMPARE(covered.count(true), imageSize);
    const QList<QByteArray> exits = requestsOf(*sim, CmdExitBootLoader);
    QCOMPARE(exits.size(), 1);
    QByteArray expectedExit;
    // The exit request carries six big-endian words: hardware version, software version, start
    // address, exclusive end address, length and the CRC of the image. Here that is 3, 7,
    // 0x08004000, 0x08005388, 5000 and the checksum, 24 bytes in all.
    for (quint32 v : {3u, 7u, flashStart, flashStart + quint32(imageSize), quint32(imageSize), packageCrc32(image)})
        appendBe32(expectedExit, v);
    QCOMPARE(exits.first(), expectedExit);

    // The board went to its boot loader at the normal rate, the rest came at the file's.
    const QList<BoardSim::Request> records = sim->requestRecords();
    int boot = -1;
    for (int i = 0; i < records.size(); ++i) {
        const quint8 command = quint8(records.at(i).payload.at(0));
        // The first such request alone is held to 9600; the commands handled by the boot loader
        // must all have arrived at 115200, the speed stored in the file.
        if (command == CmdGotoBootLoader && boot < 0) {
            boot = i;
            QCOMPARE(records.at(i).lineSpeed, 9600);
        } else if (command == CmdClearFlash || command == CmdWriteFlash || command == CmdExitBootLoader) {
            QCOMPARE(records.at(i).lineSpeed, 115200);
        }
    }
    QVERIFY(boot >= 0);

    QVERIFY(!bar.isEmpty());
    for (const auto &[value, maximum] : bar)
        QVERIFY2(value <= maximum, qPrintable(QStringLiteral("%1 > %2").arg(value).arg(maximum)));
    // For firmware the bar runs over whole pages, so it ends at 6144 and not at the image's 5000
    // bytes. A configuration download ends at the image's own length instead.
    QCOMPARE(ui->download_view_progress->maximum(), int(3 * pageLength));
    QCOMPARE(ui->download_view_progress->value(), int(3 * pageLength));
    // The page closed the link.
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), 5000);
    QTRY_COMPARE(ui->open_off_com_button->text(), QStringLiteral("Open")); // the closed report is queued
}

void TstDownloadFileView::restartRaceAndStaleReports()
{
    BoardSimOptions o;
    o.drift = false;
    o.flashStart = flashStart;
    startBoard(o);
    const QByteArray image = randomBytes(imageSize, 11);
    load(writePackage(QStringLiteral("race.kqp"), programHeader(imageSize), image));
    openLink();

    // Right after the page closed the link, while the old run still ends: a
    // stale opened report, then a closed report ahead of the run's own.
    connect(engine, &CommThread::setIspInfo, this, [this](CommThread::IspInfo info) {
        // The lambda runs in the test's thread because its context object lives there. Signals it
        // emits on the engine therefore reach default connections in this thread directly, ahead
        // of reports that the engine's own thread has queued but not yet delivered.
        if (info != CommThread::GotoBootLoaderSent)
            return;
        QVERIFY(engine->isRunning());
        emit engine->setPortInfo(CommThread::PortOpened);
        emit engine->setPortInfo(CommThread::PortClosed);
    });
    sim->clearRequests();
    download();
    // Another file checked meanwhile changes nothing that is sent.
    PackageFileHeader other = programHeader(1000);
    other.hardware_version = 9;
    load(writePackage(QStringLiteral("other.kqp"), other, randomBytes(1000, 12)));
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("Finish"), 30000);
    QCOMPARE(sim->flash().left(imageSize), image);
    for (const BoardSim::Request &r : sim->requestRecords())
        if (quint8(r.payload.at(0)) == CmdClearFlash)
            QCOMPARE(r.lineSpeed, 115200);
    // The first word of the exit request is the hardware version: 3 from the package being
    // downloaded, against 9 in the other header. value(0) gives an empty array rather than an
    // assertion if no exit was sent.
    QCOMPARE(readBe32(requestsOf(*sim, CmdExitBootLoader).value(0), 0), 3u);
    QCOMPARE(dialogs->takeBoxes(), QStringList());
}

void TstDownloadFileView::failingReopenGivesUp()
{
    BoardSimOptions o;
    o.drift = false;
    startBoard(o);
    load(writePackage(QStringLiteral("gone.kqp"), programHeader(imageSize), randomBytes(imageSize, 13)));
    openLink();
    // The port vanishes while the board restarts: every reopen fails.
    connect(engine, &CommThread::setIspInfo, this, [this](CommThread::IspInfo info) {
        // The board has been told to restart by now, so the failure hits the reopening of the port
        // and not the first request. cleanup() calls stop() on the same simulator once more.
        if (info == CommThread::GotoBootLoaderSent)
            sim->stop();
    });
    download();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("Download failed"), 30000);
    const QString portError = QStringLiteral("warning|Open Port Error");
    // Four failed opens, each with its own box, come before the single final failure. The list
    // pins both the number of attempts and that the download's own message is the last.
    QCOMPARE(dialogs->takeBoxes(),
             (QStringList{portError, portError, portError, portError, QStringLiteral("Warning|Download failed")}));
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), 5000);
}

void TstDownloadFileView::rejectedImage()
{
    BoardSimOptions o;
    o.drift = false;
    o.flashStart = flashStart;
    startBoard(o);
    // Outside the board's flash: nothing is stored, the final check fails.
    PackageFileHeader h = programHeader(imageSize);
    // Both addresses move together, so the header still agrees with itself and the page accepts
    // it. The refusal has to come from the board.
    h.start_address = 0x08100000;
    h.end_address = h.start_address + imageSize;
    load(writePackage(QStringLiteral("outside.kqp"), h, randomBytes(imageSize, 3)));
    openLink();
    download();
    QVERIFY(buttonsBusy());
    // Polls the plain list instead of takeBoxes(): the macro evaluates its expression several
    // times, and a call that empties the list would lose the box before the final comparison.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->boxes, QStringList{QStringLiteral("Warning|Check Error")}, 30000);
    QVERIFY(buttonsIdle());
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), 5000);
    // The board did answer, with a refusal, so the exit is not sent again. An exit without an
    // answer is repeated, as unansweredExitIsAStall() shows.
    QCOMPARE(requestsOf(*sim, CmdExitBootLoader).size(), 1);
}

// The board may hold a good image and only the exit's answer was lost: no
// "Check Error", the download stalls and fails, and the link is closed.
void TstDownloadFileView::unansweredExitIsAStall()
{
    BoardSimOptions o;
    o.drift = false;
    o.flashStart = flashStart;
    o.faults.exitUnanswered = true;
    startBoard(o);
    const QByteArray image = randomBytes(imageSize, 8);
    load(writePackage(QStringLiteral("lost.kqp"), programHeader(imageSize), image));
    openLink();
    download();
    // The wait must cover the transfer and then a full stall at the page's normal limit, hence
    // more time than in the tests that finish.
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("Download failed"), 40000);
    QCOMPARE(dialogs->takeBoxes(), QStringList{QStringLiteral("Warning|Download failed")});
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), 5000);
    // The flash holds the complete image although the page reports a failure, which is why the
    // page may not call this a check error. More than one exit request shows that the engine tried
    // again before the stall ended it.
    QCOMPARE(sim->flash().left(imageSize), image);
    QVERIFY(requestsOf(*sim, CmdExitBootLoader).size() > 1);
}

void TstDownloadFileView::silentBoardFailsThenRecovers()
{
    BoardSimOptions o;
    o.drift = false;
    o.flashStart = flashStart;
    startBoard(o);
    const QByteArray image = randomBytes(imageSize, 5);
    load(writePackage(QStringLiteral("silent.kqp"), programHeader(imageSize), image));
    openLink();

    // Silences the board from the first report of a flash write, when the erase has been answered
    // but the image is not complete. The connection is kept in a variable because the second
    // attempt must run without it.
    auto silence = connect(engine, &CommThread::setIspInfo, this, [this](CommThread::IspInfo info) {
        if (info == CommThread::FlashWriteBusy) {
            BoardSimFaults f;
            f.silent = true;
            sim->setFaults(f);
        }
    });
    // A shorter stall limit keeps the wait for the silent board brief. The normal limit is put
    // back before the retry.
    page->setTimeLimits(3000, 60000);
    download();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("Download failed"), 30000);
    QCOMPARE(dialogs->takeBoxes(), QStringList{QStringLiteral("Warning|Download failed")});
    page->setTimeLimits(DownloadFileView::stallMs, 60000);
    QVERIFY(buttonsIdle());
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), 5000);
    QVERIFY(sim->flash().left(imageSize) != image);

    // Both steps are needed before the retry: clearing the faults makes the board answer again,
    // and without the disconnect the first write would silence it once more. The file is not
    // loaded again, so this also shows that the checked package survives a failed download.
    disconnect(silence);
    sim->setFaults(BoardSimFaults());
    openLink();
    download();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("Finish"), 30000);
    QCOMPARE(sim->flash().left(imageSize), image);
    QCOMPARE(dialogs->takeBoxes(), QStringList());
}

void TstDownloadFileView::configDownload()
{
    BoardSimOptions o;
    o.drift = false;
    o.memoryMapVersion = 2;
    startBoard(o);
    // The spies are created before the link opens so that no early report is lost. The version has
    // to be known before a configuration download, as the page compares the file's board type with
    // it; both are 2 here.
    QSignalSpy version(engine, &CommThread::setVersion);
    QSignalSpy saves(engine, &CommThread::setCalibrationInfo);
    openLink();
    QVERIFY(version.wait(10000));

    // A save the calibration page asks for is not this page's business.
    engine->getSaveCalibrationToRom();
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::CalibrationInfo>(saves).contains(CommThread::SaveCalibrationOk), 10000);
    QCOMPARE(state(), QStringLiteral("WAITING"));

    const QByteArray image = randomBytes(300, 9);
    load(writePackage(QStringLiteral("config.kqc"), configHeader(0x10, image.size(), 2), image));
    // The calibration save above has already raised the counter, so the download is measured from
    // here and must add exactly one save.
    const int savesBefore = sim->model().saveCount;
    download();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("save ok"), 30000);
    QCOMPARE(sim->configMemory().mid(0x10, image.size()), image);
    QCOMPARE(sim->model().saveCount, savesBefore + 1);
    QCOMPARE(ui->download_view_progress->maximum(), image.size());
    QCOMPARE(ui->download_view_progress->value(), image.size());

    // A marker value: the finished download left the bar at 300. If the page took the next save
    // report for its own, it would move the bar, and the 7 would be gone.
    ui->download_view_progress->setValue(7);
    saves.clear();
    engine->getSaveCalibrationToRom();
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::CalibrationInfo>(saves).contains(CommThread::SaveCalibrationOk), 10000);
    QCOMPARE(state(), QStringLiteral("save ok"));
    QCOMPARE(ui->download_view_progress->value(), 7);
    QCOMPARE(dialogs->takeBoxes(), QStringList());
}

void TstDownloadFileView::configImagesUpTo64KiB_data()
{
    QTest::addColumn<quint32>("start");
    QTest::addColumn<int>("length");
    // Each row ends exactly at 0x10000, for example 0xFFF0 + 0x10, so the exclusive end no longer
    // fits in 16 bits although the last byte's address, 0xFFFF, does.
    QTest::newRow("0x0000 + 0x10000") << 0x0000u << 0x10000;
    QTest::newRow("0xFFF0 + 0x10") << 0xFFF0u << 0x10;
    QTest::newRow("0xF000 + 0x1000") << 0xF000u << 0x1000;
}

// Images that end at the end of the 16-bit memory are written once each and
// saved: no address wraps to the start. (The long image from 0x0100 goes
// through the engine's own test; a second whole-memory run here would only
// repeat it.)
void TstDownloadFileView::configImagesUpTo64KiB()
{
    QFETCH(quint32, start);
    QFETCH(int, length);
    BoardSimOptions o;
    o.drift = false;
    o.memoryMapVersion = 2;
    o.configMemorySize = 0x10000;
    startBoard(o);
    const QByteArray before = randomBytes(0x10000, 3);
    // The memory is filled with known bytes first. Comparing all of it afterwards shows a write
    // that wrapped to address 0 as well as any other byte changed outside the image.
    sim->setConfigMemory(before);
    QSignalSpy version(engine, &CommThread::setVersion);
    openLink(QStringLiteral("115200"));
    QVERIFY(version.wait(10000)); // the page checks the file against the board's map

    const QByteArray image = randomBytes(length, start);
    load(writePackage(QStringLiteral("big.kqc"), configHeader(start, image.size(), 2), image));
    const int savesBefore = sim->model().saveCount;
    download();
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("save ok"), 120000);
    QByteArray expected = before;
    expected.replace(int(start), length, image);
    QVERIFY(sim->configMemory() == expected);
    QCOMPARE(sim->model().saveCount, savesBefore + 1);
    // A set counts a write that was sent again once, since its address and data are the same.
    QSet<QByteArray> writes;
    for (const QByteArray &w : requestsOf(*sim, CmdWriteRam))
        writes.insert(w);
    // Division plus one rounds up only while the length is not a multiple of ramChunkSize. For
    // 0x10 it gives 0 + 1, a single write. A new row has to keep to that, or the expected count is
    // one too high.
    QCOMPARE(writes.size(), length / ramChunkSize + 1);
    QCOMPARE(ui->download_view_progress->value(), length);
    QCOMPARE(dialogs->takeBoxes(), QStringList());
}

void TstDownloadFileView::refusals()
{
    BoardSimOptions o;
    o.drift = false;
    o.memoryMapVersion = 2;
    startBoard(o);
    QSignalSpy version(engine, &CommThread::setVersion);
    openLink();
    QVERIFY(version.wait(10000));

    const QString headerError = QStringLiteral("Warning|File header error");
    const QString mismatch = QStringLiteral("Warning|File does not match the BMS");
    using Edit = std::function<void(PackageFileHeader &)>;
    // Each row starts from a good header, breaks it through edit, and names the box the download
    // must answer with. The length is that of the payload as written, so a row can make the header
    // disagree with it.
    const struct
    {
        const char *name;
        bool config;
        int length;
        Edit edit;
        QString box;
    } rows[] = {
        {"type 3", false, imageSize, [](PackageFileHeader &h) { h.file_type = 3; }, headerError},
        {"length beyond the payload", false, 4992, [](PackageFileHeader &h) { h.data_length = 5000; h.end_address += 8; },
         headerError},
        {"end address", false, imageSize, [](PackageFileHeader &h) { h.end_address += 1; }, headerError},
        {"page length 0", false, imageSize, [](PackageFileHeader &h) { h.flash_address_page_length = 0; }, headerError},
        {"packet length 0", false, imageSize, [](PackageFileHeader &h) { h.flash_write_packet_length = 0; }, headerError},
        {"packet length 65532", false, imageSize, [](PackageFileHeader &h) { h.flash_write_packet_length = 65532; },
         headerError},
        {"erase beyond 4 GiB", false, imageSize,
         [](PackageFileHeader &h) { h.start_address = 0xFFFFF000; h.end_address = h.start_address + imageSize; },
         headerError},
        {"config beyond 64 KiB", true, 512,
         [](PackageFileHeader &h) { h.start_address = 0xFF00; h.end_address = 0xFF00 + 512; }, headerError},
        {"CAN rate on serial", false, imageSize, [](PackageFileHeader &h) { h.bootloader_speed = (1u << 30) | 500; },
         mismatch},
        {"serial rate with bit 31", false, imageSize,
         [](PackageFileHeader &h) { h.bootloader_speed = 0x80000000u | 115200; }, mismatch},
        {"unknown serial rate", false, imageSize, [](PackageFileHeader &h) { h.bootloader_speed = 12345; }, mismatch},
        {"other board type", true, 64, [](PackageFileHeader &h) { h.board_type = 3; }, mismatch},
    };
    for (const auto &row : rows) {
        PackageFileHeader h = row.config ? configHeader(0x10, row.length, 2) : programHeader(row.length);
        row.edit(h);
        load(writePackage(QStringLiteral("refused.kqx"), h, randomBytes(row.length, 4)));
        // Loading must stay silent: the password is right and the file can be read. These refusals
        // belong to the moment Download is clicked.
        QVERIFY2(dialogs->takeBoxes().isEmpty(), row.name);
        sim->clearRequests();
        download();
        QCOMPARE(dialogs->takeBoxes(), QStringList{row.box});
        // A wrongly sent request would reach the board a little after the click. Looking at the
        // requests without this wait could pass before it arrived.
        QVERIFY2(pollCycles(), row.name);
        const QList<quint8> sent = [this] {
            QList<quint8> out;
            for (const QByteArray &p : sim->requests())
                out.append(quint8(p.at(0)));
            return out;
        }();
        QVERIFY2(!sent.contains(CmdGotoBootLoader) && !sent.contains(CmdWriteRam), row.name);
        // A refusal leaves the link up and the page in its waiting state, which also lets the next
        // row run without connecting again.
        QVERIFY2(engine->isRunning(), row.name);
        QCOMPARE(state(), QStringLiteral("WAITING"));
    }

    // Without a link nothing waits for a later connection.
    load(writePackage(QStringLiteral("fine.kqc"), configHeader(0x10, 64, 2), randomBytes(64, 6)));
    ui->open_off_com_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), 5000);
    download();
    QCOMPARE(dialogs->takeBoxes(), QStringList{QStringLiteral("Warning|Please connect the BMS first")});
    sim->clearRequests();
    openLink();
    QVERIFY(pollCycles());
    QVERIFY(!requestsOf(*sim, CmdWriteRam).size());
}

void TstDownloadFileView::closingThePortFailsAtOnce_data()
{
    QTest::addColumn<bool>("can");
    QTest::addColumn<bool>("firmware");
    QTest::newRow("serial, firmware") << false << true;
    QTest::newRow("serial, configuration") << false << false;
    QTest::newRow("ECanVci, firmware") << true << true;
}

// The user closes the port while the board answers a download's steps: the
// download fails then, not when it would have stalled.
void TstDownloadFileView::closingThePortFailsAtOnce()
{
    QFETCH(bool, can);
    QFETCH(bool, firmware);
    BoardSimOptions o;
    o.drift = false;
    o.flashStart = flashStart;
    if (can)
        startCanBoard(o);
    else
        startBoard(o);
    openLink(can ? QStringLiteral("250K") : QStringLiteral("9600"));
    PackageFileHeader h = firmware ? programHeader(imageSize) : configHeader(0x10, 512, 0);
    // The speed field has bit 30 set for the CAN link and 250 to go with the 250K chosen above. On
    // a serial link such a value is refused, as one of the rows in refusals() checks.
    if (can)
        h.bootloader_speed = (1u << 30) | 250;
    load(writePackage(QStringLiteral("closed.kqx"), h, randomBytes(firmware ? imageSize : 512, 14)));

    bool closed = false;
    const auto closePort = [this, &closed] {
        // The reports that trigger this may come several times, and the same button opens the port
        // when it is closed. A second click could therefore start the link again.
        if (!closed) {
            closed = true;
            ui->open_off_com_button->click();
        }
    };
    // Limits the connections to this function, as the lambdas reach the local flag by reference.
    QObject context;
    if (firmware) {
        connect(engine, &CommThread::setIspInfo, &context, [closePort](CommThread::IspInfo info) {
            if (info == CommThread::FlashWriteBusy)
                closePort();
        });
    } else {
        connect(engine, &CommThread::setDownloadConfigProgress, &context, [closePort] { closePort(); });
    }
    download();
    QVERIFY(buttonsBusy());
    QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
    // Half the stall time is the point of the test: a download that merely ran into its stall
    // limit would be too late for this wait.
    QTRY_COMPARE_WITH_TIMEOUT(state(), QStringLiteral("Download failed"), DownloadFileView::stallMs / 2);
    QCOMPARE(dialogs->takeBoxes(), QStringList{QStringLiteral("Warning|Download failed")});
    QVERIFY(buttonsIdle());
    QTRY_VERIFY_WITH_TIMEOUT(!engine->isRunning(), 5000);
}

// Closing the window in the middle of a firmware download would leave the
// board in its boot loader: the window asks first, and No keeps it open.
void TstDownloadFileView::closingTheWindowAsks()
{
    // The test closes its window and goes on using it. Without this, Qt would by default ask the
    // application to quit when the last visible window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    BoardSimOptions o;
    o.drift = false;
    o.flashStart = flashStart;
    startBoard(o);
    const QString question = QStringLiteral("Warning|A download is running. Closing now leaves the board in its "
                                            "boot loader. Close anyway?");

    // No download: no question.
    QVERIFY(window->close());
    QCOMPARE(dialogs->questions, QStringList());

    openLink();
    load(writePackage(QStringLiteral("asked.kqp"), programHeader(imageSize), randomBytes(imageSize, 15)));
    QSignalSpy isp(engine, &CommThread::setIspInfo);
    download();
    // Waits until flash writes are under way, so the board is certainly in its boot loader when
    // the window is asked to close.
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::IspInfo>(isp).contains(CommThread::FlashWriteBusy), 30000);
    QVERIFY(!window->close());
    QCOMPARE(dialogs->questions, QStringList{question});
    // Until this is set the fake answers No, which is why the first close() was refused. The list
    // of questions is not emptied in between, so the last comparison expects the same question
    // twice.
    dialogs->answerYes = true;
    QVERIFY(window->close());
    QCOMPARE(dialogs->questions, (QStringList{question, question}));
}

QTEST_MAIN(TstDownloadFileView)
#include "tst_downloadfileview.moc"
