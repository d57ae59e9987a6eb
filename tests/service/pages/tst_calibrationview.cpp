/*
 * Operates the calibration page through a BMS_Window and checks what comes out: LED pictures,
 * label texts, message boxes, signals and the requests a simulated board receives. One window is
 * connected to that board in initTestCase() and stays so to the end; the tests from calibrations()
 * on share it, along with its edits, its clock and the LED logs, and rely on running in
 * declaration order. The tests before them build a window of their own with standalone() and emit
 * the engine's or window's signals by hand, so they need no traffic. Status codes come in threes
 * per operation: done, sent, failed, shown as green, yellow and red.
 */
#include <QtTest>
#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "bms_window.h"
#include "boardprotocol.h"
#include "boardsim.h"
#include "calibrationview.h"
#include "charlist.h"
#include "fakedialogs.h"
#include "labelfitter.h"

// The calibration page and the battery identification, driven through the
// real window's controls; the calibrations and the identification run
// against the simulated board, which is checked byte for byte.
class TstCalibrationView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void formStartStates();
    void cellEdits();
    void newBoardSeen();
    void levelsAndConnectState();
    void barcode_data();
    void barcode();
    void noBarcodeOutsideAscii_data();
    void noBarcodeOutsideAscii();
    void boardTextsArePlain();
    void calibrations();
    void refusedInputs();
    void identification_data();
    void identification();
    void identificationFaults_data();
    void identificationFaults();
    void automaticTimeCalibrationOncePerBoard();
    void silentBoardGivesRed();

private:
    // A window of its own and the page it created.
    struct Standalone
    {
        std::unique_ptr<BMS_Window> window;
        // Null when the new window did not bring exactly one page with it.
        CalibrationView *view = nullptr;
    };
    Standalone standalone();
    // Runs the action; the "title|text" of the first box it shows, or
    // nothing when none came.
    QString boxFrom(const std::function<void()> &action);
    QList<QByteArray> writesAtBoard(quint8 command) const;

    // Given to the windows in place of real dialogs, so a message box is recorded in boxes instead
    // of waiting for a click. It stands before the window that keeps a pointer to it, because
    // members are destroyed in reverse order.
    FakeDialogs dialogs;
    QTemporaryDir dir;
    // Declared before window, so the simulated board outlives the window connected to it.
    std::unique_ptr<BoardSim> sim;
    std::unique_ptr<BMS_Window> window;
    Ui_MainWindow *ui = nullptr;
    CalibrationView *view = nullptr;
    // LED colour right after each status code was shown: (code, colour).
    QList<QPair<int, QString>> calibrationLeds;
    QList<QPair<int, QString>> identificationLeds;
};

