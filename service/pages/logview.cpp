#include "logview.h"

#include "logworkbook.h"
#include "pagedialogs.h"

#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStandardItemModel>

namespace {

constexpr int temperatureOffset = 2731; // event-log temperatures are in 0.1 K from this
constexpr int testCode = 29;            // shown from level 2 on
constexpr quint8 keepLevel = 0;
constexpr int progressRect[4] = {920, 45, 81, 20};
constexpr int refreshIntervalMs = 100; // a read delivers records faster than anyone reads them

const QString rowTimeFormat = QStringLiteral("yyyy-MM-dd  HH");
const QString recordingTimeFormat = QStringLiteral("yyyy-MM-dd  HH:mm:ss");
const QString nullText = QStringLiteral("NULL");
const QString countFormat = QStringLiteral("%v"); // the read bar shows the records received
constexpr quint16 maxRecordValue = 0xFFFF; // a record's value is 16 bits on the wire
constexpr quint8 maxLocation = 0xFF;

// Width of a text: its advance and its ink, whichever ends further right.
int textWidth(const QFontMetrics &metrics, const QString &text)
{
    return qMax(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

enum class ValueKind { Number, Null, Temperature, MosDamage, Protection };

struct EventRow
{
    int code;
    const char *text;
    ValueKind kind;
    int scale;        // Number: the value is multiplied by it
    const char *unit; // Number: appended untranslated
};

constexpr EventRow eventRows[] = {
    {17, QT_TRANSLATE_NOOP("LogView", "Over voltage"), ValueKind::Number, 1, "mV"},
    {18, QT_TRANSLATE_NOOP("LogView", "Under voltage"), ValueKind::Number, 1, " mV"},
    {19, QT_TRANSLATE_NOOP("LogView", "Charge over current"), ValueKind::Number, 10, " mA"},
    {20, QT_TRANSLATE_NOOP("LogView", "Discharge over current"), ValueKind::Number, 10, " mA"},
    {21, QT_TRANSLATE_NOOP("LogView", "Discharge overload"), ValueKind::Null, 0, ""},
    {22, QT_TRANSLATE_NOOP("LogView", "Charge short circuit"), ValueKind::Null, 0, ""},
    {23, QT_TRANSLATE_NOOP("LogView", "Discharge short circuit"), ValueKind::Null, 0, ""},
    {24, QT_TRANSLATE_NOOP("LogView", "Charge high temperature"), ValueKind::Temperature, 0, ""},
    {25, QT_TRANSLATE_NOOP("LogView", "Discharge high temperature"), ValueKind::Temperature, 0, ""},
    {26, QT_TRANSLATE_NOOP("LogView", "Effective charging"), ValueKind::Number, 10, " mAH"},
    {27, QT_TRANSLATE_NOOP("LogView", "Effective discharging"), ValueKind::Number, 10, " mAH"},
    {28, QT_TRANSLATE_NOOP("LogView", "SPI error"), ValueKind::Null, 0, ""},
    {testCode, QT_TRANSLATE_NOOP("LogView", "Test code"), ValueKind::Number, 1, ""},
    {30, QT_TRANSLATE_NOOP("LogView", "Charge low temperature"), ValueKind::Temperature, 0, ""},
    {31, QT_TRANSLATE_NOOP("LogView", "Discharge low temperature"), ValueKind::Temperature, 0, ""},
    {32, QT_TRANSLATE_NOOP("LogView", "MOS high temperature"), ValueKind::Temperature, 0, ""},
    {33, QT_TRANSLATE_NOOP("LogView", "Total over voltage"), ValueKind::Number, 10, " mV"},
    {34, QT_TRANSLATE_NOOP("LogView", "Total over voltage"), ValueKind::Number, 10, " mV"},
    {35, QT_TRANSLATE_NOOP("LogView", "Insulation impedance low"), ValueKind::Number, 1, "kΩ"},
    {36, QT_TRANSLATE_NOOP("LogView", "MOS damage"), ValueKind::MosDamage, 0, ""},
    {37, QT_TRANSLATE_NOOP("LogView", "Permanent protection"), ValueKind::Protection, 0, ""},
    {38, QT_TRANSLATE_NOOP("LogView", "Pack line open circuit"), ValueKind::Null, 0, ""},
    {39, QT_TRANSLATE_NOOP("LogView", "Temperature line open circuit"), ValueKind::Null, 0, ""},
};
const char *const unknownEvent = QT_TRANSLATE_NOOP("LogView", "Unknown");

// Value texts of code 36 by value; any other value shows nothing.
constexpr const char *mosDamageTexts[] = {
    QT_TRANSLATE_NOOP("LogView", "charge mos damage"),
    QT_TRANSLATE_NOOP("LogView", "discharge mos damage"),
    QT_TRANSLATE_NOOP("LogView", "percharge mos damage"),
    QT_TRANSLATE_NOOP("LogView", "predischarge mos damage"),
};

// Value texts of code 37 for values 1 to 7; any other value shows the number.
constexpr const char *protectionTexts[] = {
    QT_TRANSLATE_NOOP("LogView", "Over voltage"),
    QT_TRANSLATE_NOOP("LogView", "Over temperature"),
    QT_TRANSLATE_NOOP("LogView", "MOS failure"),
    QT_TRANSLATE_NOOP("LogView", "Over current"),
    QT_TRANSLATE_NOOP("LogView", "AFE failure"),
    QT_TRANSLATE_NOOP("LogView", "Voltage acquisition failure"),
    QT_TRANSLATE_NOOP("LogView", "Temperature acquisition failure"),
};

const EventRow *findEvent(int code)
{
    for (const EventRow &row : eventRows)
        if (row.code == code)
            return &row;
    return nullptr;
}

enum class Led { Read, Erase, Reset };
enum class Colour { Gray, Green, Red, Yellow };

struct StateRow
{
    CommThread::LogStateInfo code;
    Led led;
    Colour colour;
    bool endsRead;
    bool withEveryRecord; // shown with the next refresh of the rows
};

// Read codes count only while a read runs; a give-up keeps the read running
// until the user stops it.
constexpr StateRow stateRows[] = {
    {CommThread::ReadLogDone, Led::Read, Colour::Green, true, false},
    {CommThread::ReadLogBusy, Led::Read, Colour::Yellow, false, true},
    {CommThread::ReadLogFailed, Led::Read, Colour::Red, false, false},
    {CommThread::ClearLogOk, Led::Erase, Colour::Green, false, false},
    {CommThread::ClearLogSent, Led::Erase, Colour::Yellow, false, false},
    {CommThread::ClearLogFailed, Led::Erase, Colour::Red, false, false},
    {CommThread::FactoryResetOk, Led::Reset, Colour::Green, false, false},
    {CommThread::FactoryResetSent, Led::Reset, Colour::Yellow, false, false},
    {CommThread::FactoryResetFailed, Led::Reset, Colour::Red, false, false},
};

QString versionNumbers(quint16 version)
{
    return QString::number(version >> 8) + QLatin1Char('.') + QString::number(version & 0xFF);
}

} // namespace

LogView::LogView(const Ui_MainWindow &form, PageDialogs &dialogs, QWidget *parent)
    : QWidget(parent), ui(form), dialogs(dialogs), model(new QStandardItemModel), defaultPath(QStringLiteral("./"))
{
    grayLed.load(QStringLiteral(":/Voltaro/Resources/gray_round.png"));
    greenLed.load(QStringLiteral(":/Voltaro/Resources/green_round.png"));
    redLed.load(QStringLiteral(":/Voltaro/Resources/red_round.png"));
    yellowLed.load(QStringLiteral(":/Voltaro/Resources/yellow_round.png"));
    // The LED images are larger than their labels.
    for (QLabel *led : {ui.log_read_led, ui.log_erasure_led, ui.factery_reset_led})
        led->setScaledContents(true);

    progress = new QProgressBar(ui.log);
    progress->setGeometry(progressRect[0], progressRect[1], progressRect[2], progressRect[3]);
    progress->setObjectName(QStringLiteral("log_read_progress"));
    progress->setRange(0, int(lastRecord));
    progress->setValue(0);
    progress->setFormat(countFormat);
    refreshThrottle = new ViewThrottle(ui.log, [this] { showPending(); }, refreshIntervalMs, this);

    connect(ui.read_log_button, &QPushButton::clicked, this, &LogView::onReadLogButtonClicked);
    connect(ui.clear_log_view, &QPushButton::clicked, this, &LogView::clearAll);
    connect(ui.save_log, &QPushButton::clicked, this, &LogView::onSaveLogButtonClicked);
    connect(ui.erasure_log, &QPushButton::clicked, this, &LogView::onClearLogButtonClicked);
    connect(ui.factory_reset_button, &QPushButton::clicked, this, &LogView::onFactoryResetButtonClicked);

    // The view takes widths only for the columns of its model.
    ui.log_table_view->setModel(model);
    measureColumns();
}

LogView::~LogView()
{
    delete model;
}

QStringList LogView::headerTexts() const
{
    return {tr("Date(Year-Month-Day Hour)"), tr("Event"), tr("Value"), tr("Event location")};
}

// Each column is as wide as the widest text it can hold in the language
// installed: its header, every event text, every value text; the last
// column takes the rest of the view. Measured once per language, not per row.
// Sets the widths.
void LogView::measureColumns()
{
    QStringList widest[LogWorkbook::tableColumns];
    widest[0] << QDateTime(QDate(2000, 12, 28), QTime(20, 0)).toString(rowTimeFormat);
    for (const EventRow &event : eventRows) {
        widest[1] << tr(event.text);
        if (event.kind == ValueKind::Number)
            widest[2] << QString::number(qint64(maxRecordValue) * event.scale) + QString::fromUtf8(event.unit);
    }
    widest[1] << tr(unknownEvent);
    widest[2] << temperatureText(0) << temperatureText(maxRecordValue) << nullText
              << QString::number(maxRecordValue);
    for (const char *text : mosDamageTexts)
        widest[2] << tr(text);
    for (const char *text : protectionTexts)
        widest[2] << tr(text);
    widest[3] << QString::number(maxLocation);

    // The header as the view measures its sections, with the titles of this language.
    applyTableLayout();
    QHeaderView *header = ui.log_table_view->horizontalHeader();
    const int cellMargins =
        2 * (ui.log_table_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ui.log_table_view) + 1);
    for (int column = 0; column < LogWorkbook::tableColumns; ++column) {
        int width = header->sectionSizeHint(column);
        for (const QString &text : qAsConst(widest[column]))
            width = qMax(width, textWidth(ui.log_table_view->fontMetrics(), text) + cellMargins);
        columnWidths[column] = width;
    }

    // The room the columns have once rows fill the view: the vertical scroll
    // bar and the row numbers of the longest log taken off. Where the widest
    // texts do not fit it, the rare long texts of the value column give way
    // first, then those of the event column; no title is cut.
    QTableView *view = ui.log_table_view;
    QStyleOptionHeader rowNumber;
    rowNumber.initFrom(view->verticalHeader());
    rowNumber.text = QString::number(lastRecord);
    rowNumber.fontMetrics = view->verticalHeader()->fontMetrics();
    const int rowNumbers = view->style()->sizeFromContents(QStyle::CT_HeaderSection, &rowNumber, QSize(),
                                                           view->verticalHeader()).width();
    const int room = view->width() - 2 * view->frameWidth() - rowNumbers
        - view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view->verticalScrollBar());
    int excess = -room;
    for (int width : columnWidths)
        excess += width;
    for (int column : {2, 1}) {
        const int give = qMin(excess, columnWidths[column] - header->sectionSizeHint(column));
        if (give > 0) {
            columnWidths[column] -= give;
            excess -= give;
        }
    }
    applyTableLayout();
}

