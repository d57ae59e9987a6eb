/*
 * Sends a packaged file to the board as a chain of stages, driven by signals to the engine and the
 * reports that come back. Firmware goes through the boot loader: the link is closed, the engine's
 * thread is started again at the boot loader's speed, and flash is cleared, written and checked. A
 * configuration is written and saved over the link as it stands. Reports move the chain only in
 * the stage that waits for them, so late ones do not disturb it. A file has to be opened, then
 * confirmed by password, then downloaded.
 */
#include "downloadfileview.h"

#include "packagecrc32.h"
#include "packageheadercheck.h"
#include "pagedialogs.h"

#include <QDateTime>
#include <QTimer>

namespace {

constexpr int runEndPollMs = 10;

QString headerText(const PackageFileHeader::Text &field)
{
    return PackageFileHeader::decodeText(field);
}

} // namespace

DownloadFileView::DownloadFileView(const Ui_MainWindow &form, CommThread *commThread, PageDialogs &dialogs,
                                   QWidget *parent)
    : QWidget(parent),
      ui(form),
      dialogs(dialogs),
      engine(commThread),
      defaultPath(QStringLiteral("./")),
      stallTimer(new QTimer(this)),
      runEndTimer(new QTimer(this))
{
    // startDownload starts this timer and progressed starts it anew. Until the first report of
    // progress, one interval has to cover the whole change to the boot loader, reopening included.
    stallTimer->setSingleShot(true);
    stallTimer->setTimerType(Qt::PreciseTimer);
    stallTimer->setInterval(stallMs);
    connect(stallTimer, &QTimer::timeout, this, &DownloadFileView::fail);
    runEndTimer->setInterval(runEndPollMs);
    connect(runEndTimer, &QTimer::timeout, this, &DownloadFileView::waitForRunEnd);

    connect(ui.download_view_open, &QPushButton::clicked, this, &DownloadFileView::onDownloadViewOpenClicked);
    connect(ui.download_view_download, &QPushButton::clicked, this, &DownloadFileView::onDownloadViewDownloadClicked);
    connect(ui.download_view_password_check, &QPushButton::clicked, this,
            &DownloadFileView::onDownloadViewPasswordCheckClicked);
}

DownloadFileView::~DownloadFileView() = default;

void DownloadFileView::setTimeLimits(int stall, int runEndWaitLimit)
{
    stallTimer->setInterval(stall);
    runEndWait = runEndWaitLimit;
}

bool DownloadFileView::mayClose()
{
    if (!firmwareRunning())
        return true;
    return dialogs.question(
        ui.download->window(), tr("Warning"),
        tr("A download is running. Closing now leaves the board in its boot loader. Close anyway?"));
}

void DownloadFileView::warn(const QString &text)
{
    dialogs.warning(ui.download->window(), tr("Warning"), text);
}

// While a download runs a second click would start it again and another
// file's facts would stand beside its state: Download and Open wait for its end.
void DownloadFileView::setStage(Stage next)
{
    stage = next;
    const bool idle = stage == Stage::Idle;
    ui.download_view_download->setEnabled(idle);
    ui.download_view_open->setEnabled(idle);
}

void DownloadFileView::getDefaultPath(const QString &directory)
{
    if (directory != defaultPath)
        defaultPath = directory;
}

void DownloadFileView::onDownloadViewOpenClicked()
{
    fileName = dialogs.openFileName(ui.download->window(), tr("Open"), defaultPath,
                                    tr("Program file (*.kqp);;Config file (*.kqc)"));
    emit setDefaultPath(fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1));
    ui.download_view_path->setText(fileName);
    // package still holds the file read before; clearing the flag keeps it from being downloaded
    // under the new name.
    passwordConfirmed = false;
}

// Reads the file anew with the typed password and compares the payload's CRC with the one the
// package carries; a mismatch is reported as a wrong password. package is read into before the
// comparison, so a failed check does not bring the earlier contents back.
void DownloadFileView::onDownloadViewPasswordCheckClicked()
{
    package.setPassword(ui.download_view_password->text());
    if (package.readFile(fileName) < 0) {
        warn(tr("Open file error"));
        return;
    }
    if (packageCrc32(package.payload) != package.crc32()) {
        warn(tr("Password error"));
        return;
    }
    passwordConfirmed = true;
    showHeader();
}