namespace {

// Expected at the board as six bytes, with the year counted from 2000: 1a 03 05 0e 07 09 is
// 2026-03-05 14:07:09 in local time.
const QDateTime fixedClock(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::LocalTime);

// Compares the label's picture with the four resource images. The resource is converted to the
// format of the shown picture first, so a difference in format alone does not count. The result
// "none" means no picture, and "other" one that matches none of the four.
QString ledColour(const QLabel *led)
{
    const QPixmap p = led->pixmap(Qt::ReturnByValue);
    if (p.isNull())
        return QStringLiteral("none");
    for (const char *name : {"gray", "green", "red", "yellow"}) {
        const QImage image(QStringLiteral(":/Voltaro/Resources/%1_round.png").arg(QLatin1String(name)));
        if (p.toImage() == image.convertToFormat(p.toImage().format()))
            return QLatin1String(name);
    }
    return QStringLiteral("other");
}

// Finds the pages among the application's top-level widgets. Callers take the set before and after
// building a window, and the difference is the page of that window, even while other windows
// exist.
QSet<CalibrationView *> allViews()
{
    QSet<CalibrationView *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<CalibrationView *>(w))
            out.insert(v);
    return out;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Builds a fixed-width text field as the board holds it. The bytes must not be longer than width,
// as nothing is cut here.
QByteArray padded(const QByteArray &bytes, int width)
{
    return bytes + QByteArray(width - bytes.size(), '\0');
}

// Matches the style sheet text exactly, so a change to the page's red border has to be made here
// and in refusedInputs() as well.
bool isRed(const QLineEdit *edit)
{
    return edit->styleSheet() == QLatin1String("QLineEdit{border:1px solid red}");
}

// What a scanner reads from a picture, with a white margin around it.
QString scan(const QPixmap &picture, const QString &dirPath)
{
    // Leaves 20 pixels on each side, because a reader needs a blank zone before the first bar and
    // after the last.
    QImage canvas(picture.width() + 40, picture.height() + 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is complete before
    // the canvas is saved.
    QPainter(&canvas).drawPixmap(20, 20, picture);
    const QString file = dirPath + QStringLiteral("/barcode.png");
    if (!canvas.save(file))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    // Also false when zbarimg could not be started. The texts in angle brackets match no expected
    // barcode, so the comparison fails and names the cause.
    if (!zbar.waitForFinished(10000))
        return QStringLiteral("<zbarimg did not finish>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

// Environment, simulated port and settings have to be ready before the window is built. After
// that, opening the port, connecting the board and receiving its cell count each depend on the
// step before, so each is waited for.
void TstCalibrationView::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path()); // the window writes ./log.txt
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    BoardSimOptions o;
    // calibrations() compares the board's voltages and current with exact values, which must not
    // wander in the meantime.
    o.drift = false;
    sim = std::make_unique<BoardSim>(o);
    QVERIFY(sim->start());
    // Makes the simulated port known to the program, so that it can be chosen by name in the port
    // list below.
    QSettings(dir.filePath(QStringLiteral("voltaro.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ports/extra"), QStringList{sim->portName()});

    const QSet<CalibrationView *> before = allViews();
    window = std::make_unique<BMS_Window>(nullptr, &dialogs);
    const QSet<CalibrationView *> made = allViews() - before;
    QCOMPARE(made.size(), 1);
    view = *made.begin();
    view->setClock([] { return fixedClock; });
    ui = window->form();
    CommThread *engine = window->engine();
    // Connected after the window has made its page. Qt calls receivers in the order of connection,
    // so the page has already changed the LED when this reads it.
    connect(engine, &CommThread::setCalibrationInfo, this, [this](CommThread::CalibrationInfo info) {
        QLabel *leds[] = {ui->voltage_calibration_led, ui->current_calibration_led, ui->time_calibration_led,
                          ui->serial_number_calibration_led, ui->save_calibration_button_led};
        // The LED is picked by code / 3, so code 14 gives index 4, the last of the five; a larger
        // code would run past the array.
        if (int(info) <= 14)
            calibrationLeds.append({int(info), ledColour(leds[int(info) / 3])});
    });
    connect(engine, &CommThread::setBatteryInfoState, this, [this](CommThread::BatteryInfo info) {
        identificationLeds.append({int(info), ledColour(ui->battery_info_led)});
    });
    // Level 3 shows all the groups the tests operate, as levelsAndConnectState() confirms.
    emit window->setOperationLevel(3);

    QTest::mouseClick(ui->com_select, Qt::LeftButton);
    ui->com_select->setCurrentText(sim->portName());
    ui->baud_select->setCurrentText(QStringLiteral("115200"));
    QTest::mouseClick(ui->open_off_com_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ui->connent_bms_button->isEnabled(), 5000);
    QTest::mouseClick(ui->connent_bms_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(ui->voltage_calibration_button->isEnabled(), 10000);
    // One edit per cell: the 16 edits appear once the page has learnt the cell count from the
    // board, and calibrations() and refusedInputs() count on that number.
    QTRY_COMPARE_WITH_TIMEOUT(ui->scroll_area_widget_contents_calibration->findChildren<QLineEdit *>().size(), 16,
                              10000);
    // The configuration page enables the download with the connection.
    ui->battery_info_download->setEnabled(true);
}

void TstCalibrationView::cleanupTestCase()
{
    // Null when initTestCase() failed before it built the window; cleanup runs in that case too.
    if (!window)
        return;
    CommThread *engine = window->engine();
    engine->getPortHandle(CommThread::ClosePort);
    // The engine is a thread that uses the port. It gets up to five seconds to end before the
    // window and the simulated board are destroyed.
    engine->wait(5000);
}

// Sees only boxes shown before the action returns. value(0) gives an empty string for an empty
// list, so a test can compare with QString() to demand that no box came.
QString TstCalibrationView::boxFrom(const std::function<void()> &action)
{
    dialogs.boxes.clear();
    action();
    return dialogs.boxes.value(0);
}

// Builds a window that is connected to no board. It shares the recorded dialogs with the main
// window, so boxes of both end up in the same list.
TstCalibrationView::Standalone TstCalibrationView::standalone()
{
    const QSet<CalibrationView *> before = allViews();
    Standalone s;
    s.window = std::make_unique<BMS_Window>(nullptr, &dialogs);
    const QSet<CalibrationView *> made = allViews() - before;
    s.view = made.size() == 1 ? *made.begin() : nullptr;
    return s;
}

// Reads and writes use the same command byte. A read is only the header, so a request longer than
// that carries data and is a write; regular polls with the same command are left out this way.
QList<QByteArray> TstCalibrationView::writesAtBoard(quint8 command) const
{
    QList<QByteArray> out;
    for (const QByteArray &p : sim->requests())
        if (quint8(p.at(0)) == command && p.size() > BoardProtocol::headerSize)
            out.append(p);
    return out;
}

void TstCalibrationView::formStartStates()
{
    Standalone s = standalone();
    Ui_MainWindow *f = s.window->form();
    // Nothing can be calibrated before a board is connected.
    for (QWidget *w : {static_cast<QWidget *>(f->cell_voltage_calibration_all),
                       static_cast<QWidget *>(f->voltage_calibration_button),
                       static_cast<QWidget *>(f->current_zero_button), static_cast<QWidget *>(f->current_calibration_edit),
                       static_cast<QWidget *>(f->current_calibration_button),
                       static_cast<QWidget *>(f->save_calibration_button),
                       static_cast<QWidget *>(f->time_calibration_button), static_cast<QWidget *>(f->prefix_edit),
                       static_cast<QWidget *>(f->serial_number_edit),
                       static_cast<QWidget *>(f->serial_number_calibration_button),
                       static_cast<QWidget *>(f->battery_info_download)})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    QVERIFY(f->auto_time_cal_check_box->isEnabled());
    QVERIFY(!f->auto_time_cal_check_box->isChecked());

    // Typing stops at the field widths.
    const struct { QLineEdit *edit; int limit; } limits[] = {
        {f->battery_manufacturer_input, 24}, {f->battery_model_input, 24},
        {f->battery_production_time_input, 8}, {f->BMS_model_number_input, 24},
        {f->cell_voltage_calibration_all, 4},
    };
    // A disabled edit takes no key presses, and this one starts disabled.
    f->cell_voltage_calibration_all->setEnabled(true);
    for (const auto &row : limits) {
        row.edit->clear();
        // Types one character more than the limit, 25 for a field of 24; a digit is used because
        // the cell voltage field takes numbers.
        QTest::keyClicks(row.edit, QString(row.limit + 1, QLatin1Char('3')));
        QVERIFY2(row.edit->text().size() == row.limit, qPrintable(row.edit->objectName()));
    }

    // The groups keep their heights; the spacer below takes the rest.
    const struct { QGroupBox *group; int height; } heights[] = {
        {f->voltage_cali_group, 130}, {f->current_cali_group, 100}, {f->save_cali_group, 80},
        {f->groupBox_13, 60}, {f->set_serial_number_group, 60}, {f->battery_info_group, 100},
    };
    s.window->show();
    f->set_and_version->setCurrentWidget(f->calibration);
    // The layout settles only after the window is shown and its events have run, so the heights
    // are polled instead of read once.
    for (const auto &row : heights)
        QTRY_COMPARE(row.group->height(), row.height);
    QCOMPARE(f->prefix_edit->text(), QStringLiteral("KQB"));
    QCOMPARE(f->serial_number_edit->text(), QStringLiteral("1506200001"));
}

void TstCalibrationView::cellEdits()
{
    Standalone s = standalone();
    QVERIFY(s.view);
    Ui_MainWindow *f = s.window->form();
    QWidget *strip = f->scroll_area_widget_contents_calibration;
    // Sorts by number and not by name, which would put 10 before 2; findChildren() promises no
    // order by cell.
    const auto edits = [strip] {
        QList<QLineEdit *> out = strip->findChildren<QLineEdit *>();
        std::sort(out.begin(), out.end(),
                  [](QLineEdit *a, QLineEdit *b) { return a->objectName().toInt() < b->objectName().toInt(); });
        return out;
    };

    s.view->setCellNum(3);
    QList<QLineEdit *> cells = edits();
    QCOMPARE(cells.size(), 3);
    // The strip reserves 47 pixels for each cell, so that many cells scroll instead of being
    // squeezed.
    QCOMPARE(strip->minimumWidth(), 3 * 47);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(cells.at(i)->objectName(), QString::number(i + 1));
        QCOMPARE(cells.at(i)->text(), QStringLiteral("3800"));
        QVERIFY(!cells.at(i)->isEnabled());
        int row, column, rowSpan, columnSpan;
        // The edits stand in grid row 0 and their numbers in row 1 below, with cell n in column n
        // - 1.
        f->cell_voltage_calibration->getItemPosition(f->cell_voltage_calibration->indexOf(cells.at(i)), &row,
                                                     &column, &rowSpan, &columnSpan);
        QCOMPARE(row, 0);
        QCOMPARE(column, i);
        auto *number = qobject_cast<QLabel *>(f->cell_voltage_calibration->itemAtPosition(1, i)->widget());
        QVERIFY(number);
        QCOMPARE(number->text(), QString::number(i + 1));
    }
    // Typed values are checked by the validator the page sets.
    QTest::keyClicks(cells.at(0), QStringLiteral("x"));
    QCOMPARE(cells.at(0)->text(), QStringLiteral("3800"));
    QVERIFY(cells.at(0)->validator());

    // The edits were made before the connection was reported, so the report has to reach existing
    // edits too.
    emit s.window->setBMSConnectState(true);
    QVERIFY(cells.at(2)->isEnabled());

    // "Change ALL" copies only values in range, on the fourth digit.
    f->cell_voltage_calibration_all->clear();
    QTest::keyClicks(f->cell_voltage_calibration_all, QStringLiteral("390"));
    QCOMPARE(cells.at(1)->text(), QStringLiteral("3800"));
    QTest::keyClick(f->cell_voltage_calibration_all, Qt::Key_0);
    for (QLineEdit *cell : cells)
        QCOMPARE(cell->text(), QStringLiteral("3900"));
    // The two nearest values outside 2000 to 4500. Neither may reach the cells, which keep 3900.
    f->cell_voltage_calibration_all->setText(QStringLiteral("1999"));
    f->cell_voltage_calibration_all->setText(QStringLiteral("4501"));
    QCOMPARE(cells.at(2)->text(), QStringLiteral("3900"));

    // The same count keeps the edits and their texts.
    s.view->setCellNum(3);
    // Compares pointers, so edits that were deleted and made again would fail even with equal
    // texts.
    QCOMPARE(edits(), cells);
    QCOMPARE(cells.at(0)->text(), QStringLiteral("3900"));

    // No cells: nothing left, an empty calibration list.
    s.view->setCellNum(0);
    QCOMPARE(edits().size(), 0);
    QCOMPARE(strip->minimumWidth(), 0);
    QSignalSpy sent(s.view, &CalibrationView::setCellVoltage);
    s.view->onVoltageCalibrationButtonClicked();
    // The page still sends its signal, with an empty list, rather than showing a box or reading a
    // cell that no longer exists.
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent.at(0).at(0).value<QList<quint16>>().isEmpty());
}

// Follows what the page does when a serial number is reported: a new number resets the LEDs to
// gray, asks for the identification and, if the box is checked, sets the board's clock. A repeated
// number does none of this.
void TstCalibrationView::newBoardSeen()
{
    Standalone s = standalone();
    QVERIFY(s.view);
    Ui_MainWindow *f = s.window->form();
    CommThread *engine = s.window->engine();
    QSignalSpy times(s.view, &CalibrationView::setTime);
    QSignalSpy reads(s.view, &CalibrationView::getBatteryInfo);
    QLabel *leds[] = {f->voltage_calibration_led, f->current_calibration_led, f->save_calibration_button_led,
                      f->time_calibration_led, f->serial_number_calibration_led, f->battery_info_led};
    // The failed code of each of the five operations turns its LED red, so the gray expected below
    // can only come from the new number.
    for (int code : {2, 5, 8, 11, 14})
        emit engine->setCalibrationInfo(CommThread::CalibrationInfo(code));
    // Calibration codes do not reach this LED, so it is made red directly.
    f->battery_info_led->setPixmap(QPixmap(QStringLiteral(":/Voltaro/Resources/red_round.png")));

    // Unchecked: the identification is read, the clock left alone.
    emit engine->setSerialNumber(QStringLiteral("KQB"), 1506200001u);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(times.size(), 0);
    for (QLabel *led : leds)
        QVERIFY2(ledColour(led) == QLatin1String("gray"), qPrintable(led->objectName()));

    // Checked: one clock per new number, even with the button disabled.
    f->auto_time_cal_check_box->setChecked(true);
    s.view->setClock([] { return fixedClock; });
    emit engine->setSerialNumber(QStringLiteral("KQB"), 1506200002u);
    // The number alone identifies a board: another prefix with the same number is not a new one,
    // so both counts rise by one for the two reports.
    emit engine->setSerialNumber(QStringLiteral("XY"), 1506200002u);
    QCOMPARE(times.size(), 1);
    QCOMPARE(times.at(0).at(0).toULongLong(), qulonglong(fixedClock.toSecsSinceEpoch()));
    QCOMPARE(reads.size(), 2);

    // A clock the board cannot hold is refused here too.
    s.view->setClock([] { return QDateTime(QDate(1999, 6, 1), QTime(12, 0), Qt::LocalTime); });
    // No time is sent, but the identification of the new board is still read, as the count of
    // three shows.
    QCOMPARE(boxFrom([engine] { emit engine->setSerialNumber(QStringLiteral("KQB"), 1506200003u); }),
             QStringLiteral("warning|PC Clock Error"));
    QCOMPARE(times.size(), 1);
    QCOMPARE(reads.size(), 3);
}

void TstCalibrationView::levelsAndConnectState()
{
    Standalone s = standalone();
    QVERIFY(s.view);
    Ui_MainWindow *f = s.window->form();
    QGroupBox *groups[] = {f->voltage_cali_group, f->current_cali_group, f->save_cali_group,
                           f->set_serial_number_group, f->battery_info_group};
    // The rows depend on their order, because level 0 keeps what the previous level showed: all
    // groups after 3, but only three of them after 2.
    const struct { int level; bool shown[5]; } rows[] = {
        {3, {true, true, true, true, true}},
        {0, {true, true, true, true, true}}, // unchanged
        {2, {false, true, true, false, true}},
        {0, {false, true, true, false, true}},
        {1, {false, false, false, false, false}},
        {4, {true, true, true, true, true}},
    };
    for (const auto &row : rows) {
        emit s.window->setOperationLevel(quint8(row.level));
        // The window is not shown in this test, so isVisible() would be false for all groups.
        // isHidden() tells whether the page itself hid one.
        for (int g = 0; g < 5; ++g)
            QVERIFY2(!groups[g]->isHidden() == row.shown[g],
                     qPrintable(QStringLiteral("level %1 group %2").arg(row.level).arg(g)));
    }
    QVERIFY(!f->groupBox_13->isHidden()); // the time group is never hidden
    QVERIFY(f->battery_model_display->isHidden());
    QVERIFY(f->battery_model_display_name->isHidden());

    QWidget *governed[] = {f->cell_voltage_calibration_all, f->voltage_calibration_button, f->current_zero_button,
                           f->current_calibration_button, f->current_calibration_edit, f->save_calibration_button,
                           f->time_calibration_button, f->prefix_edit, f->serial_number_edit,
                           f->serial_number_calibration_button};
    QWidget *free[] = {f->auto_time_cal_check_box, f->battery_manufacturer_input, f->battery_model_input,
                       f->battery_production_time_input, f->BMS_model_number_input};
    // The repeated true checks that a second report of the same state changes nothing.
    for (bool connected : {true, true, false}) {
        emit s.window->setBMSConnectState(connected);
        for (QWidget *w : governed)
            QVERIFY2(w->isEnabled() == connected, qPrintable(w->objectName()));
        // Inputs that need no board stay usable whether or not one is connected.
        for (QWidget *w : free)
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QCOMPARE(f->battery_info_download->isEnabled(), connected); // set by the configuration page
    }
    // A report with the same state still applies: a widget enabled meanwhile follows it.
    f->prefix_edit->setEnabled(true);
    emit s.window->setBMSConnectState(false);
    QVERIFY(!f->prefix_edit->isEnabled());

    // Calibration codes: the operation's LED by code mod 3; above 14 nothing.
    QLabel *leds[] = {f->voltage_calibration_led, f->current_calibration_led, f->time_calibration_led,
                      f->serial_number_calibration_led, f->save_calibration_button_led};
    const char *colours[] = {"green", "yellow", "red"};
    // Code 7, for example, is 7 / 3 = 2 and 7 % 3 = 1: the time LED in yellow.
    for (int code = 0; code <= 14; ++code) {
        emit s.window->engine()->setCalibrationInfo(CommThread::CalibrationInfo(code));
        QCOMPARE(ledColour(leds[code / 3]), QLatin1String(colours[code % 3]));
    }
    emit s.window->engine()->setCalibrationInfo(CommThread::CalibrationInfo(15));
    // The loop above ended each operation with its failed code, so red here means that code 15
    // touched no LED.
    for (QLabel *led : leds)
        QCOMPARE(ledColour(led), QLatin1String("red"));
}

// The 24-character rows fill the field and leave no zero at its end. Letters make the widest
// picture, because Code 128 takes one symbol for each while it can pack two digits into one, so
// that row tests the fit hardest.
void TstCalibrationView::barcode_data()
{
    QTest::addColumn<QByteArray>("model"); // as the board sends it
    QTest::addColumn<QString>("text");
    QTest::newRow("ABC") << padded("ABC", 24) << QStringLiteral("ABC");
    QTest::newRow("22 characters") << padded("VT-48V100-2026-LFP-Q7x", 24) << QStringLiteral("VT-48V100-2026-LFP-Q7x");
    QTest::newRow("24 digits") << QByteArray("202612170925123456789012") << QStringLiteral("202612170925123456789012");
    QTest::newRow("24 letters") << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWX") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");
}

// Judges the picture with a separate reader, so the drawing may change as long as it still scans
// and stays within the label.
void TstCalibrationView::barcode()
{
    QFETCH(QByteArray, model);
    QFETCH(QString, text);
    Standalone s = standalone();
    Ui_MainWindow *f = s.window->form();
    emit s.window->engine()->setBatteryModel(toCharList(model));
    const QPixmap picture = f->serial_1D->pixmap(Qt::ReturnByValue);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() <= f->serial_1D->width());
    QVERIFY(picture.height() <= f->serial_1D->height());
    QCOMPARE(scan(picture, dir.path()), text);
    QCOMPARE(LabelFitter::unbroken(f->barcode_text->text()), QStringLiteral("S/N of BT ") + text);
    QCOMPARE(f->battery_model_display->text(), QString::fromUtf8(model));

