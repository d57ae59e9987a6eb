/*
 * Checks the log page at two depths. The earlier tests build a bare form with a LogView, call its
 * slots directly and read the table, LEDs and labels; the later ones drive a whole window through
 * its buttons against a simulated board and wait for the answers. Saved workbooks are read back by
 * a separate Python process, so the page's own writer isn't its own judge. The language is global
 * state and is reset before each test, while the time zone, locale and settings path are set once,
 * before a window or row exists. Windows made for the board tests stay alive until the test object
 * goes.
 */
#include <QtTest>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QHeaderView>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include <unistd.h>

#include "bms_linguist.h"
#include "bms_window.h"
#include "boardsim.h"
#include "fakedialogs.h"
#include "logview.h"

namespace {

// These four are also the candidates that shows() compares. A further LED image has to join that
// list, or it would be taken for the nearest of these.
const QString gray = QStringLiteral(":/Voltaro/Resources/gray_round.png");
const QString green = QStringLiteral(":/Voltaro/Resources/green_round.png");
const QString red = QStringLiteral(":/Voltaro/Resources/red_round.png");
const QString yellow = QStringLiteral(":/Voltaro/Resources/yellow_round.png");

// Whether an LED shows the given image: the colour at its centre is nearest
// to that image's of the four (conversions of the pixmap may shift a pixel's
// value by a step or two).
bool shows(const QLabel *label, const QString &resource)
{
    // A label that was never given an image yields a null one and so matches no resource, not even
    // gray.
    const QImage shown = label->pixmap(Qt::ReturnByValue).toImage();
    if (shown.isNull())
        return false;
    const auto centre = [](const QImage &image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
    const auto distance = [](const QColor &a, const QColor &b) {
        // Sums the differences of the three channels and ignores alpha. For example (250, 10, 10)
        // against (255, 0, 0) gives 5 + 10 + 10 = 25.
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    };
    const QColor seen = centre(shown);
    QString nearest;
    int best = INT_MAX;
    for (const QString &led : {gray, green, red, yellow}) {
        const int d = distance(seen, centre(QImage(led)));
        // The strict comparison keeps the earlier image on a tie, so two images with the same
        // centre colour could not be told apart.
        if (d < best) {
            best = d;
            nearest = led;
        }
    }
    return nearest == resource;
}

// Reads the display text of each column, which is what the user sees and what the saved workbook
// is compared with.
QStringList rowTexts(const QAbstractItemModel *model, int row)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->index(row, c).data().toString();
    return out;
}

QStringList headerTexts(const QAbstractItemModel *model)
{
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c)
        out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Location and time default to 0 for tests that look at the event or value alone; with time 0 the
// date column shows the epoch.
LogRowData record(int code, quint64 value, quint64 location = 0, qint64 time = 0)
{
    LogRowData r;
    r.time = time;
    r.eventCode = code;
    r.value = value;
    r.location = location;
    return r;
}

// A form and its log page without a board.
struct Page
{
    // Members are destroyed in reverse order, so the dialogs handed to the view outlive the window
    // and its child widgets.
    FakeDialogs dialogs;
    QMainWindow window;
    Ui_MainWindow ui;
    LogView *view;
    Page()
    {
        // The widgets must exist before the LogView is built on them.
        ui.setupUi(&window);
        view = new LogView(ui, dialogs, &window);
        // The view learns of a language change through this connection. Without it, rows and
        // headers would stay in the old language and the tests that switch to Chinese would fail.
        QObject::connect(BMS_Linguist::instance(), &BMS_Linguist::languageChanged, view, &LogView::languageChanged);
    }
    QStandardItemModel *model() const { return view->tableModel(); }
};

} // namespace

// The log page: texts of every event, levels and LEDs, the workbook, and
// reading, erasing and resetting the simulated board through the window.
class TstLogView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void formStartState();
    void eventTexts_data();
    void eventTexts();
    void languageSwitchKeepsRows();
    void levelsAndTestCode();
    void stateCodesAndConnectState();
    void serialNumberAndFigures();
    void workbookLayout();
    void workbookChineseAndEmpty();
    void saveDialogOutcomes();
    void readToEndStopAndRestart();
    void watchedReadKeepsEveryRecord();
    void silentBoardShowsRed();
    void eraseAndReset();

private:
    QTemporaryDir dir;
    FakeDialogs windowDialogs;
    // Declared after dir and windowDialogs, so the windows are destroyed while the dialogs they
    // point to and the folder they write in still exist.
    std::vector<std::unique_ptr<BMS_Window>> windows;
};

void TstLogView::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path()); // the window writes ./log.txt
    // The same ini file that WindowOnBoard fills before it builds a window. The path has to be in
    // the environment before the first window is made.
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    // Rows show local hours, so the expected texts hold only in a fixed zone. It is set before the
    // first time conversion.
    qputenv("TZ", "Asia/Shanghai");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// QtTest runs this before each test function and each data row, so a test that ends in Chinese, or
// fails there, doesn't spoil the next one.
void TstLogView::init()
{
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::English);
}