void LogView::applyTableLayout()
{
    const QStringList headers = headerTexts();
    if (model->columnCount() != LogWorkbook::tableColumns)
        model->setColumnCount(LogWorkbook::tableColumns);
    // Only what differs is set, so that a row added to a long table costs no header work.
    for (int column = 0; column < LogWorkbook::tableColumns; ++column)
        if (model->headerData(column, Qt::Horizontal).toString() != headers.at(column))
            model->setHeaderData(column, Qt::Horizontal, headers.at(column));
    ui.log_table_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView *header = ui.log_table_view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(true);
    for (int column = 0; column < LogWorkbook::tableColumns - 1; ++column)
        if (header->sectionSize(column) != columnWidths[column])
            ui.log_table_view->setColumnWidth(column, columnWidths[column]);
}

void LogView::showPending()
{
    if (!pending.isEmpty()) {
        applyTableLayout();
        for (const LogRowData &row : qAsConst(pending))
            model->appendRow({new QStandardItem(QDateTime::fromSecsSinceEpoch(row.time).toString(rowTimeFormat)),
                              new QStandardItem(eventText(row)), new QStandardItem(valueText(row)),
                              new QStandardItem(QString::number(row.location))});
        records += pending;
        pending.clear();
    }
    progress->setValue(qMin(receivedInRead, progress->maximum()));
    if (readLedDue) {
        setReadLed(readLedDue);
        readLedDue = nullptr;
    }
}