    // An empty model: an empty picture and no box.
    QString box = boxFrom([&] { emit s.window->engine()->setBatteryModel(toCharList(QByteArray(24, '\0'))); });
    QCOMPARE(box, QString());
    QVERIFY(f->serial_1D->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(f->barcode_text->text(), QStringLiteral("S/N of BT "));
}

void TstCalibrationView::noBarcodeOutsideAscii_data()
{
    QTest::addColumn<QByteArray>("model"); // as the board sends it
    QTest::newRow("Chinese, 24 bytes") << QByteArray("磷酸铁锂48V磷酸铁");
    QTest::newRow("accented") << padded("Ø-Modèle", 24);
    QTest::newRow("control character") << padded("AB\tC", 24);
}

// Code 128 cannot carry such a text: no barcode, the reason in its place, in
// the window's language; a later ASCII model is drawn again.
void TstCalibrationView::noBarcodeOutsideAscii()
{
    QFETCH(QByteArray, model);
    Standalone s = standalone();
    Ui_MainWindow *f = s.window->form();
    CommThread *engine = s.window->engine();
    // Takes what stands before the first zero byte, since the padding of the field is not part of
    // the displayed name.
    const QString text = QString::fromUtf8(model).section(QChar(0), 0, 0);
    emit engine->setBatteryModel(toCharList(model));
    QVERIFY(f->serial_1D->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(f->serial_1D->text(), QStringLiteral("Barcode needs an ASCII model"));
    QCOMPARE(LabelFitter::unbroken(f->barcode_text->text()), QStringLiteral("S/N of BT ") + text);

    const QString chinese = QString::fromUtf8("条码只支持ASCII型号");
    // The first click switches to Chinese and the second back to English, which also leaves the
    // language as it was.
    for (const QString &expected : {chinese, QStringLiteral("Barcode needs an ASCII model")}) {
        QTest::mouseClick(f->change_language_button, Qt::LeftButton);
        // The language change arrives as a posted event, and no event loop runs between the click
        // and the comparison, so it is delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(f->serial_1D->text(), expected);
        QVERIFY(f->serial_1D->pixmap(Qt::ReturnByValue).isNull());
    }

    emit engine->setBatteryModel(toCharList(padded("ABC", 24)));
    QCOMPARE(scan(f->serial_1D->pixmap(Qt::ReturnByValue), dir.path()), QStringLiteral("ABC"));
}

// Names come from the board and could contain markup. A label left on automatic format would
// render <b>X</b> as a bold X, so both the text and the PlainText format are checked.
void TstCalibrationView::boardTextsArePlain()
{
    Standalone s = standalone();
    Ui_MainWindow *f = s.window->form();
    CommThread *engine = s.window->engine();
    const QByteArray markup = padded("<b>X</b>", 24);
    emit engine->setBatteryManufacturer(toCharList(markup));
    emit engine->setBatteryModel(toCharList(markup));
    // Exactly 8 bytes, the full width of this field, so it needs no padding.
    emit engine->setBatteryProductionTime(toCharList("<i>1</i>"));
    emit engine->setBmsModelNumber(toCharList(markup));
    QCOMPARE(f->barcode_text->text(), QStringLiteral("S/N of BT <b>X</b>"));
    QCOMPARE(f->battery_manufacturer_display->text(), QStringLiteral("<b>X</b>"));
    for (QLabel *label : std::initializer_list<QLabel *>{f->barcode_text, f->battery_manufacturer_display, f->battery_production_time_display,
                          f->BMS_model_number_display})
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));