void DownloadFileView::showHeader()
{
    const PackageFileHeader &h = package.header;
    ui.download_file_file_time->setText(QStringLiteral("---"));
    ui.download_file_explain->setText(QStringLiteral("---"));
    ui.download_file_file_version->setText(QString::number(h.file_version));
    ui.download_file_hardware_type->setText(headerText(h.hardware_type));
    ui.download_file_data_length->setText(QString::number(h.data_length));

    const bool program = PackageFileType(h.file_type) == PackageFileType::Program;
    ui.download_file_hardware_version->setText(QString::number(h.hardware_version));
    ui.download_file_software_version->setText(QString::number(h.software_version));
    for (QWidget *w : {static_cast<QWidget *>(ui.download_file_hardware_version),
                       static_cast<QWidget *>(ui.download_file_software_version),
                       static_cast<QWidget *>(ui.download_file_hardware_version_name),
                       static_cast<QWidget *>(ui.download_file_software_version_name)})
        w->setVisible(program);

    if (h.file_version > 1) {
        ui.download_file_file_time->setText(QDateTime::fromSecsSinceEpoch(qint64(h.file_time), Qt::LocalTime)
                                                .toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss")));
        ui.download_file_explain->setText(headerText(h.explain));
    }
}

// Nothing goes to the board for a file that does not hold together, that
// this board or link cannot take, or while there is no board to take it.
bool DownloadFileView::refuse()
{
    const PackageFileHeader &h = package.header;
    if (!PackageHeaderCheck::isConsistent(h, package.payload.size())) {
        warn(tr("File header error"));
        return true;
    }
    if (!engine->isLinkRunning() || !engine->isBmsConnected()) {
        warn(tr("Please connect the BMS first"));
        return true;
    }
    const bool program = PackageFileType(h.file_type) == PackageFileType::Program;
    // Firmware has to suit the link, a configuration the board. memoryMapVersion is -1 from a
    // close until the board reports its version, so a configuration for board type 3 is refused
    // until then, and also when the board reports 2. Type 0 is taken for any board.
    const bool fits = program ? PackageHeaderCheck::speedFitsLink(h.bootloader_speed, engine->codec()->boundKind())
                              : h.board_type == 0 || int(h.board_type) == memoryMapVersion;
    if (!fits) {
        warn(tr("File does not match the BMS"));
        return true;
    }
    return false;
}

void DownloadFileView::onDownloadViewDownloadClicked()
{
    // The CRC is compared again because a later password check may have read package anew and
    // failed while passwordConfirmed was still true from an earlier one.
    if (!passwordConfirmed || packageCrc32(package.payload) != package.crc32()) {
        warn(tr("Please confirm password first"));
        return;
    }
    if (refuse())
        return;
    startDownload();
}

void DownloadFileView::startDownload()
{
    // The run works on copies: the password button stays enabled, and a check made during the
    // download reads package anew.
    active = package.header;
    activePayload = package.payload;
    reopens = 0;
    ispArmed = false;
    runEndTimer->stop();
    stallTimer->start();
    if (PackageFileType(active.file_type) == PackageFileType::Program) {
        // The stage is set before the signal goes out, here and in the later steps. A report may
        // come back before emit returns, and it would be dropped if the stage did not expect it
        // yet.
        setStage(Stage::AwaitingBootLoader);
        emit gotoBootLoader();
        return;
    }
    setStage(Stage::ConfigWriting);
    emit setConfigDownload(active.start_address, activePayload);
    ui.download_view_progress->setMaximum(activePayload.size());
    ui.download_view_progress->setValue(0);
}

bool DownloadFileView::firmwareRunning() const
{
    return stage != Stage::Idle && stage != Stage::ConfigWriting && stage != Stage::ConfigSaving;
}

// Steps that go on over the link as it is: a close ends them.
bool DownloadFileView::needsLink() const
{
    // Closing, Restarting and Reopening are left out because the page itself has the link closed
    // there; a close is then the expected report.
    switch (stage) {
    case Stage::AwaitingBootLoader:
    case Stage::Clearing:
    case Stage::Writing:
    case Stage::Checking:
    case Stage::ConfigWriting:
    case Stage::ConfigSaving:
        return true;
    default:
        return false;
    }
}

// Starts the interval anew but does not revive a stopped timer, so a late report cannot make an
// ended run fail.
void DownloadFileView::progressed()
{
    if (stallTimer->isActive())
        stallTimer->start();
}

void DownloadFileView::setProgress(quint32 value)
{
    // A report past the bar's end is cut to it: with a maximum of 1000, 1200 shows as 1000.
    // Comparing unsigned keeps a very large report from turning negative in the cast.
    ui.download_view_progress->setValue(int(qMin<quint32>(value, quint32(ui.download_view_progress->maximum()))));
}

void DownloadFileView::closeLink()
{
    emit setPortHandle(CommThread::ClosePort);
    emit setPortHandle(CommThread::CloseCanPort);
}

void DownloadFileView::fail()
{
    // Read before setStage, after which it would be false. The stage is Idle by the time closeLink
    // runs, so the close it causes is not taken for another failure. A failed configuration leaves
    // the link open.
    const bool firmware = firmwareRunning();
    setStage(Stage::Idle);
    ispArmed = false;
    stallTimer->stop();
    runEndTimer->stop();
    if (firmware)
        closeLink();
    ui.download_view_state->setText(tr("Download failed"));
    warn(tr("Download failed"));
}

// A closed report of the old run starts the reopen, which waits for that run
// to end: starting the engine's thread while it still runs would do nothing.
void DownloadFileView::beginRestart()
{
    // An open error asks for a close, whose own report may have begun the restart already; the
    // guard makes the pair count as one attempt.
    if (stage == Stage::Restarting)
        return;
    // One restart is the planned change of speed, the others are repeats after a failed open: with
    // maxReopenRepeats at 2, three restarts are allowed and the fourth request fails.
    if (++reopens > 1 + maxReopenRepeats) {
        fail();
        return;
    }
    setStage(Stage::Restarting);
    runEndClock.start();
    runEndTimer->start();
}

void DownloadFileView::waitForRunEnd()
{
    if (engine->isRunning() && runEndClock.elapsed() < runEndWait)
        return;
    runEndTimer->stop();
    if (engine->isRunning()) {
        fail();
        return;
    }
    // Queued behind whatever the old run still posted, so none of its
    // reports is taken for one of the new run.
    QMetaObject::invokeMethod(this, &DownloadFileView::reopenLink, Qt::QueuedConnection);
}

void DownloadFileView::reopenLink()
{
    // The stall timer may have failed the download while this call was queued.
    if (stage != Stage::Restarting)
        return;
    setStage(Stage::Reopening);
    emit changePortBaud(PackageHeaderCheck::speedText(active.bootloader_speed));
    emit setPortHandle(CommThread::OpenPort);
    emit setPortHandle(CommThread::ConnectBms);
    engine->start(QThread::InheritPriority);
}

void DownloadFileView::startClear()
{
    const quint32 pages = PackageHeaderCheck::pageCount(active);
    // From here on a closed port is a failure, found through needsLink, and no longer a reason to
    // reopen.
    ispArmed = false;
    setStage(Stage::Clearing);
    emit clearFlash(active.start_address, pages, active.flash_address_page_length);
    // The bar counts the bytes of whole pages: 10 pages of 2048 give 20480.
    ui.download_view_progress->setMaximum(int(pages * active.flash_address_page_length));
    ui.download_view_progress->setValue(0);
}

void DownloadFileView::getPortInfo(CommThread::PortInfo info)
{
    if (info == CommThread::PortClosed) {
        memoryMapVersion = -1;
        // The port was closed under a running step: no answer can come.
        if (needsLink() && !engine->isLinkRunning()) {
            fail();
            return;
        }
    }
    // Armed from the moment the jump to the boot loader was sent until the clear starts or the run
    // fails. Outside that span an opened port or an open error does not concern the download.
    if (!ispArmed)
        return;
    switch (info) {
    case CommThread::PortClosed:
        // A late report of an earlier run finds the link running again.
        if ((stage == Stage::Closing || stage == Stage::Reopening) && !engine->isLinkRunning())
            beginRestart();
        break;
    case CommThread::PortOpenError:
        if (stage == Stage::Reopening) {
            emit setPortHandle(CommThread::ClosePort);
            beginRestart();
        }
        break;
    case CommThread::PortOpened:
        if (stage == Stage::Reopening && engine->isLinkRunning())
            startClear();
        break;
    default:
        break;
    }
}

void DownloadFileView::getIspInfo(CommThread::IspInfo info)
{
    switch (info) {
    case CommThread::GotoBootLoaderSent:
        if (stage != Stage::AwaitingBootLoader)
            return;
        ispArmed = true;
        setStage(Stage::Closing);
        emit setPortHandle(CommThread::ClosePort);
        ui.download_view_state->setText(tr("Clear..."));
        break;
    case CommThread::FlashClearDone:
        if (stage != Stage::Clearing)
            return;
        progressed();
        setStage(Stage::Writing);
        ui.download_view_state->setText(tr("Clear ok"));
        emit writeFlash(active.start_address, activePayload, active.flash_write_packet_length);
        break;
    case CommThread::FlashWriteBusy:
        if (stage == Stage::Writing)
            ui.download_view_state->setText(tr("Download..."));
        break;
    case CommThread::FlashWriteDone:
        if (stage != Stage::Writing)
            return;
        progressed();
        setStage(Stage::Checking);
        ui.download_view_state->setText(tr("check..."));
        emit flashDone(active.hardware_version, active.software_version, active.start_address, active.end_address,
                       active.data_length, active.crc32);
        break;
    case CommThread::ExitBootLoaderOk:
        if (stage != Stage::Checking)
            return;
        // Idle comes before closeLink: in Checking, the close would count as a lost link and end a
        // good run as failed.
        setStage(Stage::Idle);
        stallTimer->stop();
        closeLink();
        ui.download_view_state->setText(tr("Finish"));
        // The bar still has the scale of the cleared pages, which the payload need not fill.
        ui.download_view_progress->setValue(ui.download_view_progress->maximum());
        break;
    case CommThread::ExitBootLoaderFailed:
        if (stage != Stage::Checking)
            return;
        setStage(Stage::Idle);
        stallTimer->stop();
        closeLink();
        warn(tr("Check Error"));
        break;
    default:
        break;
    }
}

void DownloadFileView::getIspProgress(quint32 progress)
{
    if (stage != Stage::Clearing && stage != Stage::Writing)
        return;
    progressed();
    setProgress(progress);
}

void DownloadFileView::getDownloadConfigProgress(quint32 progress)
{
    if (stage != Stage::ConfigWriting)
        return;
    progressed();
    // Progress is measured against the payload's size, so reaching it means all bytes are written
    // and the save can be asked for. The stall timer stops here: the save ends with the engine's
    // answer or with a closed port.
    if (progress < quint32(activePayload.size())) {
        ui.download_view_state->setText(tr("downloading.."));
    } else {
        setStage(Stage::ConfigSaving);
        stallTimer->stop();
        ui.download_view_state->setText(tr("ok"));
        emit setSaveCalibration();
    }
    setProgress(progress);
}

void DownloadFileView::getCalibrationInfo(CommThread::CalibrationInfo info)
{
    // A save that this page did not ask for finds another stage and is ignored. Sent is only a
    // step on the way; Ok and Failed both end the run and leave the link open.
    if (stage != Stage::ConfigSaving)
        return;
    switch (info) {
    case CommThread::SaveCalibrationOk:
        setStage(Stage::Idle);
        ui.download_view_progress->setValue(ui.download_view_progress->maximum());
        ui.download_view_state->setText(tr("save ok"));
        break;
    case CommThread::SaveCalibrationSent:
        ui.download_view_state->setText(tr("save ing"));
        break;
    case CommThread::SaveCalibrationFailed:
        setStage(Stage::Idle);
        ui.download_view_progress->setValue(0);
        ui.download_view_state->setText(tr("save error"));
        break;
    default:
        break;
    }
}

// Only the third value is kept; refuse compares it with the board type of a configuration.
void DownloadFileView::getVersion(quint16, quint16, quint8 version)
{
    memoryMapVersion = version;
}