// A pixmap set again repaints the label even when it shows the same image.
void LogView::setReadLed(const QImage *image)
{
    if (image == readLedShown)
        return;
    readLedShown = image;
    ui.log_read_led->setPixmap(QPixmap::fromImage(*image));
}

QString LogView::eventText(const LogRowData &row) const
{
    const EventRow *event = findEvent(row.eventCode);
    return tr(event ? event->text : unknownEvent);
}

QString LogView::temperatureText(qint64 value) const
{
    const float celsius = float(value - temperatureOffset) * 0.1f;
    return QString::number(double(celsius), 'g', 6) + tr(" ℃");
}

QString LogView::valueText(const LogRowData &row) const
{
    const EventRow *event = findEvent(row.eventCode);
    const qint64 v = qint64(row.value);
    if (!event)
        return nullText;
    switch (event->kind) {
    case ValueKind::Number:
        return QString::number(v * event->scale) + QString::fromUtf8(event->unit);
    case ValueKind::Null:
        return nullText;
    case ValueKind::Temperature:
        return temperatureText(v);
    case ValueKind::MosDamage:
        return row.value < std::size(mosDamageTexts) ? tr(mosDamageTexts[row.value]) : QString();
    case ValueKind::Protection:
        return row.value >= 1 && row.value <= std::size(protectionTexts) ? tr(protectionTexts[row.value - 1])
                                                                         : QString::number(v);
    }
    return nullText;
}