    // A failed read replaces the old text, so values of an earlier read are not taken for current
    // ones.
    emit engine->setBatteryInfoState(CommThread::BatteryInfoReadFailed);
    QCOMPARE(f->battery_manufacturer_display->text(), QStringLiteral("Err"));
}

// Takes each calibration from button to board and back: the click clears the LED, the request
// arrives with the expected bytes, the LED reports it sent and then done, and the board's own
// state has changed.
void TstCalibrationView::calibrations()
{
    CommThread *engine = window->engine();
    // The data is big-endian: 3900 is 0f3c and is sent once per cell, 1500 is 05dc, and 1000000001
    // is 3b9aca01 followed by the prefix in a 16-byte field. Zero current has its own button
    // because the edit refuses values below 1000. The save row expects a count of 1, so no earlier
    // test may save.
    const struct
    {
        const char *name;
        std::function<void()> prepare;
        QPushButton *button;
        quint8 command;
        QByteArray data;
        QLabel *led;
        int okCode;
        std::function<bool(const PackState &)> applied;
    } rows[] = {
        {"cells at 3900", [this] { ui->cell_voltage_calibration_all->setText(QStringLiteral("3900")); },
         ui->voltage_calibration_button, 0xA1, QByteArray::fromHex(QByteArray("0f3c").repeated(16)),
         ui->voltage_calibration_led, 0,
         [](const PackState &m) { return m.cellVoltages == QVector<quint16>(16, 3900); }},
        {"current 1500 mA", [this] { ui->current_calibration_edit->setText(QStringLiteral("1500")); },
         ui->current_calibration_button, 0xA3, hex("000005dc"), ui->current_calibration_led, 3,
         [](const PackState &m) { return m.currentMa == 1500; }},
        {"current zero", [] {}, ui->current_zero_button, 0xA3, hex("00000000"), ui->current_calibration_led, 3,
         [](const PackState &m) { return m.currentMa == 0; }},
        {"clock", [] {}, ui->time_calibration_button, 0xA4, hex("1a03050e0709"), ui->time_calibration_led, 6,
         [](const PackState &m) { return qAbs(m.clockSeconds - fixedClock.toSecsSinceEpoch()) < 60; }},
        {"serial number AB 1000000001",
         [this] {
             ui->prefix_edit->setText(QStringLiteral("AB"));
             ui->serial_number_edit->setText(QStringLiteral("1000000001"));
         },
         ui->serial_number_calibration_button, 0xA6, hex("3b9aca014142") + QByteArray(14, '\0'),
         ui->serial_number_calibration_led, 9,
         [](const PackState &m) { return m.serialNumber == 1000000001u && m.serialPrefix == "AB"; }},
        {"save to ROM", [] {}, ui->save_calibration_button, 0x71, hex("000000005aa5"),
         ui->save_calibration_button_led, 12, [](const PackState &m) { return m.saveCount == 1; }},
    };
    for (const auto &row : rows) {
        const QString tag = QLatin1String(row.name);
        row.prepare();
        emit engine->setCalibrationInfo(CommThread::CalibrationInfo(row.okCode + 2)); // red before
        sim->clearRequests();
        // The red report just emitted is already in the log and must not be mistaken for an answer
        // to the click.
        calibrationLeds.clear();
        QTest::mouseClick(row.button, Qt::LeftButton);
        QVERIFY2(ledColour(row.led) == QLatin1String("gray"), qPrintable(tag));
        QTRY_VERIFY2_WITH_TIMEOUT(!writesAtBoard(row.command).isEmpty(), qPrintable(tag), 10000);
        // The first write decides, as a request that gets no prompt answer could be repeated.
        QCOMPARE(writesAtBoard(row.command).first(), BoardProtocol::makePayload(row.command, row.data));
        // Looks for the pair of code and colour in the log instead of at the LED, which may
        // already show a later state.
        QTRY_VERIFY2_WITH_TIMEOUT(calibrationLeds.contains({row.okCode, QStringLiteral("green")}), qPrintable(tag),
                                  10000);
        // A clock poll can report the clock set before the "sent" report of
        // the write is handled: wait for it rather than expect it first.
        QTRY_VERIFY2_WITH_TIMEOUT(calibrationLeds.contains({row.okCode + 1, QStringLiteral("yellow")}),
                                  qPrintable(tag), 5000);
        // The clock row allows 60 seconds of difference, because the simulated clock may move on
        // after it is set; the other rows want exact values.
        QVERIFY2(row.applied(sim->model()), qPrintable(tag));
    }
}

