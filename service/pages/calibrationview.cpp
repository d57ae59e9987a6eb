/*
 * Runs the calibration page: it checks what the user typed, emits a request signal carrying it,
 * and shows the outcome on an LED. A click turns the LED of its group grey, and later reports
 * through setCalibrationInfo or setBatteryInfoState colour it. The battery texts are written one
 * at a time, each acknowledgement releasing the next, and are then read back and compared; the
 * writing and verifying flags hold the stage of that exchange. The cell edits are rebuilt when the
 * reported cell count changes, and the model text is also drawn as a barcode.
 */
#include "calibrationview.h"

#include "boardprotocol.h"
#include "charlist.h"
#include "enabledstate.h"
#include "pagedialogs.h"
#include "labelfitter.h"

#include <QEvent>
#include <QIntValidator>
#include <QRegExpValidator>

#include <zint.h>

#include <algorithm>

namespace {

constexpr int cellMinimumMillivolts = 2000;
constexpr int cellMaximumMillivolts = 4500;
constexpr int currentMinimumMilliamps = 1000;
constexpr int currentMaximumMilliamps = 100000;
// The smallest number with ten digits, which matches the ten digits the validator of
// serial_number_edit asks for.
constexpr quint32 serialMinimum = 1000000000u;
constexpr quint32 serialMaximum = 4294967295u;
constexpr qint64 clockMaximumSeconds = 4294967295; // the board's clock is 32 bits wide
constexpr int prefixMaximumLength = 16;
constexpr int cellColumnWidth = 47;
constexpr int cellEditWidth = 40;
constexpr int cellLabelWidth = 45;
constexpr int cellEditMaxLength = 4;
constexpr char defaultCellText[] = "3800";
constexpr char refusedStyle[] = "QLineEdit{border:1px solid red}";

// zint draws one module as two pixels at scale 1.
constexpr float zintPixelsPerModule = 2.0f;
constexpr ushort firstPrintableAscii = 0x20;
constexpr ushort lastPrintableAscii = 0x7E;

// Field widths of the identification texts, in the order they are written.
constexpr std::array<int, 4> fieldWidths{{BoardProtocol::manufacturerWidth, BoardProtocol::modelWidth,
                                           BoardProtocol::productionTimeWidth,
                                           BoardProtocol::bmsModelNumberWidth}};

// Groups shown per operation level (1, 2, 3 and above); level 0 changes nothing.
struct LevelRow
{
    bool voltage, current, save, serialNumber, batteryInfo;
};
constexpr std::array<LevelRow, 3> levelTable{{
    {false, false, false, false, false},
    {false, true, true, false, true},
    {true, true, true, true, true},
}};

// A field read back from the board: UTF-8, zero-padded to its width. The
// padding is no text: zeros have no glyph but take room in a label.
QString fieldText(const QList<char> &bytes)
{
    const QString text = QString::fromUtf8(fromCharList(bytes));
    const int zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

QString limitText(qint64 low, qint64 high)
{
    return CalibrationView::tr("Input Number Error: Limit ") + QString::number(low) + QStringLiteral(" ~ ")
        + QString::number(high);
}

} // namespace

CalibrationView::CalibrationView(const Ui_MainWindow &form, PageDialogs &dialogs)
    : QWidget(nullptr), ui(form), dialogs(dialogs), clock([] { return QDateTime::currentDateTime(); })
{
    // Validators let unfinished input stand in the field, such as "20" on the way to 2000, so the
    // click handlers test the ranges again.
    ui.cell_voltage_calibration_all->setValidator(
        new QIntValidator(cellMinimumMillivolts, cellMaximumMillivolts, this));
    ui.current_calibration_edit->setValidator(
        new QIntValidator(currentMinimumMilliamps, currentMaximumMilliamps, this));
    ui.serial_number_edit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{10}"), Qt::CaseSensitive, QRegExp::RegExp), this));
    // Sixteen characters make the input complete, but a shorter prefix can still be typed as
    // unfinished input, and the click handler takes 1 to 16.
    ui.prefix_edit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[a-zA-Z0-9]{16}"), Qt::CaseSensitive, QRegExp::RegExp), this));

    connect(ui.auto_time_cal_check_box, &QCheckBox::stateChanged, this,
            &CalibrationView::onAutoTimeCalCheckBoxStateChanged);
    // Fires on each keystroke, so setCellVoltageAll also sees the unfinished numbers.
    connect(ui.cell_voltage_calibration_all, &QLineEdit::textChanged, this, &CalibrationView::setCellVoltageAll);
    connect(ui.voltage_calibration_button, &QPushButton::clicked, this,
            &CalibrationView::onVoltageCalibrationButtonClicked);
    connect(ui.current_zero_button, &QPushButton::clicked, this, &CalibrationView::onCurrentZeroButtonClicked);
    connect(ui.current_calibration_button, &QPushButton::clicked, this,
            &CalibrationView::onCurrentCalibrationButtonClicked);
    connect(ui.time_calibration_button, &QPushButton::clicked, this, &CalibrationView::onTimeCalibrationButtonClicked);
    connect(ui.serial_number_calibration_button, &QPushButton::clicked, this,
            &CalibrationView::onSerialNumberCalibrationClicked);
    connect(ui.battery_info_download, &QPushButton::clicked, this, &CalibrationView::onBatteryInfoDownloadClicked);
    connect(ui.save_calibration_button, &QPushButton::clicked, this, &CalibrationView::onSaveCalibrationButtonClicked);

    grayLed.load(QStringLiteral(":/Voltaro/Resources/gray_round.png"));
    greenLed.load(QStringLiteral(":/Voltaro/Resources/green_round.png"));
    redLed.load(QStringLiteral(":/Voltaro/Resources/red_round.png"));
    yellowLed.load(QStringLiteral(":/Voltaro/Resources/yellow_round.png"));
    // The LED images are larger than their labels.
    for (QLabel *led : {ui.voltage_calibration_led, ui.current_calibration_led, ui.save_calibration_button_led,
                        ui.time_calibration_led, ui.serial_number_calibration_led, ui.battery_info_led})
        led->setScaledContents(true);

    // Texts from the board are shown as they are, never as markup.
    for (QLabel *display : std::initializer_list<QLabel *>{ui.battery_manufacturer_display, ui.battery_model_display,
                            ui.battery_production_time_display, ui.BMS_model_number_display, ui.barcode_text})
        display->setTextFormat(Qt::PlainText);

    // The model is presented as the barcode and in barcode_text; getBatteryModel still fills this
    // hidden label.
    ui.battery_model_display->hide();
    ui.battery_model_display_name->hide();
    LabelFitter::watch(ui.barcode_text);
}

void CalibrationView::setClock(std::function<QDateTime()> pcClock)
{
    clock = std::move(pcClock);
}

void CalibrationView::setLed(QLabel *led, const QImage &image)
{
    led->setPixmap(QPixmap::fromImage(image));
}

// The red border stays until a later click finds the same field valid and calls accept.
void CalibrationView::refuse(QLineEdit *edit, const QString &message)
{
    dialogs.warning(this, tr("warning"), message);
    edit->setStyleSheet(QLatin1String(refusedStyle));
}

void CalibrationView::accept(QLineEdit *edit)
{
    edit->setStyleSheet(QString());
}

void CalibrationView::onAutoTimeCalCheckBoxStateChanged(int state)
{
    // Both the partly checked (1) and the checked (2) state switch the automatic calibration on.
    autoTimeCalibration = state > 0;
}

void CalibrationView::getOperationLevel(uchar level)
{
    if (level == 0)
        return;
    // Level 1 picks row 0. A level of 7 is capped at 3 and picks row 2, the one that shows
    // everything.
    const LevelRow &row = levelTable[qMin<int>(level, int(levelTable.size())) - 1];
    ui.voltage_cali_group->setVisible(row.voltage);
    ui.current_cali_group->setVisible(row.current);
    ui.save_cali_group->setVisible(row.save);
    ui.set_serial_number_group->setVisible(row.serialNumber);
    ui.battery_info_group->setVisible(row.batteryInfo);
}

void CalibrationView::getSerialNumber(const QString &, uint serialNumber)
{
    // The report may repeat for the same board; only a changed number clears the LEDs, asks for
    // the battery texts and, if wanted, sets the clock.
    if (serialNumber != lastSerialNumber) {
        // Emitting the button's signal runs onTimeCalibrationButtonClicked at once, without the
        // enabled check that a mouse click goes through.
        if (autoTimeCalibration)
            emit ui.time_calibration_button->clicked(false);
        for (QLabel *led : {ui.voltage_calibration_led, ui.current_calibration_led, ui.save_calibration_button_led,
                            ui.time_calibration_led, ui.serial_number_calibration_led, ui.battery_info_led})
            setLed(led, grayLed);
        emit getBatteryInfo();
    }
    lastSerialNumber = serialNumber;
}

void CalibrationView::getBMSConnectState(bool connected)
{
    for (QWidget *w : {static_cast<QWidget *>(ui.cell_voltage_calibration_all),
                       static_cast<QWidget *>(ui.voltage_calibration_button),
                       static_cast<QWidget *>(ui.current_zero_button),
                       static_cast<QWidget *>(ui.current_calibration_button),
                       static_cast<QWidget *>(ui.current_calibration_edit),
                       static_cast<QWidget *>(ui.save_calibration_button),
                       static_cast<QWidget *>(ui.time_calibration_button), static_cast<QWidget *>(ui.prefix_edit),
                       static_cast<QWidget *>(ui.serial_number_edit),
                       static_cast<QWidget *>(ui.serial_number_calibration_button)})
        setEnabledIfChanged(w, connected);
    // These edits are created at run time by setCellNum, so they are not members of the form and
    // are reached through the list.
    for (QLineEdit *edit : qAsConst(cellEdits))
        setEnabledIfChanged(edit, connected);
}

void CalibrationView::setCalibrationInfo(CommThread::CalibrationInfo info)
{
    // The order of both tables has to follow the numbering of CommThread::CalibrationInfo: three
    // consecutive codes per LED, in the order green, yellow, red.
    const std::array<QLabel *, 5> leds{{ui.voltage_calibration_led, ui.current_calibration_led,
                                        ui.time_calibration_led, ui.serial_number_calibration_led,
                                        ui.save_calibration_button_led}};
    const std::array<const QImage *, 3> colours{{&greenLed, &yellowLed, &redLed}};
    const int code = int(info);
    // Codes outside 0 to 14 would index past the tables. Within them, 7 gives 7 / 3 = 2, the time
    // LED, and 7 % 3 = 1, yellow.
    if (code < 0 || code >= int(leds.size()) * 3)
        return;
    setLed(leds[code / 3], *colours[code % 3]);
}

void CalibrationView::setCellNum(uchar count)
{
    // An unchanged count leaves the edits alone, so values the user has typed survive repeated
    // reports.
    if (count == cellCount)
        return;
    // Deleting a widget also takes it out of the grid.
    qDeleteAll(cellEdits);
    qDeleteAll(cellLabels);
    cellEdits.clear();
    cellLabels.clear();

    cellCount = count;
    // Gives each cell 47 pixels, so 16 cells ask for 752 and the edits are not squeezed together.
    ui.scroll_area_widget_contents_calibration->setMinimumWidth(count * cellColumnWidth);
    for (int i = 0; i < count; ++i) {
        auto *edit = new QLineEdit;
        edit->setMinimumWidth(cellEditWidth);
        edit->setMaximumWidth(cellEditWidth);
        edit->setAlignment(Qt::AlignHCenter);
        edit->setMaxLength(cellEditMaxLength);
        edit->setText(QLatin1String(defaultCellText));
        edit->setValidator(new QIntValidator(cellMinimumMillivolts, cellMaximumMillivolts, this));
        edit->setObjectName(QString::number(i + 1));
        auto *label = new QLabel(QString::number(i + 1));
        label->setAlignment(Qt::AlignHCenter);
        label->setMinimumWidth(cellLabelWidth);
        label->setMaximumWidth(cellLabelWidth);
        // Grid column and list index are both i, one less than the cell number shown in the label.
        ui.cell_voltage_calibration->addWidget(edit, 0, i, Qt::AlignTop);
        ui.cell_voltage_calibration->addWidget(label, 1, i, Qt::AlignBottom);
        edit->setEnabled(false); // the next connect report enables it
        cellEdits.append(edit);
        cellLabels.append(label);
    }
}

void CalibrationView::setCellVoltageAll(const QString &text)
{
    const quint16 value = quint16(text.toInt(nullptr, 10));
    // Out-of-range input is passed over without a message because the user may still be typing:
    // "3", "38" and "380" do nothing, and "3800" is copied to every cell. Text that is not a
    // number converts to 0 and is passed over too.
    if (value < cellMinimumMillivolts || value > cellMaximumMillivolts)
        return;
    for (QLineEdit *edit : qAsConst(cellEdits))
        edit->setText(QString::number(value));
}

void CalibrationView::onVoltageCalibrationButtonClicked()
{
    setLed(ui.voltage_calibration_led, grayLed);
    if (cellEdits.size() != cellCount)
        return;
    // Collected in cell order, so index 0 belongs to cell 1.
    QList<quint16> millivolts;
    for (QLineEdit *edit : qAsConst(cellEdits)) {
        const int value = edit->text().toInt(nullptr, 10);
        if (value < cellMinimumMillivolts || value > cellMaximumMillivolts) {
            // The first bad cell ends the click with nothing emitted, so an incomplete list is
            // never sent. Cells after it are not looked at and keep the border they had.
            refuse(edit, limitText(cellMinimumMillivolts, cellMaximumMillivolts));
            return;
        }
        millivolts.append(quint16(value));
        accept(edit);
    }
    emit setCellVoltage(millivolts);
}

void CalibrationView::onCurrentZeroButtonClicked()
{
    setLed(ui.current_calibration_led, grayLed);
    // Zero calibration shares the setCurrent signal and the LED with the current calibration. The
    // two cannot be confused, since the other handler sends at least 1000.
    emit setCurrent(0);
}

void CalibrationView::onCurrentCalibrationButtonClicked()
{
    setLed(ui.current_calibration_led, grayLed);
    // An empty field converts to 0 and is refused by the lower limit.
    const int value = ui.current_calibration_edit->text().toInt(nullptr, 10);
    if (value < currentMinimumMilliamps || value > currentMaximumMilliamps) {
        refuse(ui.current_calibration_edit, limitText(currentMinimumMilliamps, currentMaximumMilliamps));
        return;
    }
    emit setCurrent(value);
    accept(ui.current_calibration_edit);
}

void CalibrationView::onTimeCalibrationButtonClicked()
{
    setLed(ui.time_calibration_led, grayLed);
    // The board keeps the year as year - 2000 and the engine sends 32-bit seconds.
    const QDateTime now = clock();
    const qint64 seconds = now.toSecsSinceEpoch();
    const QDateTime earliest(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
    // The clock function may return an invalid time, so that is tested as well. The lower bound is
    // midnight on 1 January 2000 in local time; the upper one, the largest 32-bit count of
    // seconds, falls in February 2106.
    if (!now.isValid() || now < earliest || seconds < 0 || seconds > clockMaximumSeconds) {
        dialogs.warning(this, tr("warning"), tr("PC Clock Error"));
        return;
    }
    emit setTime(qulonglong(seconds));
}

void CalibrationView::onSerialNumberCalibrationClicked()
{
    setLed(ui.serial_number_calibration_led, grayLed);
    const QString prefix = ui.prefix_edit->text();
    // Prefix and number must both pass before setSerialNumber is emitted, so the board gets the
    // two together or not at all.
    if (prefix.isEmpty() || prefix.size() > prefixMaximumLength) {
        refuse(ui.prefix_edit, tr("Input Error: length 1 ~ 16"));
        return;
    }
    // The board takes one byte per prefix character.
    for (const QChar c : prefix) {
        // Wider than the validator's letters and digits. It matters for text set by code, which
        // QLineEdit does not validate.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            refuse(ui.prefix_edit, tr("Input Error: ASCII characters only"));
            return;
        }
    }
    accept(ui.prefix_edit);

    bool ok = false;
    // Ten digits can exceed 32 bits: 5000000000 makes toUInt fail, and the 0 put in its place is
    // refused below.
    quint32 number = ui.serial_number_edit->text().toUInt(&ok, 10);
    if (!ok)
        number = 0;
    // No upper test is needed, because a quint32 cannot be larger than serialMaximum.
    if (number < serialMinimum) {
        refuse(ui.serial_number_edit, limitText(serialMinimum, serialMaximum));
        return;
    }
    emit setSerialNumber(prefix, number);
    accept(ui.serial_number_edit);
}

void CalibrationView::onSaveCalibrationButtonClicked()
{
    setLed(ui.save_calibration_button_led, grayLed);
    emit setSaveCalibration();
}

void CalibrationView::onBatteryInfoDownloadClicked()
{
    setLed(ui.battery_info_led, grayLed);
    // Indexed by Field like fieldWidths and writtenFields, so the order of all three has to stay
    // the same.
    const std::array<QLineEdit *, FieldCount> edits{{ui.battery_manufacturer_input, ui.battery_model_input,
                                                     ui.battery_production_time_input, ui.BMS_model_number_input}};
    std::array<QByteArray, FieldCount> bytes;
    for (int i = 0; i < FieldCount; ++i) {
        bytes[i] = edits[i]->text().toUtf8();
        // The limit counts UTF-8 bytes, not characters: "é" takes two. All four texts are checked
        // before the first is written, so a refusal leaves the board's fields untouched.
        if (bytes[i].size() > fieldWidths[i]) {
            refuse(edits[i], tr("Input Error: at most %1 bytes").arg(fieldWidths[i]));
            return;
        }
        accept(edits[i]);
    }
    // Keeps a copy, so typing in the inputs during the exchange changes neither the fields still
    // to be sent nor the later comparison.
    writtenFields = bytes;
    writing = true;
    // A new write drops a comparison still waiting for read-backs, which would otherwise be judged
    // against the new texts.
    verifying = false;
    writeField(Manufacturer);
}

void CalibrationView::writeField(Field field)
{
    // Sent without padding; takeReadBack adds the zeros to its own copy when it compares.
    const QList<char> bytes = toCharList(writtenFields[field]);
    switch (field) {
    case Manufacturer:
        emit setBatteryInfoManufacturer(bytes);
        break;
    case Model:
        emit setBatteryInfoModel(bytes);
        break;
    case ProductionTime:
        emit setBatteryInfoProductionTime(bytes);
        break;
    default:
        emit setBatteryBmsModelNumber(bytes);
        break;
    }
}

void CalibrationView::setBatteryInfoState(CommThread::BatteryInfo info)
{
    switch (info) {
    case CommThread::BatteryInfoReadFailed:
        ui.battery_manufacturer_display->setText(QStringLiteral("Err"));
        // A failed read turns the LED red only when it was the check after a write. An ordinary
        // refresh that fails shows just "Err".
        if (verifying) {
            verifying = false;
            setLed(ui.battery_info_led, redLed);
        }
        break;
    case CommThread::ManufacturerWritten:
    case CommThread::ModelWritten:
    case CommThread::ProductionTimeWritten:
        // Acknowledgements are ignored unless a download from this page is under way, so a stray
        // one cannot start a write.
        if (!writing)
            break;
        setLed(ui.battery_info_led, yellowLed);
        writeField(fieldAfter(info));
        break;
    case CommThread::BmsModelNumberWritten:
        if (!writing)
            break;
        // An acknowledgement proves little; the read-back decides.
        writing = false;
        verifying = true;
        // The flags are cleared before the request goes out, so answers that arrive while the
        // signal is still being handled are counted.
        readBackSeen.fill(false);
        setLed(ui.battery_info_led, yellowLed);
        emit getBatteryInfo();
        break;
    default:
        break;
    }
}

// Accepts only the three acknowledgements listed in steps. BmsModelNumberWritten is absent because
// it ends the chain, and setBatteryInfoState handles it separately. In a build without assertions,
// any other value would dereference the end of the table.
CalibrationView::Field CalibrationView::fieldAfter(CommThread::BatteryInfo written)
{
    // Each acknowledgement lets the next field follow.
    struct Step
    {
        CommThread::BatteryInfo written;
        Field next;
    };
    static constexpr std::array<Step, 3> steps{{
        {CommThread::ManufacturerWritten, Model},
        {CommThread::ModelWritten, ProductionTime},
        {CommThread::ProductionTimeWritten, BmsModelNumber},
    }};
    const auto step = std::find_if(steps.cbegin(), steps.cend(),
                                   [written](const Step &s) { return s.written == written; });
    Q_ASSERT(step != steps.cend());
    return step->next;
}

// Gathers the four read-backs in whatever order they come and judges them once the last is there.
// Reads outside a verification only update the labels.
void CalibrationView::takeReadBack(Field field, const QList<char> &bytes)
{
    if (!verifying)
        return;
    readBackFields[field] = fromCharList(bytes);
    readBackSeen[field] = true;
    for (bool seen : readBackSeen) {
        if (!seen)
            return;
    }
    // Cleared before the result is shown, so later refreshes leave the LED as it is.
    verifying = false;
    bool same = true;
    for (int i = 0; i < FieldCount; ++i) {
        // The board returns a field at its full width: "ABC" in a field of 8 bytes is expected as
        // those three followed by five zeros. The count of zeros cannot be negative, since the
        // click handler refused longer texts. A reply of another length counts as a mismatch.
        QByteArray expected = writtenFields[i];
        expected.append(QByteArray(fieldWidths[i] - expected.size(), '\0'));
        same = same && readBackFields[i] == expected;
    }
    setLed(ui.battery_info_led, same ? greenLed : redLed);
}

void CalibrationView::getBatteryManufacturer(const QList<char> &text)
{
    ui.battery_manufacturer_display->setText(fieldText(text));
    takeReadBack(Manufacturer, text);
}

void CalibrationView::getBatteryProductionTime(const QList<char> &text)
{
    ui.battery_production_time_display->setText(fieldText(text));
    takeReadBack(ProductionTime, text);
}

void CalibrationView::getBmsModelNumber(const QList<char> &text)
{
    ui.BMS_model_number_display->setText(fieldText(text));
    takeReadBack(BmsModelNumber, text);
}

void CalibrationView::getBatteryModel(const QList<char> &text)
{
    ui.battery_model_display->setText(QString::fromUtf8(fromCharList(text)));
    // Kept in a member so that changeEvent can draw the barcode again without a new read.
    barcodeText = fieldText(text);
    showBarcode();
    ui.barcode_text->setText(tr("S/N of BT ") + barcodeText);
    LabelFitter::fit(ui.barcode_text);
    takeReadBack(Model, text);
}

// Code 128 carries printable ASCII only: any other text would give a symbol
// that scans as something else, so none is drawn.
void CalibrationView::showBarcode()
{
    // An empty text passes this test and goes on to createBarcode, which returns a null pixmap if
    // zint cannot encode it.
    const bool printableAscii = std::all_of(barcodeText.cbegin(), barcodeText.cend(), [](QChar c) {
        return c.unicode() >= firstPrintableAscii && c.unicode() <= lastPrintableAscii;
    });
    // A QLabel holds either a pixmap or a text, and setting one removes the other.
    if (printableAscii)
        ui.serial_1D->setPixmap(createBarcode(barcodeText, ui.serial_1D->size()));
    else
        ui.serial_1D->setText(tr("Barcode needs an ASCII model"));
}

// A language switch sets the form's texts again first; this event comes after.
void CalibrationView::changeEvent(QEvent *event)
{
    // A null pixmap means the label shows a text or nothing, so the message has to be set in the
    // new language, or a barcode replaced by a form text drawn again. A barcode still in place
    // needs no translation.
    if (event->type() == QEvent::LanguageChange && ui.serial_1D->pixmap(Qt::ReturnByValue).isNull())
        showBarcode();
    QWidget::changeEvent(event);
}

// Bars are whole pixels wide: each module gets the largest whole number of
// pixels that fits the width (at least one), so no bar is lost to scaling;
// only the height is brought down to the picture's.
QPixmap CalibrationView::createBarcode(const QString &text, const QSize &fit)
{
    // The symbol belongs to this function; from here on, each path leads to ZBarcode_Delete.
    zint_symbol *symbol = ZBarcode_Create();
    if (!symbol) {
        dialogs.warning(this, tr("test"), tr("ZBarcode_Create create failed!"));
        return QPixmap();
    }
    symbol->symbology = BARCODE_CODE128;
    symbol->show_hrt = 0;
    const QByteArray bytes = text.toLocal8Bit();
    QPixmap pixmap;
    // Results below ZINT_ERROR are success or warnings, so a symbol that only caused a warning is
    // still drawn.
    if (ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size())
        < ZINT_ERROR) {
        // Encoding has set symbol->width to the number of modules. With 110 modules, a width of
        // 400 gives 3 pixels each and a scale of 1.5; a width of 100 gives 0, raised to 1, and the
        // picture becomes wider than the label. The inner qMax prevents a division by zero.
        const int pixelsPerModule = qMax(1, fit.width() / qMax(1, symbol->width));
        symbol->scale = float(pixelsPerModule) / zintPixelsPerModule;
        if (ZBarcode_Buffer(symbol, 0) < ZINT_ERROR && symbol->bitmap) {
            // The row length is passed because zint packs its rows at three bytes per pixel, while
            // QImage would otherwise expect rows aligned to 4 bytes. The image only refers to
            // zint's buffer.
            const QImage image(symbol->bitmap, symbol->bitmap_width, symbol->bitmap_height,
                               symbol->bitmap_width * 3, QImage::Format_RGB888);
            pixmap = QPixmap::fromImage(image); // a deep copy, made before the symbol goes
        }
    }
    ZBarcode_Delete(symbol);
    // The width goes in unchanged and the fast transformation does not blend pixels, so the bars
    // keep their widths and sharp edges.
    if (!pixmap.isNull() && pixmap.height() > fit.height())
        pixmap = pixmap.scaled(pixmap.width(), fit.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return pixmap;
}