void LogView::getDefaultPath(const QString &directory)
{
    if (directory != defaultPath)
        defaultPath = directory;
}

void LogView::getOperationLevel(quint8 level)
{
    operationLevel = level;
    if (level == keepLevel)
        return;
    ui.erasure_log->setVisible(level >= 2);
    ui.log_erasure_led->setVisible(level >= 2);
    ui.factory_reset_button->setVisible(level >= 3);
    ui.factery_reset_led->setVisible(level >= 3);
}

void LogView::languageChanged(BMS_Linguist::Language)
{
    renderTexts();
}

// The window puts the form's captions back after its texts are set again;
// this event comes after that, so the read button names the next action in
// the installed language. Items whose text is unchanged cost no update.
void LogView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        renderTexts();
    QWidget::changeEvent(event);
}

// The rows stay: only their texts follow the language.
void LogView::renderTexts()
{
    measureColumns();
    for (int r = 0; r < records.size(); ++r) {
        model->item(r, 1)->setText(eventText(records.at(r)));
        model->item(r, 2)->setText(valueText(records.at(r)));
    }
    ui.read_log_button->setText(reading ? tr("Stop read") : tr("Read all"));
}

void LogView::getConfigResetInfo(CommThread::ConfigResetInfo)
{
}

void LogView::getCurrent(qint32)
{
}

void LogView::getVersion(quint16 hardware, quint16 software, quint8)
{
    // Every version reply brings the same numbers again.
    if (versionShown && hardware == hardwareVersion && software == softwareVersion)
        return;
    versionShown = true;
    ui.hardware_version_view->setText(QStringLiteral("KQB") + versionNumbers(hardware));
    ui.software_version_view->setText(QStringLiteral("V") + versionNumbers(software));
    hardwareVersion = hardware;
    softwareVersion = software;
}

void LogView::getSerialNumber(const QString &prefix, quint32 number)
{
    if (prefix == serialPrefix && number == serialNumber)
        return;
    readLedDue = nullptr;
    setReadLed(&grayLed);
    for (QLabel *led : {ui.log_erasure_led, ui.factery_reset_led})
        led->setPixmap(QPixmap::fromImage(grayLed));
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+$"));
    if (letters.match(prefix).hasMatch()) {
        serialPrefix = prefix;
        serialNumber = number;
        ui.serial_number_view->setText(prefix + QStringLiteral(" - ") + QString::number(number));
    } else {
        ui.serial_number_view->setText(QStringLiteral("---") + QStringLiteral(" - ") + QStringLiteral("----------"));
    }
}