// Gives the page values just outside each limit and expects a warning, a red border on the edit at
// fault, and nothing sent. The box is compared with its full text, limits included.
void TstCalibrationView::refusedInputs()
{
    QList<QLineEdit *> cells = ui->scroll_area_widget_contents_calibration->findChildren<QLineEdit *>();
    std::sort(cells.begin(), cells.end(),
              [](QLineEdit *a, QLineEdit *b) { return a->objectName().toInt() < b->objectName().toInt(); });
    QCOMPARE(cells.size(), 16);
    const QString cellLimit = QStringLiteral("Input Number Error: Limit 2000 ~ 4500");
    const QString currentLimit = QStringLiteral("Input Number Error: Limit 1000 ~ 100000");
    const QString serialLimit = QStringLiteral("Input Number Error: Limit 1000000000 ~ 4294967295");
    const QString length = QStringLiteral("Input Error: length 1 ~ 16");
    // setText() is not held to an edit's validator, so even "abc" gets as far as the check behind
    // the button.
    const auto text = [](QLineEdit *edit, const QString &value) { return [edit, value] { edit->setText(value); }; };
    // The times are local in the zone set by initTestCase(). Midnight on 8 February 2106 is 16:00
    // UTC on the 7th there, some hours after 32 bits of seconds run out.
    const auto clockAt = [this](const QDateTime &t) { return [this, t] { view->setClock([t] { return t; }); }; };
    const auto serial = [this](const QString &prefix, const QString &number) {
        return [this, prefix, number] {
            ui->prefix_edit->setText(prefix);
            ui->serial_number_edit->setText(number);
        };
    };
    const auto identity = [this](const QString &manufacturer, const QString &time) {
        return [this, manufacturer, time] {
            ui->battery_manufacturer_input->setText(manufacturer);
            ui->battery_model_input->setText(QStringLiteral("M"));
            ui->battery_production_time_input->setText(time);
            ui->BMS_model_number_input->setText(QStringLiteral("B"));
        };
    };
    // The identification rows stay within the edits' character limits but exceed the bytes: nine
    // Chinese characters take 27 bytes in UTF-8, and the production time has 7 characters but 11
    // bytes. 4294967296 is one more than 32 bits can hold.
    const struct
    {
        const char *name;
        std::function<void()> prepare;
        QPushButton *button;
        QString box;
        QLineEdit *red; // null: no edit involved
    } rows[] = {
        {"cell 5 at 1999", text(cells.at(4), QStringLiteral("1999")), ui->voltage_calibration_button, cellLimit,
         cells.at(4)},
        {"cell 1 at 4501", text(cells.at(0), QStringLiteral("4501")), ui->voltage_calibration_button, cellLimit,
         cells.at(0)},
        {"cell 1 not a number", text(cells.at(0), QStringLiteral("abc")), ui->voltage_calibration_button, cellLimit,
         cells.at(0)},
        {"current 999", text(ui->current_calibration_edit, QStringLiteral("999")), ui->current_calibration_button,
         currentLimit, ui->current_calibration_edit},
        {"current 100001", text(ui->current_calibration_edit, QStringLiteral("100001")),
         ui->current_calibration_button, currentLimit, ui->current_calibration_edit},
        {"prefix empty", serial(QString(), QStringLiteral("1000000001")), ui->serial_number_calibration_button,
         length, ui->prefix_edit},
        {"prefix of 17", serial(QStringLiteral("ABCDEFGHIJKLMNOPQ"), QStringLiteral("1000000001")),
         ui->serial_number_calibration_button, length, ui->prefix_edit},
        {"prefix not ASCII", serial(QStringLiteral("Ä"), QStringLiteral("1000000001")),
         ui->serial_number_calibration_button, QStringLiteral("Input Error: ASCII characters only"), ui->prefix_edit},
        {"serial 0999999999", serial(QStringLiteral("AB"), QStringLiteral("0999999999")),
         ui->serial_number_calibration_button, serialLimit, ui->serial_number_edit},
        {"serial 4294967296", serial(QStringLiteral("AB"), QStringLiteral("4294967296")),
         ui->serial_number_calibration_button, serialLimit, ui->serial_number_edit},
        {"clock before 2000", clockAt(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime)),
         ui->time_calibration_button, QStringLiteral("PC Clock Error"), nullptr},
        {"clock past 32 bits", clockAt(QDateTime(QDate(2106, 2, 8), QTime(0, 0), Qt::LocalTime)),
         ui->time_calibration_button, QStringLiteral("PC Clock Error"), nullptr},
        {"manufacturer of 27 bytes", identity(QStringLiteral("电池电池电池电池电"), QStringLiteral("20261217")),
         ui->battery_info_download, QStringLiteral("Input Error: at most 24 bytes"), ui->battery_manufacturer_input},
        {"production time of 11 bytes", identity(QStringLiteral("Voltaro"), QStringLiteral("2026年3月")),
         ui->battery_info_download, QStringLiteral("Input Error: at most 8 bytes"),
         ui->battery_production_time_input},
    };
    QSignalSpy cellsSent(view, &CalibrationView::setCellVoltage);
    QSignalSpy currentSent(view, &CalibrationView::setCurrent);
    QSignalSpy timeSent(view, &CalibrationView::setTime);
    QSignalSpy serialSent(view, &CalibrationView::setSerialNumber);
    QSignalSpy identitySent(view, &CalibrationView::setBatteryInfoManufacturer);
    sim->clearRequests();
    for (const auto &row : rows) {
        const QString tag = QLatin1String(row.name);
        // Starting all cells valid but red makes it visible how far the check came, because a cell
        // it accepts loses its border.
        for (QLineEdit *cell : cells) {
            cell->setText(QStringLiteral("3800"));
            cell->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid red}"));
        }
        for (QLineEdit *edit : {ui->current_calibration_edit, ui->prefix_edit, ui->serial_number_edit,
                                ui->battery_manufacturer_input, ui->battery_production_time_input})
            edit->setStyleSheet(QString());
        row.prepare();
        QCOMPARE(boxFrom([&row] { QTest::mouseClick(row.button, Qt::LeftButton); }),
                 QStringLiteral("warning|") + row.box);
        if (row.red)
            QVERIFY2(isRed(row.red), qPrintable(tag));
        // For cell 5 the index is 4: cells 0 to 3 were accepted and cleared, 4 was refused, and 5
        // to 15 were not looked at.
        if (row.button == ui->voltage_calibration_button) {
            // Edits before the refused one are cleared, those after keep their style.
            const int refused = cells.indexOf(row.red);
            for (int i = 0; i < cells.size(); ++i)
                QVERIFY2(isRed(cells.at(i)) == (i >= refused), qPrintable(tag + QString::number(i)));
        }
        // The prefix is valid in these rows, so only the number may be marked.
        if (row.red == ui->serial_number_edit)
            QVERIFY2(!isRed(ui->prefix_edit), qPrintable(tag));
        if (row.red == ui->battery_production_time_input)
            QVERIFY2(!isRed(ui->battery_manufacturer_input), qPrintable(tag));
    }
    // The last clock row left the year 2106 behind, and automaticTimeCalibrationOncePerBoard()
    // expects the fixed time.
    view->setClock([] { return fixedClock; });
    // One spy on the manufacturer is enough for the identification, because its write is the first
    // of the four and the others wait for its acknowledgement.
    QCOMPARE(cellsSent.size() + currentSent.size() + timeSent.size() + serialSent.size() + identitySent.size(), 0);
    // A few poll cycles later the board has seen no calibration.
    const int seen = sim->requests().size();
    // The count is taken after the last click, so the 14 further requests give a write that was
    // still waiting its turn time to show up.
    QVERIFY(QTest::qWaitFor([&] { return sim->requests().size() >= seen + 14; }, 15000));
    for (quint8 command : {0xA1, 0xA3, 0xA4, 0xA6, 0xA9})
        QVERIFY2(writesAtBoard(command).isEmpty(), qPrintable(QString::number(command, 16)));
}

