#ifndef BMS_WINDOW_H
#define BMS_WINDOW_H

#include "commthread.h"
#include "pagedialogs.h"
#include "viewthrottle.h"
#include "ui_mainwindow.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>

class BMS_Linguist;
class BmsLog;
class ChartsData;
class CurrTempChartsView;
class VolChartsView;
class ConfigView;
class DownloadFileView;
class QDialog;
class QPushButton;
class QTimer;
class Voltaro_Dbus;

// The main window: builds the form, creates and wires every other object,
// and drives the link from the connection box.
class BMS_Window : public QMainWindow
{
    Q_OBJECT
public:
    // `dialogs` shows the boxes and file dialogs of the window and of every
    // object it makes; without one the window makes the modal ones.
    explicit BMS_Window(QWidget *parent = nullptr, PageDialogs *dialogs = nullptr);
    ~BMS_Window() override;

    // Closes the window as the user does, without the question a running
    // download asks: for ends that cannot answer it (a termination signal).
    void closeWithoutQuestion();

    // Tester mode: set once by the entry point.
    void enterTesterMode();
    bool isTesterMode() const { return testerMode; }

    // Serial port names offered beside the enumerated ones (the setting
    // "ports/extra"): pseudo-terminals and ports the system does not list.
    static QStringList extraPortNames();
    // Whether a port-list text names a serial port.
    static bool isSerialPortName(const QString &name);

    CommThread *engine() const { return commThread; }
    ChartsData *charts() const { return chartsData; }
    VolChartsView *voltageChart() const { return volChartsView; }
    CurrTempChartsView *currentChart() const { return currTempChartsView; }
    ConfigView *configPage() const { return configView; }
    DownloadFileView *downloadPage() const { return downloadFileView; }
    Ui_MainWindow *form() { return &ui; }

signals:
    void setDefaultPath(const QString &directory);
    void setOperationLevel(quint8 level);
    void setSleep();
    void setBMSConnectState(bool connected);
    void setComNameBaudSignal(const QString &name, const QString &baud);
    void setPortHandle(CommThread::PortHandle handle);
    void setGC_CanNameBaudSignal(const QString &name, const QString &baud);
    void setKQ_CanNameBaudSignal(const QString &baud);

public slots:
    void getDefaultPath(const QString &directory);
    void onConnectBMSButtonClicked();
    void onSelectComClicked();
    void onOpenOffComButtonClicked();
    void getPortInfo(CommThread::PortInfo info);
    void onSleepButtonClicked();
    void onChangeLanguageButtonClicked();
    void setVoltaroSoftVersion(const QString &title, const QString &version);
    void comSelectChanged(const QString &text);
    void getWritePackageCount(quint64 count);
    void getReadPackageCount(quint64 count);
    void setComSelect(const QString &portName);
    void onVoltaroVersionNameClicked();
    void onVoltaroVersionClicked();
    void clickTimeOut();
    void checkPasswordButtonOnClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Asks first while a firmware download runs.
    void closeEvent(QCloseEvent *event) override;

private:
    void init();
    void placeTopStrip();
    void openDatabase();
    void startEngine();
    void showPortClosed();
    void showPasswordDialog();
    // A caption the button already shows in this language is not looked up
    // again: the link repeats its state with every request.
    struct ShownCaption
    {
        const char *source = nullptr;
        int language = -1;
    };
    // Each caption is marked QT_TR_NOOP where it is written, so lupdate sees it.
    void setCaption(QPushButton *button, ShownCaption &shown, const char *source);

    PageDialogs modalDialogs;
    PageDialogs &dialogs;
    QList<QObject *> formUsers;
    QDialog *passwordDialog = nullptr;
    Ui_MainWindow ui;
    BMS_Linguist *linguist;
    int language = 0;
    Voltaro_Dbus *dbus = nullptr;
    BmsLog *log = nullptr;
    CommThread *commThread = nullptr;
    ChartsData *chartsData = nullptr;
    VolChartsView *volChartsView = nullptr;
    CurrTempChartsView *currTempChartsView = nullptr;
    ConfigView *configView = nullptr;
    DownloadFileView *downloadFileView = nullptr;
    bool portOpen = false;
    bool bmsConnected = false;
    bool boardAnswered = false; // a valid reply since the board was connected
    QString softVersion;
    QString titleText;
    QStringList baudRates;
    QStringList canBitRates;
    QImage grayLed;
    QImage greenLed;
    QImage redLed;
    qint64 comLedShown = 0; // cache keys of the images the two LEDs show
    qint64 bmsLedShown = 0;
    ShownCaption openCaption;
    ShownCaption connectCaption;
    quint64 writePackageCount = 0;
    quint64 readPackageCount = 0;
    ViewThrottle *packageCountThrottle = nullptr; // the counts change with every frame
    QTimer *clickTimer = nullptr;
    quint8 clickCount = 0;
    QString levelThreeCode;
    QString levelFourCode;
    bool testerMode = false;
    bool askBeforeClose = true;
    QString defaultPath;
};

#endif