// The first half looks at the bare form without a LogView, so it pins down what the form file
// itself sets. The second half builds a Page and checks what the view adds.
void TstLogView::formStartState()
{
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QVERIFY(!ui.log_table_view->model());
    QVERIFY(!ui.read_log_button->isEnabled());
    QVERIFY(!ui.erasure_log->isEnabled());
    QVERIFY(!ui.factory_reset_button->isEnabled());
    QVERIFY(ui.clear_log_view->isEnabled());
    QVERIFY(ui.save_log->isEnabled());
    QVERIFY(!ui.comboBox->isEnabled());
    QCOMPARE(ui.comboBox->count(), 10);
    QCOMPARE(ui.comboBox->currentText(), QStringLiteral("ALL"));
    QCOMPARE(ui.comboBox->itemText(9), QStringLiteral("Effactive charge"));
    QCOMPARE(ui.groupBox_2->title(), QStringLiteral("Battery Info"));
    // Pairs each label with the number of dashes it shows before a board has answered.
    const struct { QLabel *label; int dashes; } placeholders[] = {
        {ui.serial_number_view, 13}, {ui.hardware_version_view, 10}, {ui.software_version_view, 10},
        {ui.log_cycles, 4}, {ui.log_max_no_charge_time, 4}, {ui.BMS_model_number_display, 24},
        {ui.battery_manufacturer_display, 24}, {ui.battery_model_display, 24},
        {ui.battery_production_time_display, 8}, {ui.barcode_text, 24},
    };
    for (const auto &p : placeholders)
        QCOMPARE(p.label->text(), QString(p.dashes, QLatin1Char('-')));
    QCOMPARE(ui.label_63->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    QCOMPARE(ui.serial_1D->minimumSize(), QSize(299, 90));
    QCOMPARE(ui.serial_1D->maximumSize(), QSize(299, 90));
    QCOMPARE(ui.barcode_text->font().pointSize(), 12);
    QCOMPARE(ui.log_read_led->maximumSize(), QSize(20, 20));
    QCOMPARE(ui.gridLayout_2->itemAtPosition(8, 0)->widget(), ui.label_78);
    QCOMPARE(ui.gridLayout_2->itemAtPosition(0, 1)->widget(), ui.serial_number_view);

    // The page's own start: model with headers, bar beside the read LED.
    Page page;
    QCOMPARE(page.ui.log_table_view->model(), page.model());
    QCOMPARE(headerTexts(page.model()), (QStringList{QStringLiteral("Date(Year-Month-Day Hour)"),
                                                     QStringLiteral("Event"), QStringLiteral("Value"),
                                                     QStringLiteral("Event location")}));
    QCOMPARE(page.model()->rowCount(), 0);
    QVERIFY(page.ui.log_table_view->horizontalHeader()->stretchLastSection());
    QCOMPARE(page.ui.log_table_view->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(page.view->readProgress()->geometry(), QRect(920, 45, 81, 20));
    // The length of the log isn't known before a read, so the bar starts with the same 65535 that
    // a read asks for. The real length replaces it when the read ends.
    QCOMPARE(page.view->readProgress()->maximum(), 65535);
}

// Each row gives a raw code and value with the texts expected in English and Chinese. Codes 17 to
// 39 are covered apart from 29, whose row depends on the operation level and is tested in
// levelsAndTestCode().
void TstLogView::eventTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("eventZh");
    QTest::addColumn<QString>("textZh");
    // The texts go through fromUtf8 because the degree sign, the ohm sign and the Chinese are not
    // ASCII.
    const auto row = [](const char *name, int code, quint64 v, const char *e, const char *t, const char *ez,
                        const char *tz) {
        QTest::newRow(name) << code << v << QString::fromUtf8(e) << QString::fromUtf8(t) << QString::fromUtf8(ez)
                            << QString::fromUtf8(tz);
    };
    row("17", 17, 4200, "Over voltage", "4200mV", "过压", "4200mV");
    row("18", 18, 2500, "Under voltage", "2500 mV", "欠压", "2500 mV");
    // Currents come in units of 10 mA, so 12 reads as 120 mA. Capacities and total voltages are
    // scaled by ten in the same way: 300 gives 3000 mAH and 5400 gives 54000 mV.
    row("19", 19, 12, "Charge over current", "120 mA", "充电过流", "120 mA");
    row("20", 20, 7, "Discharge over current", "70 mA", "放电过流", "70 mA");
    row("21", 21, 5, "Discharge overload", "NULL", "放电过载", "NULL");
    row("22", 22, 5, "Charge short circuit", "NULL", "充电短路", "NULL");
    row("23", 23, 5, "Discharge short circuit", "NULL", "放电短路", "NULL");
    // Temperatures are tenths of a degree counted from -273.1: (2981 - 2731) / 10 = 25. Whole
    // degrees show no decimal.
    row("24 at 25", 24, 2981, "Charge high temperature", "25 ℃", "充电高温", "25 ℃");
    row("25 at -10", 25, 2631, "Discharge high temperature", "-10 ℃", "放电高温", "-10 ℃");
    row("26", 26, 300, "Effective charging", "3000 mAH", "有效充电", "3000 mAH");
    row("27", 27, 301, "Effective discharging", "3010 mAH", "有效放电", "3010 mAH");
    row("28", 28, 1, "SPI error", "NULL", "SPI错误", "NULL");
    // The lowest raw value, (0 - 2731) / 10 = -273.1. The row for 65535 checks the other end:
    // 62804 / 10 = 6280.4, which must not wrap to a negative number.
    row("30 at 0", 30, 0, "Charge low temperature", "-273.1 ℃", "充电低温", "-273.1 ℃");
    row("31", 31, 2732, "Discharge low temperature", "0.1 ℃", "放电低温", "0.1 ℃");
    row("32", 32, 65535, "MOS high temperature", "6280.4 ℃", "MOS高温", "6280.4 ℃");
    row("33", 33, 5400, "Total over voltage", "54000 mV", "总电压过压", "54000 mV");
    row("34", 34, 1, "Total over voltage", "10 mV", "总电压过压", "10 mV");
    row("35", 35, 80, "Insulation impedance low", "80kΩ", "绝缘阻抗低", "80kΩ");
    row("36 charge", 36, 0, "MOS damage", "charge mos damage", "MOS损坏", "充电MOS损坏");
    row("36 discharge", 36, 1, "MOS damage", "discharge mos damage", "MOS损坏", "放电MOS损坏");
    row("36 precharge", 36, 2, "MOS damage", "percharge mos damage", "MOS损坏", "预充MOS损坏");
    row("36 predischarge", 36, 3, "MOS damage", "predischarge mos damage", "MOS损坏", "预放MOS损坏");
    // A value outside 0 to 3 leaves the text empty for this code, whereas code 37 falls back to
    // showing the number itself.
    row("36 other", 36, 4, "MOS damage", "", "MOS损坏", "");
    row("37 zero", 37, 0, "Permanent protection", "0", "永久保护", "0");
    row("37 voltage", 37, 1, "Permanent protection", "Over voltage", "永久保护", "过压");
    row("37 temperature", 37, 2, "Permanent protection", "Over temperature", "永久保护", "过温");
    row("37 mos", 37, 3, "Permanent protection", "MOS failure", "永久保护", "MOS failure");
    row("37 current", 37, 4, "Permanent protection", "Over current", "永久保护", "过流");
    row("37 afe", 37, 5, "Permanent protection", "AFE failure", "永久保护", "AFE failure");
    row("37 voltage acquisition", 37, 6, "Permanent protection", "Voltage acquisition failure", "永久保护",
        "Voltage acquisition failure");
    row("37 temperature acquisition", 37, 7, "Permanent protection", "Temperature acquisition failure", "永久保护",
        "Temperature acquisition failure");
    row("37 other", 37, 8, "Permanent protection", "8", "永久保护", "8");
    row("38", 38, 0, "Pack line open circuit", "NULL", "PACK线开路", "NULL");
    row("39", 39, 0, "Temperature line open circuit", "NULL", "温度探头开路", "NULL");
    // This and the next two rows lie just above, far above and just below the known codes. An
    // unknown code must still give a row, with its value hidden.
    row("40", 40, 9, "Unknown", "NULL", "未知", "NULL");
    row("255", 255, 9, "Unknown", "NULL", "未知", "NULL");
    row("16", 16, 9, "Unknown", "NULL", "未知", "NULL");
}

void TstLogView::eventTexts()
{
    QFETCH(int, code);
    QFETCH(quint64, value);
    QFETCH(QString, event);
    QFETCH(QString, text);
    QFETCH(QString, eventZh);
    QFETCH(QString, textZh);
    Page page;
    // 2026-03-01 14:00 in Shanghai.
    page.view->addLogRow(record(code, value, 200, 1772344800));
    // The time is 06:00 UTC and shows as hour 14 because initTestCase() set the zone to Shanghai.
    // The table is compared by display text, with minutes left out.
    QCOMPARE(rowTexts(page.model(), 0), (QStringList{QStringLiteral("2026-03-01  14"), event, text,
                                                     QStringLiteral("200")}));
    // The switch comes after the row was added, so the row already in the table has to be
    // translated in place. Date and location don't depend on the language and are left out of the
    // comparison.
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::Chinese);
    QCOMPARE(page.model()->rowCount(), 1);
    QCOMPARE(rowTexts(page.model(), 0).mid(1, 2), (QStringList{eventZh, textZh}));
}

