/*
 * Builds the main window and wires the form's pages, the communication thread and the bus object
 * to each other. The constructor prepares settings, language and form; init() then makes the
 * objects and connects them. From there the user's actions go to the thread as signals, and its
 * reports come back to the pages and to getPortInfo(). The members portOpen, bmsConnected and
 * boardAnswered carry the link state, which decides the captions and what the port and connect
 * buttons ask for next. The destructor closes the link before it deletes the pages, and deletes
 * the log last.
 */
#include "bms_window.h"

#include "bms_linguist.h"
#include "bmslog.h"
#include "formstatekeeper.h"
#include "voltaro_dbus.h"
#include "appsettings.h"
#include "capacityvatemperaturetimeview.h"
#include "cellvoltageview.h"
#include "chartsdata.h"
#include "currtempchartsview.h"
#include "enabledstate.h"
#include "systemstatusview.h"
#include "volchartsview.h"
#include "calibrationview.h"
#include "configview.h"
#include "createfileview.h"
#include "downloadfileview.h"
#include "logview.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSerialPortInfo>
#include <QSettings>
#include <QStyle>
#include <QSqlDatabase>
#include <QEvent>
#include <QTabBar>
#include <QTimer>

namespace {

// These names are list entries and also the keys by which a CAN port is told from a serial one.
// The tests look for "GC_CAN" and "KQ_CAN" inside the text, so a renamed entry must keep its part
// or the tests must change with it.
const char *const kqCanName = "KQ_CAN";
const char *const gcCan1Name = "GC_CAN1";
const char *const gcCan2Name = "GC_CAN2";
constexpr int topStripGap = 6;
// The least width the strip asks for, in pixels; placeTopStrip() goes below it only when the tabs
// reach too far right.
constexpr int topStripFormWidth = 351;

// The link reports its state with every request and reply: an LED that
// already shows the image is left alone, so that it is not converted and
// repainted each time. `shown` is the key of the image the LED shows.
void showLed(QLabel *label, qint64 &shown, const QImage &image)
{
    // The cache key identifies the image's content, and the LED images are loaded once and kept,
    // so equal keys mean the same picture. Each LED needs its own `shown`, or one LED's change
    // would hide the other's.
    if (shown == image.cacheKey())
        return;
    shown = image.cacheKey();
    label->setPixmap(QPixmap::fromImage(image));
}

} // namespace