// Two texts fill their fields exactly and so have no zero at the end: the Chinese manufacturer
// with 8 * 3 = 24 bytes, and the accented production time, whose 7 characters take 8.
void TstCalibrationView::identification_data()
{
    QTest::addColumn<QStringList>("texts"); // manufacturer, model, production time, BMS model number
    QTest::newRow("ASCII") << QStringList{QStringLiteral("Voltaro Cells Ltd"), QStringLiteral("VT-48V100-LFP"),
                                          QStringLiteral("20261217"), QStringLiteral("BMS-16S-100A-CAN-V2")};
    QTest::newRow("Chinese") << QStringList{QStringLiteral("深圳电池有限公司"), QStringLiteral("磷酸铁锂48V"),
                                            QStringLiteral("2026年"), QStringLiteral("保护板16串")};
    QTest::newRow("accented") << QStringList{QStringLiteral("Énergie Société"), QStringLiteral("Ø-Modèle"),
                                             QStringLiteral("déc2026"), QStringLiteral("Größe-Ü")};
}

// Follows the four-step write of the identification. The click sends the manufacturer, and codes
// 3, 6 and 9 each release the next write; after code 12 the page reads all four fields back and
// turns green only then.
void TstCalibrationView::identification()
{
    QFETCH(QStringList, texts);
    CommThread *engine = window->engine();
    // This array and the three below run in parallel: index 0 to 3 is manufacturer, model,
    // production time and BMS model number.
    QLineEdit *inputs[] = {ui->battery_manufacturer_input, ui->battery_model_input,
                           ui->battery_production_time_input, ui->BMS_model_number_input};
    QLabel *displays[] = {ui->battery_manufacturer_display, ui->battery_model_display,
                          ui->battery_production_time_display, ui->BMS_model_number_display};
    const int widths[] = {24, 24, 8, 24};
    const quint8 commands[] = {0xA9, 0xAA, 0xAB, 0xAC};
    for (int i = 0; i < 4; ++i)
        inputs[i]->setText(texts.at(i));

    // The order of the writes and the acknowledgements, as the engine saw them.
    QStringList order;
    QList<QMetaObject::Connection> hooks{
        connect(view, &CalibrationView::setBatteryInfoManufacturer, this, [&order] { order << "write A9"; }),
        connect(view, &CalibrationView::setBatteryInfoModel, this, [&order] { order << "write AA"; }),
        connect(view, &CalibrationView::setBatteryInfoProductionTime, this, [&order] { order << "write AB"; }),
        connect(view, &CalibrationView::setBatteryBmsModelNumber, this, [&order] { order << "write AC"; }),
        connect(engine, &CommThread::setBatteryInfoState, this,
                [&order](CommThread::BatteryInfo info) {
                    // Smaller codes belong to the reading of the fields and not to the writes, so
                    // they are left out of the order.
                    if (int(info) >= CommThread::ManufacturerWritten)
                        order << QStringLiteral("code %1").arg(int(info));
                }),
    };
    // The hooks refer to the local list order but are tied to the test object, so they would
    // outlive this function and write into a dead list. The guard also covers a comparison that
    // fails and returns early.
    const auto unhook = qScopeGuard([&hooks] {
        for (const auto &h : hooks)
            disconnect(h);
    });
    sim->clearRequests();
    identificationLeds.clear();
    QTest::mouseClick(ui->battery_info_download, Qt::LeftButton);
    QCOMPARE(ledColour(ui->battery_info_led), QLatin1String("gray"));
    // Waits for any final colour, so a failure shows as red at once instead of as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(ledColour(ui->battery_info_led) != QLatin1String("yellow")
                                 && ledColour(ui->battery_info_led) != QLatin1String("gray"),
                             10000);
    QCOMPARE(ledColour(ui->battery_info_led), QLatin1String("green"));
    // The page answers a code inside the engine's report, before the test's
    // own receiver sees it: each write comes out of the previous acknowledgement.
    QCOMPARE(order, (QStringList{"write A9", "write AA", "code 3", "write AB", "code 6", "write AC", "code 9",
                                 "code 12"}));
    QVERIFY(identificationLeds.contains({12, QStringLiteral("yellow")})); // still yellow while reading back

    // The board got the four writes in order, then the four reads.
    const QList<QByteArray> requests = sim->requests();
    int last = -1;
    for (int i = 0; i < 4; ++i) {
        const QByteArray expected = BoardProtocol::makePayload(commands[i], padded(texts.at(i).toUtf8(), widths[i]));
        const int at = requests.indexOf(expected);
        // A missing write gives -1 and a misplaced one an index below the previous; both fail
        // here.
        QVERIFY2(at > last, qPrintable(QString::number(commands[i], 16)));
        last = at;
    }
    // The search starts at the last write, so reads made before it, such as those after
    // connecting, do not count.
    for (quint8 command : commands)
        QVERIFY(requests.indexOf(BoardProtocol::makePayload(command), last) > last);

    const PackState m = sim->model();
    QCOMPARE(m.manufacturer, texts.at(0).toUtf8());
    QCOMPARE(m.productionTime, texts.at(2).toUtf8());
    // Shown without the field's zero padding; the hidden model display keeps it.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(displays[i]->text(),
                 i == 1 ? QString::fromUtf8(padded(texts.at(i).toUtf8(), widths[i])) : texts.at(i));
    QCOMPARE(LabelFitter::unbroken(ui->barcode_text->text()), QStringLiteral("S/N of BT ") + texts.at(1));
}