void LogView::getMaxUnChargedTime(quint16 hours)
{
    ui.log_max_no_charge_time->setText(QString::number(hours));
    ui.max_no_charge_time->setText(QString::number(hours));
}

void LogView::getCyclesCount(quint16 cycles)
{
    ui.log_cycles->setText(QString::number(cycles));
    ui.cycles->setText(QString::number(cycles));
}

void LogView::clearAll()
{
    pending.clear();
    model->clear();
    records.clear();
    applyTableLayout();
    ui.log_table_view->setModel(model);
}

void LogView::getBMSConnectState(bool state)
{
    if (state == connected)
        return;
    connected = state;
    ui.read_log_button->setEnabled(state);
    ui.erasure_log->setEnabled(state);
    ui.factory_reset_button->setEnabled(state);
}

void LogView::onReadLogButtonClicked()
{
    if (reading) {
        // Cleared first: the engine answers a stop with "done" at once, which
        // must not count as the end of the read.
        reading = false;
        emit getLogStop();
        showPending();
        setReadLed(&grayLed);
        ui.read_log_button->setText(tr("Read all"));
        return;
    }
    clearAll();
    readLedDue = nullptr;
    setReadLed(&grayLed);
    receivedInRead = 0;
    progress->setRange(0, int(lastRecord));
    progress->setValue(0);
    progress->setFormat(countFormat);
    reading = true;
    emit getLogData(firstRecord, lastRecord);
    ui.read_log_button->setText(tr("Stop read"));
}

void LogView::onClearLogButtonClicked()
{
    ui.log_erasure_led->setPixmap(QPixmap::fromImage(grayLed));
    emit clearLog();
}

void LogView::onFactoryResetButtonClicked()
{
    ui.factery_reset_led->setPixmap(QPixmap::fromImage(grayLed));
    emit setFactoryReset();
}

void LogView::onSaveLogButtonClicked()
{
    const QString path = dialogs.saveFileName(this, tr("Save"), defaultPath, tr("Log file(*.xlsx)"));
    if (path.isEmpty()) {
        dialogs.warning(this, tr("Warning"), tr("File path is empty"));
        return;
    }
    emit setDefaultPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
    showPending();

    LogWorkbook::Header header;
    header.serialNumber = serialPrefix + QLatin1Char('-') + QString::number(serialNumber);
    header.hardwareVersion = versionNumbers(hardwareVersion);
    header.softwareVersion = versionNumbers(softwareVersion);
    header.recordingTime = QDateTime::currentDateTime().toString(recordingTimeFormat);
    header.labels = {tr("Serial Number"), tr("Hardware Version"), tr("Software Version"), tr("Recording Time")};
    header.columns = {tr("Time"), tr("Event"), tr("Value"), tr("Event location")};
    const QStandardItemModel *table = model;
    const bool written = LogWorkbook::write(path, header, table->rowCount(), [table](int row, int column) {
        return table->item(row, column)->text();
    });
    if (!written)
        dialogs.warning(this, tr("Warning"), tr("Save log file error"));
}

void LogView::addLogRow(const LogRowData &row)
{
    ++receivedInRead;
    if (row.eventCode != testCode || operationLevel != 1)
        pending.append(row);
    refreshThrottle->request();
}

void LogView::getLogStateInfo(CommThread::LogStateInfo info)
{
    for (const StateRow &row : stateRows) {
        if (row.code != info)
            continue;
        const QImage *const images[] = {&grayLed, &greenLed, &redLed, &yellowLed};
        const QImage *image = images[int(row.colour)];
        if (row.led == Led::Read) {
            if (!reading)
                return;
            if (row.withEveryRecord) {
                readLedDue = image;
                refreshThrottle->request();
                return;
            }
            // The end of a read shows the last rows at once.
            showPending();
            setReadLed(image);
        } else {
            QLabel *const leds[] = {ui.log_read_led, ui.log_erasure_led, ui.factery_reset_led};
            leds[int(row.led)]->setPixmap(QPixmap::fromImage(*image));
        }
        if (row.endsRead) {
            reading = false;
            ui.read_log_button->setText(tr("Read all"));
            // A finished read shows a full bar with its count, also when
            // the log was empty (a range of 0 to 0 would draw a busy bar).
            progress->setRange(0, qMax(receivedInRead, 1));
            progress->setValue(progress->maximum());
            progress->setFormat(QString::number(receivedInRead));
        }
        return;
    }
}