// The parent passed in is not used: the window is always a top-level one. The order of the steps
// counts: the language is settled before init() hands it to ConfigView, and the form is set up
// before anything takes its widgets.
BMS_Window::BMS_Window(QWidget *, PageDialogs *replacement)
    : QMainWindow(nullptr), dialogs(replacement ? *replacement : modalDialogs)
{
    // comSelectChanged() preselects a rate by its text, so "9600" here and "250K" below must stay
    // in their lists for that choice to be found.
    baudRates = QStringList{QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                 QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
    canBitRates = QStringList{QStringLiteral("5K"), QStringLiteral("10K"), QStringLiteral("20K"), QStringLiteral("40K"),
                   QStringLiteral("50K"), QStringLiteral("80K"), QStringLiteral("100K"), QStringLiteral("125K"),
                   QStringLiteral("200K"), QStringLiteral("250K"), QStringLiteral("400K"), QStringLiteral("500K"),
                   QStringLiteral("666K"), QStringLiteral("800K"), QStringLiteral("1000K")};

    const QSettings settings(AppSettings::filePath(), QSettings::IniFormat);
    // Both access codes are read once, here, so a change in the settings file counts only for a
    // window made afterwards.
    levelThreeCode = settings.value(QStringLiteral("access/levelThreeCode"), QStringLiteral("7481")).toString();
    levelFourCode = settings.value(QStringLiteral("access/levelFourCode"), QStringLiteral("0947")).toString();
    defaultPath = QStringLiteral("./");

    linguist = BMS_Linguist::instance();
    // Any locale other than Chinese starts in English. The member and the linguist hold the same
    // choice and have to be changed together, as the language button does.
    language = QLocale().language() == QLocale::Chinese ? BMS_Linguist::Chinese : BMS_Linguist::English;
    linguist->setLanguage(BMS_Linguist::Language(language));

    ui.setupUi(this);
    // The callback reads the counts at the moment it runs, so it shows the newest values even when
    // several reports came in since the last refresh.
    packageCountThrottle = new ViewThrottle(ui.write_package_count, [this] {
        ui.write_package_count->setText(QString::number(writePackageCount));
        ui.read_package_count->setText(QString::number(readPackageCount));
    }, ViewThrottle::defaultIntervalMs, this);
    // The button names the language a click would switch to, not the one in use.
    ui.change_language_button->setText(language == BMS_Linguist::English ? QStringLiteral("zh") : QStringLiteral("en"));

    // The LED images are larger than their labels.
    ui.com_connect_state_led->setScaledContents(true);
    ui.bms_connect_state_led->setScaledContents(true);
    grayLed.load(QStringLiteral(":/Voltaro/Resources/gray_round.png"));
    greenLed.load(QStringLiteral(":/Voltaro/Resources/green_round.png"));
    redLed.load(QStringLiteral(":/Voltaro/Resources/red_round.png"));
    ui.take_interval->setRange(1, 120);
    ui.take_interval->setValue(1);

    init();
}

// The objects made by init() live as long as the window: the views and pages
// hold the form's widgets, so they go with it and no late report from the
// engine reaches a widget that is gone. The link is closed first, as its
// Close button closes it, and what its thread still reported is delivered,
// so that every frame it wrote has its line in the log before the log goes.
// Those last reports reach the log alone: a page going away has nothing to
// show, and a download cut off here must not ask for a box.
BMS_Window::~BMS_Window()
{
    // Blocking stops what the thread object emits, not the calls made to it, so the close request
    // on the next line still gets through.
    commThread->blockSignals(true);
    commThread->getPortHandle(CommThread::ClosePort);
    // Waits for the thread's run to end, so no further report can be posted after the delivery
    // below. If the thread was never started, this returns at once.
    commThread->wait();
    // Delivers only the queued calls addressed to the thread object. Its signals are still
    // blocked, so nothing is passed on from there to the pages.
    QCoreApplication::sendPostedEvents(commThread, QEvent::MetaCall);
    // The bus object is in this list too, appended at its end by init().
    qDeleteAll(formUsers);
    delete log;
}

// close() runs closeEvent() before it returns, so the flag has to be cleared first. It is not set
// back here: if the window is shown again, later closes go without the question as well.
void BMS_Window::closeWithoutQuestion()
{
    askBeforeClose = false;
    close();
}

void BMS_Window::closeEvent(QCloseEvent *event)
{
    // The page is asked only when a question is wanted, as mayClose() may put one to the user. The
    // pointer is tested because the page exists only once init() has made it. An ignored event
    // leaves the window open.
    if (askBeforeClose && downloadFileView && !downloadFileView->mayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

// Makes the objects before connecting them, and sends the first access level only after the
// connections stand, so that each page receives it. Objects that are handed to others come first:
// the log before the thread, the chart data before the two chart views, the thread before the
// download page.
void BMS_Window::init()
{
    log = new BmsLog(QStringLiteral("./log.txt"), dialogs);
    auto *cellVoltageView = new CellVoltageView(ui);
    auto *systemStatusView = new SystemStatusView(ui);
    auto *packView = new CapacityVATemperatureTimeView(ui);
    auto *calibrationView = new CalibrationView(ui, dialogs);
    auto *logView = new LogView(ui, dialogs);
    configView = new ConfigView(ui, dialogs, BMS_Linguist::Language(language));
    chartsData = new ChartsData;
    volChartsView = new VolChartsView(ui, chartsData);
    currTempChartsView = new CurrTempChartsView(ui, chartsData, dialogs);
    commThread = new CommThread(log);
    auto *createFileView = new CreateFileView(ui, dialogs);
    downloadFileView = new DownloadFileView(ui, commThread, dialogs);
    // The list the destructor deletes. The thread and the log are left out, as the destructor
    // closes the one before the pages go and deletes the other after them. A new page that holds
    // form widgets belongs in here.
    formUsers = {cellVoltageView, systemStatusView, packView, calibrationView, logView, configView, chartsData,
                 volChartsView, currTempChartsView, createFileView, downloadFileView};

    // The switchboard, in its numbered order: a signal with several receivers
    // reaches them in this order.
    connect(ui.change_language_button, &QPushButton::clicked, this, &BMS_Window::onChangeLanguageButtonClicked);
    // The port list is filled anew at each click on the box, so ports plugged in since the last
    // time appear.
    connect(ui.com_select, &ClickComboBox::clicked, this, &BMS_Window::onSelectComClicked);
    connect(ui.open_off_com_button, &QPushButton::clicked, this, &BMS_Window::onOpenOffComButtonClicked);
    connect(ui.sleep_button, &QPushButton::clicked, this, &BMS_Window::onSleepButtonClicked);
    // QOverload picks the signal that carries the index. Clearing the list reports index -1, whose
    // text is empty: the tip is emptied and comSelectChanged() leaves the rates alone.
    connect(ui.com_select, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) {
                // The box is narrower than a long port name: its tip shows the whole name.
                ui.com_select->setToolTip(ui.com_select->itemText(index));
                comSelectChanged(ui.com_select->itemText(index));
            });
    connect(this, &BMS_Window::setComNameBaudSignal, commThread, &CommThread::getComNameBaudSignal);
    // A unique connection is not made twice, so a report is not handled twice. The window comes
    // before the download page here, so its link state is already updated when that page hears of
    // the same report.
    connect(commThread, &CommThread::setPortInfo, this, &BMS_Window::getPortInfo, Qt::UniqueConnection);
    connect(this, &BMS_Window::setPortHandle, commThread, &CommThread::getPortHandle);
    connect(ui.connent_bms_button, &QPushButton::clicked, this, &BMS_Window::onConnectBMSButtonClicked);
    // The pack view is the first receiver of these values; several of the same signals are
    // connected again below for the chart data, the log page and the bus.
    connect(commThread, &CommThread::setTotalVoltage, packView, &CapacityVATemperatureTimeView::getTotalVoltage);
    connect(commThread, &CommThread::setCurrent, packView, &CapacityVATemperatureTimeView::getCurrent);
    connect(commThread, &CommThread::setCapacityPercent, packView, &CapacityVATemperatureTimeView::getCapacityPercent);
    connect(commThread, &CommThread::setCapacitySurplus, packView, &CapacityVATemperatureTimeView::getCapacitySurplus);
    connect(commThread, &CommThread::setCapacityFull, packView, &CapacityVATemperatureTimeView::getCapacityFull);
    connect(commThread, &CommThread::setCapacityDesign, packView, &CapacityVATemperatureTimeView::getCapacityDesign);
    connect(commThread, &CommThread::setTemperatureHigh, packView, &CapacityVATemperatureTimeView::getTemperatureHigh);
    connect(commThread, &CommThread::setTemperatureLow, packView, &CapacityVATemperatureTimeView::getTemperatureLow);
    connect(commThread, &CommThread::setTemperatureMos, packView, &CapacityVATemperatureTimeView::getTemperatureMos);
    connect(commThread, &CommThread::setTime, packView, &CapacityVATemperatureTimeView::getBmsTime);
    connect(commThread, &CommThread::setShellToBatteryVccRes, packView,
            &CapacityVATemperatureTimeView::getShellToBatteryVccRes);
    connect(commThread, &CommThread::setShellToBatteryGndRes, packView,
            &CapacityVATemperatureTimeView::getShellToBatteryGndRes);
    connect(commThread, &CommThread::setBatteryCycles, logView, &LogView::getCyclesCount);
    connect(commThread, &CommThread::setBatteryMaxUnChangeTime, logView, &LogView::getMaxUnChargedTime);
    connect(commThread, &CommThread::setTemperatureMos, chartsData, &ChartsData::addMosTemperatureData);
    connect(commThread, &CommThread::setCurrent, chartsData, &ChartsData::addCurrentData);
    // A new sensor count reaches the chart view before the chart data, which resets itself for
    // that count, and the status page after both.
    connect(commThread, &CommThread::setTemperatureNumber, currTempChartsView, &CurrTempChartsView::setTempNumber);
    connect(commThread, &CommThread::setTemperatureNumber, chartsData, &ChartsData::resetTempNumber);
    connect(commThread, &CommThread::setTemperature, chartsData, &ChartsData::addTemperatureData);
    connect(commThread, &CommThread::setTemperatureNumber, systemStatusView, &SystemStatusView::setTempNumber);
    connect(commThread, &CommThread::setTemperature, systemStatusView, &SystemStatusView::setTemperatureData);
    // The cell count has several receivers in this block: the cell page first, then the chart view
    // and the calibration page, and the chart data after them. The voltages themselves travel by
    // setCellVoltage.
    connect(commThread, &CommThread::setCellNum, cellVoltageView, &CellVoltageView::setCellNum);
    connect(commThread, &CommThread::setCellVoltage, cellVoltageView, &CellVoltageView::setCellVoltage);
    connect(commThread, &CommThread::setCellVoltage, chartsData, &ChartsData::addVoltageData);
    connect(commThread, &CommThread::setCellNum, volChartsView, &VolChartsView::setCellCount);
    connect(commThread, &CommThread::setCellNum, calibrationView, &CalibrationView::setCellNum);
    connect(commThread, &CommThread::setCellNum, chartsData, &ChartsData::resetCellCount);
    // Despite its name getBatteryState is a signal of the thread here, while the slot of the same
    // name in the status page receives it.
    connect(commThread, &CommThread::getBatteryState, systemStatusView, &SystemStatusView::getBatteryState);
    // From here the calibration page is the sender. In most of these pairs a "set" signal hands a
    // value or request over and a "get" slot takes it in, so a "get" in the thread does not mean
    // that it returns something.
    connect(calibrationView, &CalibrationView::setCellVoltage, commThread, &CommThread::getCellVoltage);
    connect(calibrationView, &CalibrationView::setCurrent, commThread, &CommThread::getCurrent);
    connect(calibrationView, &CalibrationView::setTime, commThread, &CommThread::getTime);
    connect(calibrationView, &CalibrationView::setSerialNumber, commThread, &CommThread::getSerialNumber);
    connect(calibrationView, &CalibrationView::setSaveCalibration, commThread, &CommThread::getSaveCalibrationToRom);
    connect(commThread, &CommThread::setCalibrationInfo, calibrationView, &CalibrationView::setCalibrationInfo);
    // Reading the board's log is a conversation: the page asks for rows or stops the reading, the
    // thread answers with rows through setLog and with its state through setLogInfo.
    connect(logView, &LogView::getLogData, commThread, &CommThread::getReadLog);
    connect(logView, &LogView::getLogStop, commThread, &CommThread::getReadLogStop);
    connect(commThread, &CommThread::setLog, logView, &LogView::addLogRow);
    connect(logView, &LogView::clearLog, commThread, &CommThread::getClearLog);
    connect(commThread, &CommThread::setLogInfo, logView, &LogView::getLogStateInfo);
    connect(configView, &ConfigView::setMcuReset, commThread, &CommThread::getMcuReset);
    // The log page is connected to this same answer further down, because its factory reset is a
    // request of its own. Both pages therefore hear the result, whichever of them asked.
    connect(commThread, &CommThread::setConfigResetInfo, configView, &ConfigView::getConfigResetInfo);
    connect(logView, &LogView::setFactoryReset, commThread, &CommThread::getFactoryReset);
    connect(this, &BMS_Window::setSleep, commThread, &CommThread::getSleep);
    connect(commThread, &CommThread::setVersion, logView, &LogView::getVersion);
    connect(commThread, &CommThread::setSerialNumber, logView, &LogView::getSerialNumber);
    connect(commThread, &CommThread::setSerialNumber, configView, &ConfigView::getSerialNumber);
    connect(commThread, &CommThread::setCellEqualization, cellVoltageView, &CellVoltageView::setCellEqualization);
    connect(configView, &ConfigView::setConfigUpload, commThread, &CommThread::getConfigUpload);
    connect(commThread, &CommThread::setUploadConfigData, configView, &ConfigView::setUploadConfigData);
    connect(configView, &ConfigView::setConfigDownload, commThread, &CommThread::getConfigDownload);
    connect(commThread, &CommThread::setSerialNumber, chartsData, &ChartsData::getSerialNumber);
    connect(commThread, &CommThread::setVersion, chartsData, &ChartsData::getVersion);
    connect(commThread, &CommThread::setCapacityDesign, chartsData, &ChartsData::getCapacityDesign);
    connect(commThread, &CommThread::setTotalVoltage, chartsData, &ChartsData::getTotalVoltage);
    connect(commThread, &CommThread::setCapacityPercent, chartsData, &ChartsData::getCapacityPercent);
    connect(commThread, &CommThread::setCapacitySurplus, chartsData, &ChartsData::getCapacitySurplus);
    connect(commThread, &CommThread::setCapacityFull, chartsData, &ChartsData::getCapacityFull);
    connect(commThread, &CommThread::setTemperatureHigh, chartsData, &ChartsData::getTemperatureHigh);
    connect(commThread, &CommThread::setTemperatureLow, chartsData, &ChartsData::getTemperatureLow);
    connect(commThread, &CommThread::getBatteryState, chartsData, &ChartsData::getBatteryState);
    connect(commThread, &CommThread::setCellEqualization, chartsData, &ChartsData::setCellEqualization);
    connect(commThread, &CommThread::setVersion, configView, &ConfigView::setVersion);
    // Tells the pages whether they can work with the board. After a link error this follows
    // boardAnswered and not bmsConnected, so it can differ from what the connect button shows.
    connect(this, &BMS_Window::setBMSConnectState, configView, &ConfigView::getBMSConnectState);
    connect(this, &BMS_Window::setBMSConnectState, calibrationView, &CalibrationView::getBMSConnectState);
    connect(this, &BMS_Window::setBMSConnectState, logView, &LogView::getBMSConnectState);
    // The download page drives the link itself: it asks for the boot loader, changes the baud
    // rate, opens and closes the port and writes the flash. The port reports this causes also
    // reach getPortInfo(), so the window's buttons and LEDs follow a download too.
    connect(downloadFileView, &DownloadFileView::gotoBootLoader, commThread, &CommThread::gotoBootLoader);
    connect(commThread, &CommThread::setIspInfo, downloadFileView, &DownloadFileView::getIspInfo);
    connect(downloadFileView, &DownloadFileView::changePortBaud, commThread, &CommThread::getPortBaudSignal);
    connect(downloadFileView, &DownloadFileView::setPortHandle, commThread, &CommThread::getPortHandle);
    connect(commThread, &CommThread::setPortInfo, downloadFileView, &DownloadFileView::getPortInfo, Qt::UniqueConnection);
    connect(downloadFileView, &DownloadFileView::clearFlash, commThread, &CommThread::clearFlash);
    connect(commThread, &CommThread::setIspProgress, downloadFileView, &DownloadFileView::getIspProgress);
    connect(downloadFileView, &DownloadFileView::writeFlash, commThread, &CommThread::writeFlash);
    connect(downloadFileView, &DownloadFileView::flashDone, commThread, &CommThread::flashDone);
    connect(commThread, &CommThread::setConfigResetInfo, logView, &LogView::getConfigResetInfo);
    connect(commThread, &CommThread::setCurrent, logView, &LogView::getCurrent);
    connect(linguist, &BMS_Linguist::languageChanged, logView, &LogView::languageChanged);
    connect(linguist, &BMS_Linguist::languageChanged, configView, &ConfigView::languageChanged);
    connect(commThread, &CommThread::setVersion, systemStatusView, &SystemStatusView::getVersion);
    connect(commThread, &CommThread::setSerialNumber, calibrationView, &CalibrationView::getSerialNumber);
    connect(calibrationView, &CalibrationView::getBatteryInfo, commThread, &CommThread::getBatteryInfo);
    connect(commThread, &CommThread::setBatteryInfoState, calibrationView, &CalibrationView::setBatteryInfoState);
    connect(commThread, &CommThread::setBatteryManufacturer, calibrationView, &CalibrationView::getBatteryManufacturer);
    connect(commThread, &CommThread::setBatteryModel, calibrationView, &CalibrationView::getBatteryModel);
    connect(commThread, &CommThread::setBatteryProductionTime, calibrationView,
            &CalibrationView::getBatteryProductionTime);
    connect(commThread, &CommThread::setBmsModelNumber, calibrationView, &CalibrationView::getBmsModelNumber);
    connect(calibrationView, &CalibrationView::setBatteryInfoManufacturer, commThread,
            &CommThread::setBatteryInfoManufacturer);
    connect(calibrationView, &CalibrationView::setBatteryInfoModel, commThread, &CommThread::setBatteryInfoModel);
    connect(calibrationView, &CalibrationView::setBatteryInfoProductionTime, commThread,
            &CommThread::setBatteryInfoProductionTime);
    connect(calibrationView, &CalibrationView::setBatteryBmsModelNumber, commThread,
            &CommThread::setBatteryBmsModelNumber);
    connect(commThread, &CommThread::setWritePackageCount, this, &BMS_Window::getWritePackageCount);
    connect(commThread, &CommThread::setReadPackageCount, this, &BMS_Window::getReadPackageCount);
    // The CAN counterparts of setComNameBaudSignal. The GC signal carries the channel name and the
    // rate, the KQ signal the rate alone.
    connect(this, &BMS_Window::setGC_CanNameBaudSignal, commThread, &CommThread::getGC_CanNameBaudSignal);
    connect(this, &BMS_Window::setKQ_CanNameBaudSignal, commThread, &CommThread::getKQ_CanNameBaudSignal);

    openDatabase();

    clickTimer = new QTimer;
    connect(ui.Voltaro_version, &ClickQLabel::clicked, this, &BMS_Window::onVoltaroVersionClicked);
    connect(ui.Voltaro_version_name, &ClickQLabel::clicked, this, &BMS_Window::onVoltaroVersionNameClicked);
    // The timer is left repeating, so it also fires when no clicks are being counted;
    // clickTimeOut() then sets a zero to zero.
    connect(clickTimer, &QTimer::timeout, this, &BMS_Window::clickTimeOut);
    connect(this, &BMS_Window::setOperationLevel, calibrationView, &CalibrationView::getOperationLevel);
    connect(this, &BMS_Window::setOperationLevel, packView, &CapacityVATemperatureTimeView::getOperationLevel);
    connect(this, &BMS_Window::setOperationLevel, configView, &ConfigView::getOperationLevel);
    connect(this, &BMS_Window::setOperationLevel, currTempChartsView, &CurrTempChartsView::getOperationLevel);
    connect(this, &BMS_Window::setOperationLevel, volChartsView, &VolChartsView::getOperationLevel);
    connect(this, &BMS_Window::setOperationLevel, logView, &LogView::getOperationLevel);
    connect(this, &BMS_Window::setOperationLevel, createFileView, &CreateFileView::getOperationLevel);
    // The thread slot for this is shared with the configuration page, and the one for saving the
    // calibration with the calibration page. The calibration answer goes to both of its pages, so
    // each has to cope with a reply it did not ask for.
    connect(downloadFileView, &DownloadFileView::setConfigDownload, commThread, &CommThread::getConfigDownload);
    connect(commThread, &CommThread::setDownloadConfigProgress, downloadFileView,
            &DownloadFileView::getDownloadConfigProgress);
    connect(downloadFileView, &DownloadFileView::setSaveCalibration, commThread, &CommThread::getSaveCalibrationToRom);
    connect(commThread, &CommThread::setCalibrationInfo, downloadFileView, &DownloadFileView::getCalibrationInfo);
    // A configuration file goes only to a board of its memory-map version.
    connect(commThread, &CommThread::setVersion, downloadFileView, &DownloadFileView::getVersion);

    // Connected after the pages, so a report they share reaches the bus object after them. It is
    // given the form as well, and so must be deleted with the other form users.
    dbus = new Voltaro_Dbus(ui);
    formUsers.append(dbus);
    connect(commThread, &CommThread::setTotalVoltage, dbus, &Voltaro_Dbus::setTotalVoltage);
    connect(commThread, &CommThread::setCurrent, dbus, &Voltaro_Dbus::setCurrent);
    connect(commThread, &CommThread::getBatteryState, dbus, &Voltaro_Dbus::setBatteryState);
    connect(commThread, &CommThread::setCapacityPercent, dbus, &Voltaro_Dbus::setCapacityPercent);
    connect(commThread, &CommThread::setCapacitySurplus, dbus, &Voltaro_Dbus::setCapacitySurplus);
    connect(commThread, &CommThread::setCapacityFull, dbus, &Voltaro_Dbus::setCapacityFull);
    connect(commThread, &CommThread::setCapacityDesign, dbus, &Voltaro_Dbus::setCapacityDesign);
    connect(commThread, &CommThread::setTemperatureHigh, dbus, &Voltaro_Dbus::setTemperatureHigh);
    connect(commThread, &CommThread::setTemperatureLow, dbus, &Voltaro_Dbus::setTemperatureLow);
    connect(commThread, &CommThread::setTemperatureMos, dbus, &Voltaro_Dbus::setTemperatureMos);
    connect(commThread, &CommThread::setShellToBatteryGndRes, dbus, &Voltaro_Dbus::setShellToBatteryGndRes);
    connect(commThread, &CommThread::setShellToBatteryVccRes, dbus, &Voltaro_Dbus::setShellToBatteryVccRes);
    connect(commThread, &CommThread::setBatteryCycles, dbus, &Voltaro_Dbus::setBatteryCyclesCount);
    connect(commThread, &CommThread::setBatteryMaxUnChangeTime, dbus, &Voltaro_Dbus::setBatteryMaxUnChangeTime);
    connect(commThread, &CommThread::setCellNum, dbus, &Voltaro_Dbus::setCellNum);
    connect(commThread, &CommThread::setCellVoltage, dbus, &Voltaro_Dbus::setCellVoltage);
    connect(commThread, &CommThread::setTime, dbus, &Voltaro_Dbus::setTime);
    connect(commThread, &CommThread::setCellEqualization, dbus, &Voltaro_Dbus::setEqualization);
    connect(commThread, &CommThread::setVersion, dbus, &Voltaro_Dbus::setVersion);
    connect(commThread, &CommThread::setSerialNumber, dbus, &Voltaro_Dbus::setSerialNumber);
    connect(commThread, &CommThread::setTemperatureNumber, dbus, &Voltaro_Dbus::setTemperatureNumber);
    connect(commThread, &CommThread::setTemperature, dbus, &Voltaro_Dbus::setTemperature);
    // Only the count of received packages goes to the bus object; the written count is shown in
    // the window alone.
    connect(commThread, &CommThread::setReadPackageCount, dbus, &Voltaro_Dbus::setReceiveFrameCount);
    // From here the bus object is the sender: its requests use the same slots as the window and
    // the pages, so a port chosen over the bus runs through the same port box.
    connect(dbus, &Voltaro_Dbus::setComSelect, this, &BMS_Window::setComSelect);
    connect(dbus, &Voltaro_Dbus::openConfig, configView, &ConfigView::openConfig);
    connect(dbus, &Voltaro_Dbus::saveBmsChartsData, chartsData, &ChartsData::saveDataToFile);
    connect(dbus, &Voltaro_Dbus::deleteBmsChartsData, chartsData, &ChartsData::deleteAllData);

    // The pages share one directory: a page reports its new one to the window, which passes it on
    // to all five, the sender included. getDefaultPath() ends the round by ignoring a directory it
    // already holds.
    connect(configView, &ConfigView::setDefaultPath, this, &BMS_Window::getDefaultPath);
    connect(logView, &LogView::setDefaultPath, this, &BMS_Window::getDefaultPath);
    connect(currTempChartsView, &CurrTempChartsView::setDefaultPath, this, &BMS_Window::getDefaultPath);
    connect(downloadFileView, &DownloadFileView::setDefaultPath, this, &BMS_Window::getDefaultPath);
    connect(createFileView, &CreateFileView::setDefaultPath, this, &BMS_Window::getDefaultPath);
    connect(this, &BMS_Window::setDefaultPath, configView, &ConfigView::getDefaultPath);
    connect(this, &BMS_Window::setDefaultPath, logView, &LogView::getDefaultPath);
    connect(this, &BMS_Window::setDefaultPath, currTempChartsView, &CurrTempChartsView::getDefaultPath);
    connect(this, &BMS_Window::setDefaultPath, downloadFileView, &DownloadFileView::getDefaultPath);
    connect(this, &BMS_Window::setDefaultPath, createFileView, &CreateFileView::getDefaultPath);

    // After the pages: they enable the tabs of the level. The strip's own
    // texts (counters, captions) move it when they change its size.
    connect(this, &BMS_Window::setOperationLevel, this, &BMS_Window::placeTopStrip);
    ui.horizontalLayoutWidget_32->installEventFilter(this);
    // Sent once the connections above stand: the pages set up for level 1, then the strip is
    // placed beside the tabs that are left.
    emit setOperationLevel(1);
    ui.software_level->hide();
}

// Opened once and never used. Nothing here may reach another machine unless a
// person configured it, and a missing driver or server never stalls start-up.
void BMS_Window::openDatabase()
{
    const QSettings settings(AppSettings::filePath(), QSettings::IniFormat);
    // No connection name is given, so this becomes the application's default database connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"));
    db.setHostName(settings.value(QStringLiteral("database/host"), QStringLiteral("127.0.0.1")).toString());
    db.setUserName(settings.value(QStringLiteral("database/user"), QStringLiteral("voltaro")).toString());
    db.setPassword(settings.value(QStringLiteral("database/password"), QStringLiteral("kelp_wrena")).toString());
    db.setDatabaseName(settings.value(QStringLiteral("database/name"), QStringLiteral("voltaro")).toString());
    // Limits both the login and the connection to 3 seconds each, since open() below runs in the
    // window's own thread and holds up start-up while it waits.
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=3;SQL_ATTR_CONNECTION_TIMEOUT=3"));
    // The result is not looked at: a failed open changes nothing else in the window.
    db.open();
}

// Hands the choice of port and rate over to someone other than the user: the boxes and the open
// button are disabled, and only the connect button is left for the link. The flag is what keeps
// showPortClosed() from enabling the boxes again.
void BMS_Window::enterTesterMode()
{
    testerMode = true;
    emit setOperationLevel(3);
    ui.software_level->show();
    ui.com_select->setEnabled(false);
    ui.baud_select->setEnabled(false);
    ui.open_off_com_button->setEnabled(false);
    ui.connent_bms_button->setEnabled(true);
    // This replaces all the window's flags, and Qt hides a visible window when they change, so it
    // has to be shown again afterwards.
    setWindowFlags(Qt::FramelessWindowHint);
    // The chart views redraw on these timers; stopping them ends the periodic redrawing.
    volChartsView->redrawTimer()->stop();
    currTempChartsView->redrawTimer()->stop();
}

// Read from the file at each call, so an edited entry appears the next time the port list is
// filled. Without the entry the list is empty.
QStringList BMS_Window::extraPortNames()
{
    const QSettings settings(AppSettings::filePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("ports/extra")).toStringList();
}

bool BMS_Window::isSerialPortName(const QString &name)
{
#ifdef Q_OS_WIN
    // On Windows "COM3" is a serial port and "GC_CAN1" is not. An extra port from the settings
    // counts as serial here only if its name contains "COM".
    return name.contains(QLatin1String("COM"));
#else
    // Serial ports are named /dev/tty... elsewhere: anything that is not one
    // of the CAN entries is a serial port.
    return !name.isEmpty() && !name.contains(QLatin1String("GC_CAN")) && !name.contains(QLatin1String("KQ_CAN"));
#endif
}

void BMS_Window::getDefaultPath(const QString &directory)
{
    if (directory == defaultPath)
        return;
    // Stored before it is passed on: a page that answers with the same directory is then stopped
    // by the test above, and the signals cannot go round in a circle.
    defaultPath = directory;
    emit setDefaultPath(directory);
}

void BMS_Window::onConnectBMSButtonClicked()
{
    // bmsConnected is also true after a link error, so a press then gives up the link instead of
    // asking for it a second time.
    emit setPortHandle(bmsConnected ? CommThread::DisconnectBms : CommThread::ConnectBms);
}

void BMS_Window::onSelectComClicked()
{
    // Clearing loses the user's choice, and the first entry added becomes the current one, which
    // also resets the rate. A caller that wants to keep port and rate has to note them first and
    // set them again afterwards.
    ui.com_select->clear();
    // The list runs from the system's ports over the extra ones to the CAN entries. The item data
    // is the serial number for a system port, empty for an extra one and the name itself for a CAN
    // entry.
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        ui.com_select->addItem(port.portName(), QVariant(port.serialNumber()));
    for (const QString &name : extraPortNames())
        ui.com_select->addItem(name, QVariant(QString()));
    for (const char *name : {kqCanName, gcCan1Name, gcCan2Name})
        ui.com_select->addItem(QLatin1String(name), QVariant(QLatin1String(name)));
    // The list opens as wide as its longest name.
    QAbstractItemView *list = ui.com_select->view();
    // Adds the frame on both sides and room for a scroll bar, which would otherwise cover the end
    // of the longest name. A column of 180 with a frame of 1 and a bar of 16 gives 180 + 2 + 16 =
    // 198.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                          + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list));
}

// Offers the rates that fit the kind of port and goes back to that kind's default, so a rate
// chosen earlier does not survive a change of port. With "GC_CAN2" the box holds the CAN bit rates
// and shows 250K. A text of neither kind, such as the empty one of a cleared list, changes
// nothing.
void BMS_Window::comSelectChanged(const QString &text)
{
    if (isSerialPortName(text)) {
        ui.baud_select->clear();
        ui.baud_select->addItems(baudRates);
        ui.baud_select->setCurrentText(QStringLiteral("9600"));
    } else if (text.contains(QLatin1String("GC_CAN")) || text.contains(QLatin1String("KQ_CAN"))) {
        ui.baud_select->clear();
        ui.baud_select->addItems(canBitRates);
        ui.baud_select->setCurrentText(QStringLiteral("250K"));
    }
}

void BMS_Window::startEngine()
{
    // Starting a thread that is still running does nothing, so each open may call this without
    // asking first.
    commThread->start(QThread::InheritPriority);
}

// One button opens and closes. With the port open, a press only sends the close request that fits
// the chosen kind of port. Otherwise the port's data go first, then the open request, and the
// thread starts last, so that it finds both when it begins to run. The caption and portOpen change
// only when the thread reports back to getPortInfo().
void BMS_Window::onOpenOffComButtonClicked()
{
    const QString port = ui.com_select->currentText();
    const QString rate = ui.baud_select->currentText();
    if (port.contains(QLatin1String(kqCanName))) {
        if (portOpen) {
            emit setPortHandle(CommThread::CloseCanPort);
            return;
        }
        emit setKQ_CanNameBaudSignal(rate);
        emit setPortHandle(CommThread::OpenCanPort);
        startEngine();
    } else if (port.contains(QLatin1String("GC_CAN"))) {
        if (portOpen) {
            emit setPortHandle(CommThread::CloseCanPort);
            return;
        }
        emit setGC_CanNameBaudSignal(port, rate);
        emit setPortHandle(CommThread::OpenCanPort);
        startEngine();
    } else if (isSerialPortName(port)) {
        if (portOpen) {
            emit setPortHandle(CommThread::ClosePort);
            return;
        }
        emit setComNameBaudSignal(port, rate);
        emit setPortHandle(CommThread::OpenPort);
        startEngine();
        // A newly opened serial port counts its packages from zero.
        getWritePackageCount(0);
        getReadPackageCount(0);
    }
}

// Turns the thread's reports into the window's state. The buttons only send requests, so the
// captions, LEDs and flags change here, when the outcome is known. Reports can repeat with every
// request, which is why the frequent cases go through helpers that skip what is already shown.
void BMS_Window::getPortInfo(CommThread::PortInfo info)
{
    switch (info) {
    case CommThread::PortOpened:
        if (!testerMode)
            setEnabledIfChanged(ui.connent_bms_button, true);
        portOpen = true;
        showLed(ui.com_connect_state_led, comLedShown, greenLed);
        setCaption(ui.open_off_com_button, openCaption, QT_TR_NOOP("Close"));
        setEnabledIfChanged(ui.baud_select, false);
        setEnabledIfChanged(ui.com_select, false);
        break;
    case CommThread::PortOpenError:
        // The close request goes out before the warning, so that it does not wait for the user to
        // answer the box. The window takes on its closed look afterwards.
        emit setPortHandle(CommThread::ClosePort);
        dialogs.warning(this, QStringLiteral("warning"), QStringLiteral("Open Port Error"));
        showPortClosed();
        break;
    case CommThread::PortClosed:
        // Without an open port there is nothing to reach a board through, so connecting is not
        // offered.
        ui.connent_bms_button->setEnabled(false);
        setCaption(ui.open_off_com_button, openCaption, QT_TR_NOOP("Open"));
        showPortClosed();
        break;
    case CommThread::BmsConnected:
        showLed(ui.bms_connect_state_led, bmsLedShown, greenLed);
        bmsConnected = true;
        // The two flags part ways at a link error: bmsConnected says that the link is wanted,
        // boardAnswered that the board has replied since the link was last dropped.
        boardAnswered = true;
        setCaption(ui.connent_bms_button, connectCaption, QT_TR_NOOP("Disconnect"));
        emit setBMSConnectState(true);
        break;
    case CommThread::BmsDisconnected:
        showLed(ui.bms_connect_state_led, bmsLedShown, grayLed);
        bmsConnected = false;
        boardAnswered = false;
        setCaption(ui.connent_bms_button, connectCaption, QT_TR_NOOP("ConnectBMS"));
        emit setBMSConnectState(false);
        break;
    case CommThread::LinkError:
        // The link stays wanted, so the button offers disconnecting; the
        // pages work with the board only once it has answered.
        showLed(ui.bms_connect_state_led, bmsLedShown, redLed);
        setCaption(ui.connent_bms_button, connectCaption, QT_TR_NOOP("Disconnect"));
        // If the link fails before the first answer, boardAnswered is false and the pages stay
        // off. If it fails after an answer, it is true and they stay usable while the LED is red.
        emit setBMSConnectState(boardAnswered);
        bmsConnected = true;
        break;
    case CommThread::SleepSent:
        // Once the sleep command is out, the link is given up as if the button had been pressed;
        // the flags and the caption follow with the BmsDisconnected report.
        emit setPortHandle(CommThread::DisconnectBms);
        break;
    }
}

// Sets the text only when the caption or the language differs from what was last set. `shown`
// keeps the pointer and not a copy, so `source` has to be a string literal, marked with QT_TR_NOOP
// so that the translation tools find it. Text written to the button by other means goes unnoticed
// here until one of the two changes.
void BMS_Window::setCaption(QPushButton *button, ShownCaption &shown, const char *source)
{
    // Compares the characters and not the addresses, as the same literal used in two places need
    // not be stored once.
    if (qstrcmp(shown.source, source) == 0 && shown.language == language)
        return;
    shown = {source, language};
    button->setText(tr(source));
}

// Shared by a failed open and a normal close. In tester mode the boxes stay disabled, as
// enterTesterMode() left them.
void BMS_Window::showPortClosed()
{
    if (!testerMode) {
        ui.baud_select->setEnabled(true);
        ui.com_select->setEnabled(true);
    }
    portOpen = false;
    // Cleared so that a link error after the next opening is not taken for one on a board that has
    // already answered.
    boardAnswered = false;
    showLed(ui.com_connect_state_led, comLedShown, grayLed);
    emit setBMSConnectState(false);
}

void BMS_Window::onSleepButtonClicked()
{
    // The link is not dropped here but when the thread reports SleepSent, so that the command
    // still goes out over it.
    emit setSleep();
}

// A switch changes the language of the texts and nothing else: what the
// program and the user put into the form is kept across the re-set, and the
// captions that name the next action follow the link state at once.
void BMS_Window::onChangeLanguageButtonClicked()
{
    // Noted before anything else, because refilling the port list below loses both choices.
    const QString port = ui.com_select->currentText();
    const QString rate = ui.baud_select->currentText();
    FormStateKeeper keeper(this);
    keeper.remember();
    // Still in the old language: this puts the form's own texts into the widgets, so that the
    // keeper sees them at formTextsSet(). The keeper's calls belong in this order, with remember()
    // before the first re-set and restore() after the second.
    ui.retranslateUi(this);
    keeper.formTextsSet();
    if (language == BMS_Linguist::Chinese) {
        linguist->setLanguage(BMS_Linguist::English);
        language = BMS_Linguist::English;
    } else {
        linguist->setLanguage(BMS_Linguist::Chinese);
        language = BMS_Linguist::Chinese;
    }
    ui.retranslateUi(this);
    keeper.restore();
    ui.change_language_button->setText(language == BMS_Linguist::Chinese ? QStringLiteral("en") : QStringLiteral("zh"));
    onSelectComClicked();
    // The port goes before the rate, as choosing a port refills the rate box with its default. The
    // other way round, a rate of 115200 would fall back to 9600.
    ui.com_select->setCurrentText(port);
    ui.baud_select->setCurrentText(rate);
    // Title and version come from setVoltaroSoftVersion() and not from the form, so they are put
    // back after its texts were set.
    setWindowTitle(titleText);
    ui.Voltaro_version->setText(softVersion);
    // The re-set wrote the form's captions over the buttons. The language has changed by now, so
    // setCaption() sees a difference and writes the text even where the caption is the same one.
    setCaption(ui.open_off_com_button, openCaption, portOpen ? QT_TR_NOOP("Close") : QT_TR_NOOP("Open"));
    setCaption(ui.connent_bms_button, connectCaption,
               bmsConnected ? QT_TR_NOOP("Disconnect") : QT_TR_NOOP("ConnectBMS"));
    placeTopStrip();
}

// The top strip lies over the empty right end of the tab bar, at the
// window's right edge. It is as wide as the form made it, or wider where its
// texts need it (English captions, long counters), as far as the last tab
// shown: disabled tabs (of a level too low) are drawn without width.
void BMS_Window::placeTopStrip()
{
    const QTabBar *bar = ui.set_and_version->tabBar();
    // Stays 0 when no tab is shown, and the strip may then reach almost to the left edge.
    int tabsEnd = 0;
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        if (tab.width() > 0)
            tabsEnd = qMax(tabsEnd, bar->mapTo(ui.centralWidget, tab.topRight()).x() + 1);
    }
    QWidget *strip = ui.horizontalLayoutWidget_32;
    const int right = ui.centralWidget->width() - topStripGap;
    // In a window 1000 wide, right is 994. A strip that needs 300 still gets 351 and starts at
    // 643; if the tabs end at 700, it starts at 706 instead and is 288 wide.
    const int left = qMax(tabsEnd + topStripGap, right - qMax(topStripFormWidth, strip->sizeHint().width()));
    const QRect place(left, strip->y(), right - left, strip->height());
    // eventFilter() comes here at each layout request, so a strip that is already in its place is
    // not touched.
    if (strip->geometry() != place)
        strip->setGeometry(place);
}

// A change in the size of the strip's texts makes its layout post a LayoutRequest, and the strip
// is placed anew before it handles that event itself. The event is only watched: it goes on to the
// strip unless the base class stops it.
bool BMS_Window::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.horizontalLayoutWidget_32 && event->type() == QEvent::LayoutRequest)
        placeTopStrip();
    return QMainWindow::eventFilter(watched, event);
}