void TstLogView::languageSwitchKeepsRows()
{
    Page page;
    // Level 2 and not 1: i = 12 and i = 35 give code 29, which leaves no row at level 1, and the
    // count of 50 would be off by two.
    page.view->getOperationLevel(2);
    const int rows = 50;
    // The read is started before the rows are added, because a start empties the table. It also
    // sets the button text and the bar that are checked further down.
    page.view->onReadLogButtonClicked();
    for (int i = 0; i < rows; ++i)
        page.view->addLogRow(record(17 + i % 23, quint64(i), quint64(i)));
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::Chinese);
    QCOMPARE(page.model()->rowCount(), rows);
    QCOMPARE(headerTexts(page.model()), QString::fromUtf8("时间  (年-月-日  时)|事件|值|事件位置").split(QLatin1Char('|')));
    // Row 4 was made from code 17 + 4 = 21, with location 4, so both the translated text and its
    // place in the table are known.
    QCOMPARE(page.model()->index(4, 1).data().toString(), QString::fromUtf8("放电过载"));
    QCOMPARE(page.model()->index(4, 3).data().toString(), QStringLiteral("4"));
    // The read runs on into the same table.
    QCOMPARE(page.ui.read_log_button->text(), QString::fromUtf8("停止读取"));
    page.view->addLogRow(record(40, 0));
    QCOMPARE(page.model()->rowCount(), rows + 1);
    // The bar counts the records received, here 50 and one more, and the language switch must not
    // set it back.
    QCOMPARE(page.view->readProgress()->value(), rows + 1);
    page.view->getLogStateInfo(CommThread::ReadLogDone);
    QCOMPARE(page.ui.read_log_button->text(), QString::fromUtf8("读取全部"));
}

void TstLogView::levelsAndTestCode()
{
    Page page;
    // Level 0 shows and hides nothing: after level 4 the buttons stay visible, after level 1 they
    // stay hidden. That is why 0 stands twice in this order.
    const struct { quint8 level; bool erase; bool reset; } levels[] = {
        {1, false, false}, {2, true, false}, {3, true, true}, {4, true, true}, {0, true, true}, {1, false, false},
        {0, false, false},
    };
    for (const auto &l : levels) {
        page.view->getOperationLevel(l.level);
        // The window is never shown, so isVisible() would be false throughout. isVisibleTo() asks
        // whether the widget would show if its page did.
        QVERIFY2(page.ui.erasure_log->isVisibleTo(page.ui.log) == l.erase, qPrintable(QString::number(l.level)));
        QCOMPARE(page.ui.log_erasure_led->isVisibleTo(page.ui.log), l.erase);
        QCOMPARE(page.ui.factory_reset_button->isVisibleTo(page.ui.log), l.reset);
        QCOMPARE(page.ui.factery_reset_led->isVisibleTo(page.ui.log), l.reset);
    }
    // At level 1 the test code leaves no row; the next record takes its row.
    page.view->getOperationLevel(1);
    page.view->addLogRow(record(29, 7));
    page.view->addLogRow(record(17, 1));
    // Two records went in and one row came out, in row 0, so the skipped record left no blank line
    // either.
    QCOMPARE(page.model()->rowCount(), 1);
    QCOMPARE(page.model()->index(0, 1).data().toString(), QStringLiteral("Over voltage"));
    page.view->getOperationLevel(0); // stored, so level 1's rule ends
    page.view->addLogRow(record(29, 7));
    // Row 1 follows the row added at level 1, so the change of level keeps what was there.
    QCOMPARE(rowTexts(page.model(), 1).mid(1, 2), (QStringList{QStringLiteral("Test code"), QStringLiteral("7")}));
    page.view->clearAll();
    QCOMPARE(page.model()->rowCount(), 0);
    // Clearing removes rows but must keep the four columns, or later rows would have no headers.
    QCOMPARE(page.model()->columnCount(), 4);
}

