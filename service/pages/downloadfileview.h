#ifndef DOWNLOADFILEVIEW_H
#define DOWNLOADFILEVIEW_H

#include "commthread.h"
#include "packagefile.h"
#include "ui_mainwindow.h"

#include <QElapsedTimer>
#include <QWidget>

class PageDialogs;
class QTimer;

// The download tab: opens a packaged file, checks its password, shows its
// header and downloads it, a program through the board's boot loader (the page
// closes the link, reopens it at the boot loader's rate and starts the engine's
// thread itself), a configuration image into the configuration memory
// followed by the board's save request.
//
// GUI thread only. The engine's reports from its own thread arrive queued.
class DownloadFileView : public QWidget
{
    Q_OBJECT
public:
    DownloadFileView(const Ui_MainWindow &form, CommThread *engine, PageDialogs &dialogs, QWidget *parent = nullptr);
    ~DownloadFileView() override;

    // Without reply-driven progress for this long a download has failed.
    static constexpr int stallMs = 10000;
    // A reopen of the link that fails is repeated at most this often.
    static constexpr int maxReopenRepeats = 3;
    // How long a reopen waits for the engine's previous run to end.
    static constexpr int runEndWaitMs = 5000;
    // The limits above in place of their defaults (tests).
    void setTimeLimits(int stall, int runEndWait);

    // Whether the window may close now: while a firmware download runs the
    // user is asked first, since closing leaves the board in its boot loader.
    bool mayClose();

signals:
    void setDefaultPath(const QString &directory);
    void setSaveCalibration();
    void gotoBootLoader();
    void changePortBaud(const QString &rate);
    void setPortHandle(CommThread::PortHandle handle);
    void clearFlash(quint32 start_address, quint32 flash_clear_length, quint32 flash_address_page_length);
    void writeFlash(quint32 start_address, const QByteArray &data, quint32 flash_write_packet_length);
    void flashDone(quint32 hardware_version, quint32 software_version, quint32 start_address,
                   quint32 end_address, quint32 data_length, quint32 crc32);
    void setConfigDownload(quint32 start_address, const QByteArray &data);

public slots:
    void getDefaultPath(const QString &directory);
    void getCalibrationInfo(CommThread::CalibrationInfo info);
    void getDownloadConfigProgress(quint32 progress);
    void getPortInfo(CommThread::PortInfo info);
    void getIspInfo(CommThread::IspInfo info);
    void getIspProgress(quint32 progress);
    // The memory-map version a configuration file's board type must match.
    void getVersion(quint16 hardwareVersion, quint16 softwareVersion, quint8 memoryMapVersion);
    void onDownloadViewOpenClicked();
    void onDownloadViewDownloadClicked();
    void onDownloadViewPasswordCheckClicked();

private:
    enum class Stage {
        Idle,
        AwaitingBootLoader, // request to enter the boot loader given
        Closing,            // request sent, link being closed
        Restarting,         // waiting for the engine's previous run to end
        Reopening,          // link reopened at the boot loader's rate
        Clearing,
        Writing,
        Checking,
        ConfigWriting,
        ConfigSaving,       // the page's own save request given
    };

    void setStage(Stage next);
    void warn(const QString &text);
    void showHeader();
    bool refuse();
    void startDownload();
    void beginRestart();
    void waitForRunEnd();
    void reopenLink();
    void startClear();
    void closeLink();
    void fail();
    void progressed();
    void setProgress(quint32 value);
    bool firmwareRunning() const;
    bool needsLink() const;

    bool ispArmed = false;
    Ui_MainWindow ui;
    PageDialogs &dialogs;
    QString fileName;
    CommThread *engine;
    PackageFile package;
    bool passwordConfirmed = false;
    QString defaultPath;

    // The file a running download started with.
    PackageFileHeader active;
    QByteArray activePayload;
    Stage stage = Stage::Idle;
    int reopens = 0;
    int memoryMapVersion = -1; // none reported on this link
    QTimer *stallTimer;
    QTimer *runEndTimer;
    QElapsedTimer runEndClock;
    int runEndWait = runEndWaitMs;
};

#endif