// Each row spoils a different half: in the first the writes are confirmed but the board keeps its
// old data, in the second the data is stored but the read-back gets no answer.
void TstCalibrationView::identificationFaults_data()
{
    QTest::addColumn<bool>("notStored");
    QTest::addColumn<bool>("readSilent");
    QTest::newRow("writes acknowledged, not stored") << true << false;
    QTest::newRow("read-back given up") << false << true;
}

// Green must mean that the board holds the texts, so acknowledged writes alone are not enough and
// either fault has to end in red.
void TstCalibrationView::identificationFaults()
{
    QFETCH(bool, notStored);
    QFETCH(bool, readSilent);
    BoardSimFaults faults;
    faults.identityNotStored = notStored;
    faults.identityReadSilent = readSilent;
    sim->setFaults(faults);
    // The simulated board is shared, so the fault is lifted even when a check fails and returns
    // early.
    const auto heal = qScopeGuard([this] { sim->setFaults(BoardSimFaults()); });
    // Gives each row its own name, Other Maker 1 and Other Maker 0, neither of which an earlier
    // test wrote, so an old value on the board cannot pass for the new one.
    ui->battery_manufacturer_input->setText(QStringLiteral("Other Maker %1").arg(int(notStored)));
    ui->battery_model_input->setText(QStringLiteral("XY"));
    QTest::mouseClick(ui->battery_info_download, Qt::LeftButton);
    // Red comes only after the engine has given up on an unanswered read, so this waits longer
    // than the successful case.
    QTRY_COMPARE_WITH_TIMEOUT(ledColour(ui->battery_info_led), QStringLiteral("red"), 20000);
    if (readSilent)
        QCOMPARE(ui->battery_manufacturer_display->text(), QStringLiteral("Err"));
    else
        QVERIFY(sim->model().manufacturer != "Other Maker 1");
}