void TstLogView::stateCodesAndConnectState()
{
    Page page;
    QLabel *read = page.ui.log_read_led;
    QLabel *erase = page.ui.log_erasure_led;
    QLabel *reset = page.ui.factery_reset_led;
    // Read codes while idle change nothing.
    page.view->getLogStateInfo(CommThread::ReadLogBusy);
    page.view->getLogStateInfo(CommThread::ReadLogFailed);
    // A null image means that the LED was never set since the form was built.
    QVERIFY(read->pixmap(Qt::ReturnByValue).isNull());

    // Each code must light its own LED. The order matters to the check after the loop, which
    // expects the reset LED to be still red from the last entry.
    const struct { CommThread::LogStateInfo code; QLabel *led; QString image; } rows[] = {
        {CommThread::ClearLogSent, erase, yellow}, {CommThread::ClearLogOk, erase, green},
        {CommThread::ClearLogFailed, erase, red}, {CommThread::FactoryResetSent, reset, yellow},
        {CommThread::FactoryResetOk, reset, green}, {CommThread::FactoryResetFailed, reset, red},
    };
    for (const auto &r : rows) {
        page.view->getLogStateInfo(r.code);
        QVERIFY2(shows(r.led, r.image), qPrintable(QString::number(r.code)));
    }
    // A code outside the known ones must leave the LEDs as they are.
    page.view->getLogStateInfo(CommThread::LogStateInfo(9));
    QVERIFY(shows(reset, red));
    QVERIFY(read->pixmap(Qt::ReturnByValue).isNull());

    // A give-up shows red and keeps the read going until the user stops it.
    QSignalSpy ask(page.view, &LogView::getLogData);
    QSignalSpy stop(page.view, &LogView::getLogStop);
    page.view->onReadLogButtonClicked();
    QCOMPARE(ask.size(), 1);
    // A read starts at record 1 and asks for 65535, as the page doesn't know how many records the
    // board holds.
    QCOMPARE(ask.at(0).at(0).toUInt(), 1u);
    QCOMPARE(ask.at(0).at(1).toUInt(), 65535u);
    page.view->getLogStateInfo(CommThread::ReadLogBusy);
    QVERIFY(shows(read, yellow));
    page.view->getLogStateInfo(CommThread::ReadLogFailed);
    QVERIFY(shows(read, red));
    // The failure doesn't end the read on the page, so the next click on the button means stop and
    // not a new start.
    QCOMPARE(page.ui.read_log_button->text(), QStringLiteral("Stop read"));
    page.view->onReadLogButtonClicked();
    QCOMPARE(stop.size(), 1);
    QVERIFY(shows(read, gray));
    QCOMPARE(page.ui.read_log_button->text(), QStringLiteral("Read all"));

    QSignalSpy erased(page.view, &LogView::clearLog);
    QSignalSpy resetSent(page.view, &LogView::setFactoryReset);
    // The click itself turns the LED grey, wiping the green or red of an earlier attempt. Colour
    // returns only with the engine's state codes.
    page.view->onClearLogButtonClicked();
    page.view->onFactoryResetButtonClicked();
    QCOMPARE(erased.size(), 1);
    QCOMPARE(resetSent.size(), 1);
    QVERIFY(shows(erase, gray));
    QVERIFY(shows(reset, gray));

    // Only a change of the connect state touches the buttons.
    page.view->getBMSConnectState(true);
    QVERIFY(page.ui.read_log_button->isEnabled() && page.ui.erasure_log->isEnabled()
            && page.ui.factory_reset_button->isEnabled());
    // Disabled by hand to make a needless update visible: if a repeated true were acted on, the
    // button would be enabled again.
    page.ui.read_log_button->setEnabled(false);
    page.view->getBMSConnectState(true);
    QVERIFY(!page.ui.read_log_button->isEnabled());
    page.view->getBMSConnectState(false);
    QVERIFY(!page.ui.erasure_log->isEnabled() && !page.ui.factory_reset_button->isEnabled());
}

// Covers what a connected board reports about itself: a new serial number greys the LEDs, and the
// counters appear on two pages at once.
void TstLogView::serialNumberAndFigures()
{
    Page page;
    // Turns an LED green first, so that the grey after the new serial number is a change that can
    // be seen.
    page.view->getLogStateInfo(CommThread::ClearLogOk);
    page.view->getSerialNumber(QStringLiteral("AB"), 1234);
    QCOMPARE(page.ui.serial_number_view->text(), QStringLiteral("AB - 1234"));
    QVERIFY(shows(page.ui.log_erasure_led, gray));
    page.view->getLogStateInfo(CommThread::ClearLogOk);
    page.view->getSerialNumber(QStringLiteral("AB"), 1234); // unchanged: LEDs stay
    QVERIFY(shows(page.ui.log_erasure_led, green));
    // Two rounds, because these dashes differ from a repeated valid number: the LEDs go grey the
    // second time as well. The last line of the loop makes the LED green again for that.
    for (int i = 0; i < 2; ++i) {
        page.view->getSerialNumber(QStringLiteral("A1"), 5);
        QCOMPARE(page.ui.serial_number_view->text(), QStringLiteral("--- - ----------"));
        QVERIFY(shows(page.ui.log_erasure_led, gray));
        page.view->getLogStateInfo(CommThread::ClearLogOk);
    }
    // The high byte stands before the dot and the low byte after it, both in decimal: 0x0102 gives
    // 1.2 and 0x0A00 gives 10.0.
    page.view->getVersion(0x0102, 0x0A00, 3);
    QCOMPARE(page.ui.hardware_version_view->text(), QStringLiteral("KQB1.2"));
    QCOMPARE(page.ui.software_version_view->text(), QStringLiteral("V10.0"));
    // The largest 16-bit value, which would show as -1 if it were taken as signed.
    page.view->getCyclesCount(65535);
    page.view->getMaxUnChargedTime(17);
    QCOMPARE(page.ui.log_cycles->text(), QStringLiteral("65535"));
    QCOMPARE(page.ui.cycles->text(), QStringLiteral("65535"));
    QCOMPARE(page.ui.log_max_no_charge_time->text(), QStringLiteral("17"));
    QCOMPARE(page.ui.max_no_charge_time->text(), QStringLiteral("17"));
}