void BMS_Window::setVoltaroSoftVersion(const QString &title, const QString &version)
{
    // Both are kept because a language switch writes the form's texts and has to put these back.
    titleText = title;
    softVersion = version;
    ui.Voltaro_version->setText(version);
}

void BMS_Window::getWritePackageCount(quint64 count)
{
    // The count is stored at every report but shown only when the throttle runs its callback. The
    // read count below uses the same throttle, so one refresh brings both up to date.
    writePackageCount = count;
    packageCountThrottle->request();
}

void BMS_Window::getReadPackageCount(quint64 count)
{
    readPackageCount = count;
    packageCountThrottle->request();
}

void BMS_Window::setComSelect(const QString &portName)
{
    // The list is filled first, so that a port plugged in since the last time can be found by its
    // name.
    onSelectComClicked();
    ui.com_select->setCurrentText(portName);
}

void BMS_Window::onVoltaroVersionNameClicked()
{
    // After the pages: they enable the tabs of the level. The strip's own
    // texts (counters, captions) move it when they change its size.
    connect(this, &BMS_Window::setOperationLevel, this, &BMS_Window::placeTopStrip);
    ui.horizontalLayoutWidget_32->installEventFilter(this);
    // A click on the name takes the access back to level 1, whatever level was reached before.
    emit setOperationLevel(1);
    ui.software_level->hide();
}