// Changes the serial number through the page itself. The board then reports a number the page has
// not seen, and this alone has to set the clock and read the identification, once each.
void TstCalibrationView::automaticTimeCalibrationOncePerBoard()
{
    ui->auto_time_cal_check_box->setChecked(true);
    ui->time_calibration_button->setEnabled(false); // not needed for the automatic calibration
    // Later tests use the same window, so both widgets go back even if a check fails.
    const auto restore = qScopeGuard([this] {
        ui->auto_time_cal_check_box->setChecked(false);
        ui->time_calibration_button->setEnabled(true);
    });
    QSignalSpy reads(view, &CalibrationView::getBatteryInfo);
    // Turns the save LED green, so the gray at the end proves that the new number reset it.
    emit window->engine()->setCalibrationInfo(CommThread::SaveCalibrationOk);
    sim->clearRequests();
    ui->prefix_edit->setText(QStringLiteral("KQB"));
    ui->serial_number_edit->setText(QStringLiteral("1506200002"));
    QTest::mouseClick(ui->serial_number_calibration_button, Qt::LeftButton);
    // Only the serial number button was clicked, so a clock write can come from nowhere but the
    // automatic calibration.
    QTRY_COMPARE_WITH_TIMEOUT(writesAtBoard(0xA4).size(), 1, 10000);
    QCOMPARE(writesAtBoard(0xA4).first(), BoardProtocol::makePayload(0xA4, hex("1a03050e0709")));
    QTRY_VERIFY(reads.size() >= 1);
    // Later reports of the same number start nothing more.
    const int serialPolls = sim->requests().count(BoardProtocol::makePayload(0xA6));
    QTRY_VERIFY_WITH_TIMEOUT(sim->requests().count(BoardProtocol::makePayload(0xA6)) >= serialPolls + 3, 10000);
    QCOMPARE(writesAtBoard(0xA4).size(), 1);
    QCOMPARE(reads.size(), 1);
    QCOMPARE(ledColour(ui->save_calibration_button_led), QLatin1String("gray"));
}

// With no answer at all, the LED has to leave gray for red once the engine gives up. The fault is
// not lifted afterwards, so this test has to stay the last one that uses the connected board.
void TstCalibrationView::silentBoardGivesRed()
{
    BoardSimFaults faults;
    faults.silent = true;
    sim->setFaults(faults);
    QTest::mouseClick(ui->save_calibration_button, Qt::LeftButton);
    QCOMPARE(ledColour(ui->save_calibration_button_led), QLatin1String("gray"));
    QTRY_COMPARE_WITH_TIMEOUT(ledColour(ui->save_calibration_button_led), QStringLiteral("red"), 20000);
}

// Unlike a test without windows, this one needs a QApplication and therefore a display or an
// offscreen platform.
QTEST_MAIN(TstCalibrationView)
#include "tst_calibrationview.moc"