// Reads a workbook back with openpyxl: sizes, merges, formats and values as JSON.
static QJsonObject readBack(const QString &path)
{
    // Rows are exported from row 1 so that cells() can index them by sheet row. The fill colour
    // keeps its last six digits, without alpha, and an absent height or value comes back as null.
    const char *script = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def fmt(c):
    return [c.font.sz, str(c.font.color.rgb) if c.font.color is not None else None, c.fill.fill_type,
            c.fill.fgColor.rgb[-6:], c.alignment.horizontal, c.alignment.vertical]
out = {
    'merged': [str(r) for r in ws.merged_cells.ranges],
    'heights': [ws.row_dimensions[r].height for r in range(1, 7)],
    'widths': [[d.min, d.max, d.width] for d in ws.column_dimensions.values()],
    'rows': [[c.value for c in row] for row in ws.iter_rows(min_row=1, max_col=4)],
    'maxRow': ws.max_row,
    'formats': {name: fmt(ws[name]) for name in ('A2', 'C2', 'D5', 'A6', 'D6', 'A7', 'D7')},
}
print(json.dumps(out))
)";
    QProcess python;
    // Needs this interpreter with openpyxl installed. If the script fails, it prints no JSON and
    // the result is an empty object, so the comparisons in the tests fail.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // False both when Python can't be started and when it takes longer than a minute.
    if (!python.waitForFinished(60000))
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Arrays compare as compact JSON text, so that a failure shows both sides.
static QString json(const QJsonValue &value)
{
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
}

static QStringList cells(const QJsonObject &book, int row)
{
    QStringList out;
    for (const QJsonValue &v : book.value(QStringLiteral("rows")).toArray().at(row - 1).toArray())
        out << (v.isNull() ? QStringLiteral("<none>") : v.toString());
    return out;
}