// Three clicks within 3000 ms of the first give level 2, six open the access
// dialog; the repeating timer ends the series.
void BMS_Window::onVoltaroVersionClicked()
{
    // The count before this click tells the first click of a series, the only one that starts the
    // timer. The count stops at 255, since wrapping round to 0 would make a later click look like
    // a first one.
    const quint8 before = clickCount;
    if (clickCount < 255)
        ++clickCount;
    // start() on a running timer begins its time anew, so a series gets its full 3000 ms wherever
    // the repeating timer stood.
    if (before == 0)
        clickTimer->start(3000);
    // Tested for equality, so each step is taken once in a series: the third click sets level 2,
    // the fourth and fifth do nothing, and the sixth opens the dialog with level 2 already set.
    if (clickCount == 3) {
        emit setOperationLevel(2);
        ui.software_level->hide();
    } else if (clickCount == 6) {
        showPasswordDialog();
    }
}

void BMS_Window::clickTimeOut()
{
    clickCount = 0;
}

// Builds the dialog and returns at once, since show() does not wait for an answer;
// checkPasswordButtonOnClicked() carries on when the button is pressed.
void BMS_Window::showPasswordDialog()
{
    passwordDialog = new QDialog(this);
    passwordDialog->setModal(true);
    passwordDialog->setMinimumSize(200, 100);
    passwordDialog->setWindowTitle(tr("请输入密码"));
    auto *grid = new QGridLayout;
    auto *input = new QLineEdit;
    // The check looks the field up by this name, so the two have to stay the same.
    input->setObjectName(QStringLiteral("check_password_input"));
    input->setEchoMode(QLineEdit::Password);
    auto *confirm = new QPushButton(tr("确认"));
    grid->addWidget(input, 0, 0);
    grid->addWidget(confirm, 1, 0);
    connect(confirm, &QPushButton::clicked, this, &BMS_Window::checkPasswordButtonOnClicked);
    // Setting the layout makes the dialog the parent of the field and the button. The check
    // depends on this, as it searches the dialog's direct children only.
    passwordDialog->setLayout(grid);
    passwordDialog->show();
}

void BMS_Window::checkPasswordButtonOnClicked()
{
    if (!passwordDialog)
        return;
    const auto *input = passwordDialog->findChild<QLineEdit *>(QStringLiteral("check_password_input"),
                                                               Qt::FindDirectChildrenOnly);
    const QString code = input ? input->text() : QString();
    // The code for level 3 is compared first, so it wins if the settings give both levels the same
    // code.
    if (code == levelThreeCode) {
        emit setOperationLevel(3);
        ui.software_level->show();
    } else if (code == levelFourCode) {
        emit setOperationLevel(4);
    } else {
        dialogs.warning(this, QStringLiteral("Warning"), tr("Password Error"));
    }
    // The dialog closes whatever the outcome. After a wrong code, a new try starts again with six
    // clicks on the version.
    passwordDialog->close();
}