void TstLogView::workbookLayout()
{
    Page page;
    page.view->getSerialNumber(QStringLiteral("VT"), 12345);
    page.view->getVersion(0x0102, 0x0203, 2);
    // Gives codes 17, 24 and 31 with values 2981 to 2983, one hour apart from 14:00, so the three
    // rows differ in each column.
    for (int i = 0; i < 3; ++i)
        page.view->addLogRow(record(17 + 7 * i, quint64(2981 + i), quint64(i), 1772344800 + 3600 * i));
    const QString path = dir.filePath(QStringLiteral("log.xlsx"));
    QSignalSpy directory(page.view, &LogView::setDefaultPath);
    page.dialogs.files << path;
    // Taken before saving, as the lower bound for the recording time read from the file.
    const QDateTime before = QDateTime::currentDateTime();
    page.view->onSaveLogButtonClicked();
    QCOMPARE(page.dialogs.boxes, QStringList());
    QCOMPARE(directory.size(), 1);
    // The page reports the folder with its trailing slash, not the file name, as the place for the
    // next dialog.
    QCOMPARE(directory.at(0).at(0).toString(), dir.path() + QLatin1Char('/'));
    // Hidden files are listed too, so a temporary or lock file left beside the workbook would fail
    // the test.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*log.xlsx*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("log.xlsx")});

    const QJsonObject book = readBack(path);
    QCOMPARE(json(book.value(QStringLiteral("merged"))), QStringLiteral("[\"A2:B5\"]"));
    // The first four rows have set heights. Null stands for a row that keeps the default, here
    // rows 5 and 6.
    QCOMPARE(json(book.value(QStringLiteral("heights"))), QStringLiteral("[30,24,24,24,null,null]"));
    QCOMPARE(json(book.value(QStringLiteral("widths"))), QStringLiteral("[[1,11,30]]")); // A to K
    // B2 reads as empty because it lies inside the merged block A2:B5, whose text is kept in A2.
    QCOMPARE(cells(book, 2).mid(0, 3), (QStringList{QStringLiteral("Mervane Log File"), QStringLiteral("<none>"),
                                                    QStringLiteral("Serial Number")}));
    // The workbook writes the number without the spaces that the label on the page has, and the
    // versions further down without their KQB and V prefixes.
    QCOMPARE(cells(book, 2).at(3), QStringLiteral("VT-12345"));
    QCOMPARE(cells(book, 3).mid(2), (QStringList{QStringLiteral("Hardware Version"), QStringLiteral("1.2")}));
    QCOMPARE(cells(book, 4).mid(2), (QStringList{QStringLiteral("Software Version"), QStringLiteral("2.3")}));
    QCOMPARE(cells(book, 5).at(2), QStringLiteral("Recording Time"));
    const QDateTime recorded = QDateTime::fromString(cells(book, 5).at(3), QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    // Allows a minute between the click and the stamp in the file, so a slow machine doesn't fail
    // the test.
    QVERIFY2(recorded.isValid() && qAbs(recorded.secsTo(before)) < 60, qPrintable(cells(book, 5).at(3)));
    QCOMPARE(cells(book, 6), (QStringList{QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Value"),
                                          QStringLiteral("Event location")}));
    // Six heading rows and three records. The records start at row 7 and must equal the table's
    // texts cell by cell.
    QCOMPARE(book.value(QStringLiteral("maxRow")).toInt(), 9);
    for (int r = 0; r < 3; ++r)
        QCOMPARE(cells(book, 7 + r), rowTexts(page.model(), r));

    const QJsonObject formats = book.value(QStringLiteral("formats")).toObject();
    // Builds the same compact JSON that fmt() in the script yields: size, font colour, fill type,
    // fill colour, then horizontal and vertical alignment.
    const auto format = [](int size, const char *fill, const char *horizontal) {
        return QStringLiteral("[%1,\"FF000000\",\"solid\",\"%2\",\"%3\",\"center\"]").arg(size).arg(
            QLatin1String(fill), QLatin1String(horizontal));
    };
    QCOMPARE(json(formats.value(QStringLiteral("A2"))), format(36, "D8E4BC", "center"));
    QCOMPARE(json(formats.value(QStringLiteral("C2"))), format(12, "D8E4BC", "left"));
    QCOMPARE(json(formats.value(QStringLiteral("D5"))), format(12, "D8E4BC", "left"));
    for (const char *name : {"A6", "D6", "A7", "D7"})
        QCOMPARE(json(formats.value(QLatin1String(name))), format(12, "EEECE1", "center"));
}

void TstLogView::workbookChineseAndEmpty()
{
    Page page;
    BMS_Linguist::instance()->setLanguage(BMS_Linguist::Chinese);
    // The file name isn't ASCII either, so the path handling is tested along with the texts.
    const QString path = dir.filePath(QStringLiteral("空.xlsx"));
    page.dialogs.files << path;
    page.view->onSaveLogButtonClicked();
    QCOMPARE(page.dialogs.boxes, QStringList());
    const QJsonObject book = readBack(path);
    // With no records the sheet ends at its column headings in row 6.
    QCOMPARE(book.value(QStringLiteral("maxRow")).toInt(), 6);
    // No serial number was received, so the cell is made of an empty prefix, the dash and 0.
    QCOMPARE(cells(book, 2).mid(2), (QStringList{QString::fromUtf8("串号"), QStringLiteral("-0")}));
    QCOMPARE(cells(book, 3).at(2), QString::fromUtf8("硬件版本"));
    QCOMPARE(cells(book, 5).at(2), QString::fromUtf8("记录日期"));
    QCOMPARE(cells(book, 6), QString::fromUtf8("时间|事件|值|事件位置").split(QLatin1Char('|')));
    // The title is the same in both languages.
    QCOMPARE(cells(book, 2).at(0), QStringLiteral("Mervane Log File"));
}

void TstLogView::saveDialogOutcomes()
{
    Page page;
    page.view->addLogRow(record(17, 1));
    QSignalSpy directory(page.view, &LogView::setDefaultPath);

    // No file name is queued, so the dialog answers with an empty path, as when the user cancels.
    page.view->onSaveLogButtonClicked();
    QCOMPARE(page.dialogs.fileDialogs, QStringList{QStringLiteral("Save|./|Log file(*.xlsx)")});
    QCOMPARE(page.dialogs.takeBoxes(), QStringList{QStringLiteral("Warning|File path is empty")});
    // A cancelled dialog must not change the remembered folder.
    QVERIFY(directory.isEmpty());

    // A place nobody may write (root writes into read-only folders, not into /proc).
    QTemporaryDir locked;
    QString target = QStringLiteral("/proc/voltaro-log.xlsx");
    // Folder permissions don't stop root, so the read-only folder is used for other users and
    // /proc for root.
    if (geteuid() != 0) {
        QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);
        target = locked.filePath(QStringLiteral("log.xlsx"));
    }
    const QString folder = target.left(target.lastIndexOf(QLatin1Char('/')));
    // Listed before the attempt, so that a partly written or temporary file left behind by the
    // failed save would show up as a difference.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    page.dialogs.files << target;
    page.view->onSaveLogButtonClicked();
    QCOMPARE(page.dialogs.takeBoxes(), QStringList{QStringLiteral("Warning|Save log file error")});
    // The folder is remembered as soon as a path is chosen, even though the save then fails.
    QCOMPARE(directory.size(), 1);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
    // Gives the write right back before QTemporaryDir removes the folder.
    QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {

// The window on a simulated board, opened and connected through its controls.
struct WindowOnBoard
{
    BoardSim sim;
    BMS_Window *window = nullptr;
    Ui_MainWindow *ui = nullptr;
    CommThread *engine = nullptr;

    // The pages a window creates outlive it by design and keep their timers:
    // windows go into `keep` and stand until the test object goes.
    WindowOnBoard(const BoardSimOptions &options, const QString &settings,
                  std::vector<std::unique_ptr<BMS_Window>> &keep, FakeDialogs &dialogs)
        : sim(options)
    {
        // If the simulator can't start, the pointers stay null and connect() returns false. A test
        // must therefore check connect() before it touches ui, engine or the model.
        if (!sim.start())
            return;
        // Clears what an earlier window stored and names the simulated port. This has to reach the
        // file before the window is built, hence the sync().
        QSettings s(settings, QSettings::IniFormat);
        s.clear();
        s.setValue(QStringLiteral("ports/extra"), QStringList{sim.portName()});
        s.sync();
        keep.push_back(std::make_unique<BMS_Window>(nullptr, &dialogs));
        // The raw pointer stays valid when the vector grows, since only the unique_ptr moves and
        // not the window.
        window = keep.back().get();
        ui = window->form();
        engine = window->engine();
    }
    ~WindowOnBoard()
    {
        // This body runs before the member sim is destroyed, so the port is closed and the engine
        // thread given up to five seconds to finish while the simulated board still exists.
        if (engine) {
            engine->getPortHandle(CommThread::ClosePort);
            engine->wait(5000);
        }
    }
    bool connect()
    {
        if (!window)
            return false;
        // Set up before the port is opened, so that the first report isn't missed.
        QSignalSpy reports(engine, &CommThread::setPortInfo);
        QTest::mouseClick(ui->com_select, Qt::LeftButton);
        ui->com_select->setCurrentText(sim.portName());
        ui->baud_select->setCurrentText(QStringLiteral("115200"));
        QTest::mouseClick(ui->open_off_com_button, Qt::LeftButton);
        // Opening the serial port reports a link error up to a second later,
        // which the window takes for a connection; the not-connected reports
        // that follow set it right. Connect after that, and again should the
        // link watchdog have dropped a connection that had no answer yet.
        (void)QTest::qWaitFor([&reports] {
            // Searches the whole list, as further reports may already have followed the link
            // error. Running out of the three seconds is no failure here, because the error need
            // not come.
            for (const QList<QVariant> &r : reports)
                if (r.at(0).value<CommThread::PortInfo>() == CommThread::LinkError)
                    return true;
            return false;
        }, 3000);
        // A request seen by the simulator is the proof that the link is up, so the loop ends there
        // and makes at most three tries.
        for (int attempt = 0; attempt < 3 && sim.requests().isEmpty(); ++attempt) {
            // The click is made only when the last report says disconnected and the button offers
            // to connect. On a button that already changed its meaning, the same click would have
            // the opposite effect.
            const bool idle = QTest::qWaitFor([this, &reports] {
                return !reports.isEmpty()
                    && reports.last().at(0).value<CommThread::PortInfo>() == CommThread::BmsDisconnected
                    && ui->connent_bms_button->text() == QLatin1String("ConnectBMS");
            }, 5000);
            if (!idle)
                return false;
            QTest::mouseClick(ui->connent_bms_button, Qt::LeftButton);
            (void)QTest::qWaitFor([this] { return !sim.requests().isEmpty(); }, 3000);
        }
        // A new serial number turns the page's LEDs grey: wait for the first.
        return QTest::qWaitFor([this] {
            return ui->read_log_button->isEnabled() && ui->serial_number_view->text().startsWith(QLatin1String("VT"));
        }, 15000);
    }
    QAbstractItemModel *model() const { return ui->log_table_view->model(); }
    // The page creates the bar itself, so it isn't a member of the form class and is looked up by
    // its object name.
    QProgressBar *progress() const { return ui->log->findChild<QProgressBar *>(QStringLiteral("log_read_progress")); }
    // Indices of the record reads the board saw, in order.
    QList<int> readIndices() const
    {
        // A record read is a five-byte request starting with 0x65, with the index in the last two
        // bytes, high byte first: 0x01 0x2C gives 300. The casts keep bytes from 0x80 up from
        // turning negative.
        QList<int> out;
        for (const QByteArray &p : sim.requests())
            if (p.size() == 5 && quint8(p.at(0)) == 0x65)
                out << (quint8(p.at(3)) << 8 | quint8(p.at(4)));
        return out;
    }
};

// Makes hourly records whose codes run from 17 to 41 and start over. The location wraps at 256, so
// in a longer log it is the time that keeps records apart.
BoardSimOptions boardWithLog(int length)
{
    BoardSimOptions o;
    o.drift = false;
    const QDateTime start(QDate(2026, 3, 1), QTime(0, 0));
    for (int i = 0; i < length; ++i)
        o.eventLog.append({start.addSecs(3600 * i), quint8(17 + i % 25), quint8(i % 256), quint16(2981 + i)});
    return o;
}

} // namespace

void TstLogView::readToEndStopAndRestart()
{
    const BoardSimOptions options = boardWithLog(40); // codes 17..41, 29 among them
    WindowOnBoard board(options, dir.filePath(QStringLiteral("voltaro.ini")), windows, windowDialogs);
    QVERIFY(board.connect());
    Ui_MainWindow *ui = board.ui;
    // Counts nothing by itself; the connection below watches the same signal to catch the short
    // yellow phase.
    QSignalSpy logInfo(board.engine, &CommThread::setLogInfo);
    bool yellowSeen = false;
    // The window's page was connected when the window was built, so its slot has run by the time
    // this one looks at the LED. Naming the window as context also runs the lambda in the window's
    // thread.
    QObject::connect(board.engine, &CommThread::setLogInfo, board.window, [ui, &yellowSeen](CommThread::LogStateInfo i) {
        if (i == CommThread::ReadLogBusy && shows(ui->log_read_led, yellow))
            yellowSeen = true;
    });

    QTest::mouseClick(ui->read_log_button, Qt::LeftButton);
    QCOMPARE(ui->read_log_button->text(), QStringLiteral("Stop read"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(ui->log_read_led, green), 20000);
    QVERIFY(yellowSeen);
    QCOMPARE(ui->read_log_button->text(), QStringLiteral("Read all"));

    // Level 1: the test-code records leave no row.
    QStringList expected;
    // Among 40 records code 29 comes at i = 12 and i = 37, so 38 rows are expected. Time and
    // location are compared here, as eventTexts() covers the other two columns.
    for (const EventLog::Record &r : options.eventLog)
        if (r.code != 29)
            expected << QStringLiteral("%1|%2").arg(r.time.toString(QStringLiteral("yyyy-MM-dd  HH"))).arg(r.location);
    QStringList shown;
    for (int row = 0; row < board.model()->rowCount(); ++row) {
        const QStringList texts = rowTexts(board.model(), row);
        shown << texts.at(0) + QLatin1Char('|') + texts.at(3);
    }
    QCOMPARE(shown, expected);
    QCOMPARE(rowTexts(board.model(), 0).mid(1, 2), (QStringList{QStringLiteral("Over voltage"), QStringLiteral("2981mV")}));
    // The bar counts records and not rows, so it reaches 40 although the table has 38. The maximum
    // drops from 65535 to the real length.
    QCOMPARE(board.progress()->value(), options.eventLog.size());
    QCOMPARE(board.progress()->maximum(), options.eventLog.size());
    QCOMPARE(board.progress()->text(), QString::number(options.eventLog.size()));

    // The board's identity and figures reached the page and the monitoring page.
    QTRY_COMPARE(ui->serial_number_view->text(), QStringLiteral("VT - 12345"));
    QTRY_COMPARE(ui->hardware_version_view->text(), QStringLiteral("KQB1.2"));
    QTRY_COMPARE(ui->software_version_view->text(), QStringLiteral("V2.3"));
    QTRY_COMPARE(ui->log_cycles->text(), QString::number(options.cycles));
    QTRY_COMPARE(ui->cycles->text(), QString::number(options.cycles));
    QTRY_COMPARE(ui->max_no_charge_time->text(), QString::number(options.maxUnchangedTime));

    // Stop keeps the rows read so far; the next read starts again at record 1.
    board.sim.clearRequests();
    QTest::mouseClick(ui->read_log_button, Qt::LeftButton);
    // Waits until some rows are in, so the stop falls in the middle of the read.
    QTRY_VERIFY_WITH_TIMEOUT(board.model()->rowCount() >= 5, 10000);
    QTest::mouseClick(ui->read_log_button, Qt::LeftButton);
    QCOMPARE(ui->read_log_button->text(), QStringLiteral("Read all"));
    QVERIFY(shows(ui->log_read_led, gray));
    // An answer in flight may still land; a few poll cycles later none is.
    const auto pollCycles = [&board] {
        // Fourteen further requests stand for a few poll cycles. Waiting on the board's traffic
        // and not on a fixed time keeps the check independent of the machine's speed.
        const int seen = board.sim.requests().size();
        return QTest::qWaitFor([&board, seen] { return board.sim.requests().size() >= seen + 14; }, 15000);
    };
    QVERIFY(pollCycles());
    // Taken after the first wait, when a late answer has landed. The second wait then shows that
    // no more rows arrive.
    const int kept = board.model()->rowCount();
    QVERIFY(pollCycles());
    QCOMPARE(board.model()->rowCount(), kept);
    // Shows that the stop really came before the end; otherwise the unchanged row count would
    // prove nothing.
    QVERIFY(kept < expected.size());
    QCOMPARE(board.progress()->maximum(), 65535);
    QVERIFY(shows(ui->log_read_led, gray));
    // value(0) gives 0 for an empty list, so a missing request fails the comparison and doesn't
    // crash the test.
    QCOMPARE(board.readIndices().value(0), 1);

    board.sim.clearRequests();
    QTest::mouseClick(ui->read_log_button, Qt::LeftButton);
    // The rows go with the click itself, before the board has answered, so old and new records
    // can't mix.
    QCOMPARE(board.model()->rowCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!board.readIndices().isEmpty(), 5000);
    QCOMPARE(board.readIndices().at(0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(shows(ui->log_read_led, green), 20000);
    QCOMPARE(board.model()->rowCount(), expected.size());
}

// With the page on screen the rows come in batches, at most ten a second;
// every record still arrives once and in order, and the end of the read shows
// the last rows and the full bar at once.
void TstLogView::watchedReadKeepsEveryRecord()
{
    BoardSimOptions options = boardWithLog(400);
    options.paceSpeed = 115200; // a read of about a second: several batches
    WindowOnBoard board(options, dir.filePath(QStringLiteral("voltaro.ini")), windows, windowDialogs);
    QVERIFY(board.connect());
    Ui_MainWindow *ui = board.ui;
    // Batching applies to a page on screen, so the log page must be the current one and the window
    // exposed before the read starts.
    ui->set_and_version->setCurrentWidget(ui->log);
    board.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(board.window));

    QStringList expected;
    for (const EventLog::Record &r : options.eventLog)
        if (r.code != 29)
            expected << QStringLiteral("%1|%2").arg(r.time.toString(QStringLiteral("yyyy-MM-dd  HH"))).arg(r.location);
    // Rows added within one pass of the event loop are one batch.
    QObject guard; // ends the connections with the test
    int batches = 0;
    bool inBatch = false;
    bool yellowWhileAdding = true;
    QObject::connect(board.model(), &QAbstractItemModel::rowsInserted, &guard, [&] {
        // The first inserted row opens a batch and the following ones are ignored until the zero
        // timer fires, which happens on the next pass of the event loop.
        if (inBatch)
            return;
        inBatch = true;
        ++batches;
        // Stays false once a batch has found the LED in another colour, so a single slip is enough
        // to fail the check after the read.
        yellowWhileAdding = yellowWhileAdding && shows(ui->log_read_led, yellow);
        QTimer::singleShot(0, &guard, [&inBatch] { inBatch = false; });
    });
    int rowsAtEnd = -1;
    int barAtEnd = -1;
    QObject::connect(board.engine, &CommThread::setLogInfo, &guard, [&](CommThread::LogStateInfo i) {
        // Noted at the first end signal, after the page's own slot has run. Rows or a bar that
        // came later by a timer would be missing from these numbers.
        if (i == CommThread::ReadLogDone && rowsAtEnd < 0) {
            rowsAtEnd = board.model()->rowCount();
            barAtEnd = board.progress()->value();
        }
    });

    QElapsedTimer read;
    read.start();
    QTest::mouseClick(ui->read_log_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shows(ui->log_read_led, green), 30000);
    // Taken as soon as the LED is green and used for the batch limit below. A read of 1000 ms
    // allows 1000 / 90 + 2 = 13 batches.
    const qint64 elapsedMs = read.elapsed();
    // 400 records hold each of the 25 codes 16 times, so 384 rows are expected while the bar
    // reaches 400.
    QCOMPARE(rowsAtEnd, expected.size());
    QCOMPARE(barAtEnd, options.eventLog.size());
    QCOMPARE(board.progress()->maximum(), options.eventLog.size());
    QVERIFY(yellowWhileAdding);
    // At most one batch per 100 ms (timers may fire a little early), the
    // first and the last come at once.
    QVERIFY2(batches <= elapsedMs / 90 + 2, qPrintable(QStringLiteral("%1 batches in %2 ms").arg(batches).arg(elapsedMs)));

    QStringList shown;
    for (int row = 0; row < board.model()->rowCount(); ++row) {
        const QStringList texts = rowTexts(board.model(), row);
        shown << texts.at(0) + QLatin1Char('|') + texts.at(3);
    }
    // Comparing the whole list in order catches a lost, doubled or swapped row, which the count
    // alone would not.
    QCOMPARE(shown, expected);
}

void TstLogView::silentBoardShowsRed()
{
    WindowOnBoard board(boardWithLog(3), dir.filePath(QStringLiteral("voltaro.ini")), windows, windowDialogs);
    QVERIFY(board.connect());
    // The board falls silent only after connect(), which needs its answers to succeed.
    BoardSimFaults silent;
    silent.silent = true;
    board.sim.setFaults(silent);
    QTest::mouseClick(board.ui->read_log_button, Qt::LeftButton);
    // The long timeout leaves the engine room to give up by itself; the red comes from its failure
    // code.
    QTRY_VERIFY_WITH_TIMEOUT(shows(board.ui->log_read_led, red), 20000);
    // As in stateCodesAndConnectState(), giving up leaves the read open until the user stops it.
    QCOMPARE(board.ui->read_log_button->text(), QStringLiteral("Stop read"));
    QCOMPARE(board.model()->rowCount(), 0);
}

void TstLogView::eraseAndReset()
{
    WindowOnBoard board(boardWithLog(5), dir.filePath(QStringLiteral("voltaro.ini")), windows, windowDialogs);
    QVERIFY(board.connect());
    Ui_MainWindow *ui = board.ui;
    // Level 3 is the lowest level at which both the erase and the reset button are visible.
    emit board.window->setOperationLevel(3);
    QVERIFY(ui->erasure_log->isVisibleTo(ui->log));
    QVERIFY(ui->factory_reset_button->isVisibleTo(ui->log));

    QTest::mouseClick(ui->erasure_log, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shows(ui->log_erasure_led, green), 10000);
    // Looks for the exact bytes of the erase request among those the board received, so the green
    // LED isn't the only evidence.
    bool guarded = false;
    for (const QByteArray &p : board.sim.requests())
        guarded = guarded || p == QByteArray::fromHex("730002a55a");
    QVERIFY(guarded);
    // The board's log is empty now: a read ends at once without rows, the
    // bar full and counting none.
    QTest::mouseClick(ui->read_log_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shows(ui->log_read_led, green), 10000);
    QCOMPARE(board.model()->rowCount(), 0);
    // A QProgressBar with a range of 0 to 0 shows a moving busy bar, so an empty log needs a
    // maximum above 0 to look full. The text still has to say 0.
    QVERIFY(board.progress()->maximum() > 0);
    QCOMPARE(board.progress()->value(), board.progress()->maximum());
    QCOMPARE(board.progress()->text(), QStringLiteral("0"));

    QTest::mouseClick(ui->factory_reset_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shows(ui->factery_reset_led, green), 10000);
    // Asks the simulated board itself, which shows that the reset arrived there and not only that
    // the LED changed.
    QVERIFY(board.sim.model().factoryResetCount >= 1);
}

QTEST_MAIN(TstLogView)
#include "tst_logview.moc"
