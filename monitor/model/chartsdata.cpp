/*
 * Collects the latest battery figures and turns them into a time series, then writes that series
 * out as a workbook. The slots only store what arrives; the timer's tick joins the stored values
 * into one sample, provided fresh cell voltages and sensor temperatures have both come in since
 * the last one. All series and value lists grow and are emptied together, so one index means the
 * same sample in each of them, and the workbook writer relies on that. A changed cell or sensor
 * count throws the recording away, since old samples would no longer match the columns.
 */
#include "chartsdata.h"

#include "xlsxworkbook.h"

#include <QDateTime>
#include <QTimer>

#include <cstdlib>

namespace {

constexpr int startInterval = 1000;
const char *const recordTitle = "Mervane Record File";

// Rows and columns count from 0 here, as libxlsxwriter does.
constexpr lxw_row_t titleRow = 11;
constexpr lxw_col_t fixedColumns = 11;

// Fixed column titles of the table, in column order.
constexpr const char *columnTitles[fixedColumns] = {
    QT_TRANSLATE_NOOP("ChartsData", "Time"),
    QT_TRANSLATE_NOOP("ChartsData", "Total Voltage (mV)"),
    QT_TRANSLATE_NOOP("ChartsData", "Current (mA)"),
    QT_TRANSLATE_NOOP("ChartsData", "RSOC (%)"),
    QT_TRANSLATE_NOOP("ChartsData", "R-Cap (mah)"),
    QT_TRANSLATE_NOOP("ChartsData", "Full Capacity (mah)"),
    QT_TRANSLATE_NOOP("ChartsData", "Highest Temp (℃)"),
    QT_TRANSLATE_NOOP("ChartsData", "Lowest Temp (℃)"),
    QT_TRANSLATE_NOOP("ChartsData", "MOS Temp (℃)"),
    QT_TRANSLATE_NOOP("ChartsData", "System Status (hex)"),
    QT_TRANSLATE_NOOP("ChartsData", "Balanced (hex)"),
};

// The high byte and the low byte are each shown in decimal: 0x010A becomes 1.10.
QString versionText(quint16 word)
{
    return QString::number(word >> 8) + QLatin1Char('.') + QString::number(word & 0xff);
}

}

// Sampling starts with construction, at one tick a second. The timer is created without a parent,
// so the destructor has to delete it.
ChartsData::ChartsData(QWidget *parent)
    : QWidget(parent),
      timer(new QTimer),
      clock([] { return QDateTime::currentDateTime().toMSecsSinceEpoch(); })
{
    connect(timer, &QTimer::timeout, this, &ChartsData::timerUp);
    timer->start(startInterval);
}

ChartsData::~ChartsData()
{
    delete timer;
}

// The first cell's series stands for all of them, because a tick appends to each and clearing
// empties each. Without cells no sample can be taken, hence 0.
qint64 ChartsData::sampleCount() const
{
    return cells.isEmpty() ? 0 : cells.first().size();
}

// The source must be callable: each tick calls it without a test, and an empty std::function would
// throw there.
void ChartsData::setClock(std::function<qint64()> source)
{
    clock = std::move(source);
}

// Empties the series but keeps how many there are, so recording goes on with the same cells and
// sensors. The latest figures, pending readings and extremes stay. A new per-sample list must be
// cleared here too, or its indexes drift from the others.
void ChartsData::deleteAllData()
{
    for (SampleSeries &series : cells)
        series.clear();
    for (SampleSeries &series : sensors)
        series.clear();
    current.clear();
    mosTemperatures.clear();
    balancingValues.clear();
    currentValues.clear();
    totalVoltageValues.clear();
    stateOfChargeValues.clear();
    remainingValues.clear();
    fullValues.clear();
    highTemperatureValues.clear();
    lowTemperatureValues.clear();
    statusValues.clear();
}

int ChartsData::saveDataToFile(const QString &path, const QString &other)
{
    return writeRecordWorkbook(path, other, other, other, other);
}

void ChartsData::getTotalVoltage(quint32 millivolts)
{
    totalVoltage = millivolts;
}

void ChartsData::getCapacityPercent(quint8 percent)
{
    stateOfCharge = percent;
}

void ChartsData::getCapacitySurplus(quint32 mah)
{
    remainingCapacity = mah;
}

void ChartsData::getCapacityFull(quint32 mah)
{
    fullCapacity = mah;
}

void ChartsData::getTemperatureHigh(float celsius)
{
    highTemperature = celsius;
}

void ChartsData::getTemperatureLow(float celsius)
{
    lowTemperature = celsius;
}

void ChartsData::getBatteryState(quint64 state)
{
    statusWord = state;
}

void ChartsData::getCapacityDesign(quint32 mah)
{
    designCapacity = mah;
}

void ChartsData::getVersion(quint16 hardware, quint16 software, quint8)
{
    hardwareVersion = hardware;
    softwareVersion = software;
}

void ChartsData::getSerialNumber(const QString &prefix, quint32 number)
{
    serialPrefix = prefix;
    serialNumber = number;
}

void ChartsData::setCellEqualization(quint64 mask)
{
    balancingMask = mask;
}

// A repeated count leaves the recording alone, so this may be called with every report. A new one
// clears the cells' samples as well, not just the sensors', to keep all series the same length.
void ChartsData::resetTempNumber(quint8 count)
{
    if (count == sensorTotal)
        return;
    sensorTotal = count;
    deleteAllData();
    sensors = QVector<SampleSeries>(count);
}

void ChartsData::resetCellCount(quint8 count)
{
    if (count == cellTotal)
        return;
    cellTotal = count;
    deleteAllData();
    cells = QVector<SampleSeries>(count);
}

// A list whose length differs from the cell count leaves nothing pending, so the next tick records
// no sample rather than a partly filled one.
void ChartsData::addVoltageData(const QList<quint16> &millivolts)
{
    pendingVoltages.clear();
    if (millivolts.size() == cellTotal)
        pendingVoltages = millivolts;
}

void ChartsData::addCurrentData(qint32 milliamps)
{
    // Negating in unsigned arithmetic gives the right size even for the lowest qint32, whose
    // positive counterpart does not fit a qint32: -5 gives 5, and -2147483648 gives 2147483648.
    const quint32 magnitude = milliamps < 0 ? 0u - quint32(milliamps) : quint32(milliamps);
    if (magnitude > largestCurrent)
        largestCurrent = magnitude;
    latestCurrent = milliamps;
}

// The two tests are independent on purpose: the extremes start crossed, at 100 and -100, so a
// first reading of 25 has to set both.
void ChartsData::widenTemperatures(float celsius)
{
    if (celsius < lowestTemperature)
        lowestTemperature = celsius;
    if (celsius > highestTemperature)
        highestTemperature = celsius;
}

// A list of the wrong length is dropped before it can touch the extremes; it also discards the
// readings still pending from before.
void ChartsData::addTemperatureData(const QList<float> &celsius)
{
    pendingTemperatures.clear();
    if (celsius.size() != sensorTotal)
        return;
    for (float t : celsius) {
        widenTemperatures(t);
        pendingTemperatures.append(t);
    }
}

void ChartsData::addMosTemperatureData(float celsius)
{
    widenTemperatures(celsius);
    mosTemperature = celsius;
}

void ChartsData::timerUp()
{
    const double x = double(clock());
    // The sizes are tested again because a count may have changed after the readings were stored.
    // With no cells or no sensors the lists stay empty and nothing is recorded.
    if (pendingVoltages.isEmpty() || pendingVoltages.size() != cellTotal || pendingTemperatures.isEmpty()
        || pendingTemperatures.size() != sensorTotal)
        return;
    for (int i = 0; i < cells.size(); ++i)
        cells[i].append(x, float(pendingVoltages.at(i)));
    for (int j = 0; j < sensors.size(); ++j)
        sensors[j].append(x, pendingTemperatures.at(j));
    current.append(x, float(latestCurrent));
    mosTemperatures.append(x, mosTemperature);
    // The series above takes the current as a float, which is exact only up to 16777216; this list
    // keeps the whole number for the workbook.
    currentValues.append(latestCurrent);
    totalVoltageValues.append(totalVoltage);
    stateOfChargeValues.append(stateOfCharge);
    remainingValues.append(remainingCapacity);
    fullValues.append(fullCapacity);
    highTemperatureValues.append(highTemperature);
    lowTemperatureValues.append(lowTemperature);
    statusValues.append(quint32(statusWord));
    balancingValues.append(balancingMask);
    // Readings are used once, so a tick without new ones adds no sample and a lost link leaves a
    // gap instead of repeated values. The other figures are not cleared and repeat until replaced.
    pendingVoltages.clear();
    pendingTemperatures.clear();
}

// A running timer starts its wait afresh with the new interval, so 5 puts the next tick 5000 ms
// after this call. Samples already taken stay, each with its own time.
void ChartsData::changeTakeInterval(int seconds)
{
    timer->setInterval(seconds * 1000);
}

void ChartsData::writeRecordHeader(XlsxWorkbook &book)
{
    lxw_worksheet *sheet = book.sheet();
    lxw_format *title = book.titleFormat();
    lxw_format *information = book.informationFormat();
    lxw_format *table = book.tableFormat();

    const QString labels[] = {
        tr("Serial Number"), tr("Hardware Version"), tr("Software Version"), tr("Cell Count"),
        tr("Temperature Count"), tr("Design Capacity"), tr("Charger"), tr("Discharge Device"),
        tr("Other"), tr("Staff"),
    };
    // Values pair with the labels by position, and both arrays need one entry for each of the ten
    // block rows; adding a line means changing lastBlockRow and titleRow as well.
    const QString values[] = {
        serialPrefix + QLatin1Char('-') + QString::number(serialNumber),
        versionText(hardwareVersion),
        versionText(softwareVersion),
        QString::number(cellTotal),
        QString::number(sensorTotal),
        QString::number(designCapacity) + QStringLiteral("mAh"),
        chargerText,
        dischargeText,
        otherText,
        staffText,
    };

    book.setRowHeight(0, 30);
    book.setColumnWidth(0, fixedColumns - 1, 20);
    // The workbook is written in constant memory: a row is final once a later
    // row is touched, so each row is written whole and in order, and the
    // merge is recorded while its last row is still the current one.
    constexpr lxw_row_t firstBlockRow = 1;
    constexpr lxw_row_t lastBlockRow = 10;
    constexpr lxw_col_t lastTitleColumn = 6;
    for (lxw_row_t row = firstBlockRow; row <= lastBlockRow; ++row) {
        if (row <= 3)
            book.setRowHeight(row, 24);
        for (lxw_col_t column = 0; column <= lastTitleColumn; ++column) {
            if (row == firstBlockRow && column == 0)
                book.check(worksheet_write_string(sheet, row, column, recordTitle, title));
            else
                book.check(worksheet_write_blank(sheet, row, column, title));
        }
        // Block rows 1 to 10 take entries 0 to 9.
        const int i = int(row - firstBlockRow);
        book.check(worksheet_write_string(sheet, row, 7, labels[i].toUtf8().constData(), information));
        book.check(worksheet_write_string(sheet, row, 8, values[i].toUtf8().constData(), information));
    }
    book.check(worksheet_merge_range(sheet, firstBlockRow, 0, lastBlockRow, lastTitleColumn, recordTitle, title));

    // The titles were only marked for translation in the table, under this class's context, so
    // they are looked up here, in the language current at the time of writing.
    for (lxw_col_t column = 0; column < fixedColumns; ++column)
        book.check(worksheet_write_string(sheet, titleRow, column, tr(columnTitles[column]).toUtf8().constData(),
                                          table));
}

int ChartsData::writeRecordWorkbook(const QString &path, const QString &charger, const QString &dischargeDevice,
                                    const QString &other, const QString &staff)
{
    // The texts are stored before anything is checked because the header writer reads them from
    // the members; they therefore change even when the path is empty.
    chargerText = charger;
    dischargeText = dischargeDevice;
    otherText = other;
    staffText = staff;
    if (path.isEmpty())
        return -1;

    // Twelve rows, 0 to 11, come before the first sample, so at most maxRows - 12 samples fit.
    // Testing this first means an oversized recording never opens a workbook.
    const qint64 samples = sampleCount();
    // Rows before the first sample: the title block and the column titles.
    if (samples > qint64(XlsxWorkbook::maxRows) - qint64(titleRow) - 1)
        return -2;
    XlsxWorkbook book(path, true);
    if (!book.sheet())
        return -2;
    writeRecordHeader(book);

    lxw_worksheet *sheet = book.sheet();
    lxw_format *table = book.tableFormat();
    // Cell columns follow the fixed ones and sensor columns follow the cells: with 4 cells, the
    // cells take columns 11 to 14 and the first sensor 15. The sample rows below must use the same
    // offsets.
    const int cellColumns = cells.size();
    for (int i = 0; i < cellColumns; ++i) {
        const QByteArray name = "cell " + QByteArray::number(i + 1) + " (mV)";
        book.check(worksheet_write_string(sheet, titleRow, lxw_col_t(fixedColumns + i), name.constData(), table));
    }
    for (int j = 0; j < sensors.size(); ++j) {
        const QByteArray name = "temp " + QByteArray::number(j + 1) + " (\xe2\x84\x83)";
        book.check(worksheet_write_string(sheet, titleRow, lxw_col_t(fixedColumns + cellTotal + j),
                                          name.constData(), table));
    }

    // Stops at the first failed write, as the remaining rows could not make the file complete.
    // Rows go out in rising order, which constant memory requires.
    for (qint64 k = 0; k < samples && !book.failed(); ++k) {
        const lxw_row_t row = lxw_row_t(titleRow + 1 + k);
        const int index = int(k);
        // The time axis is shared by all series, so the current's x serves for the whole row. It
        // is milliseconds since 1970, shown in local time.
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(current.x(k)));
        const QByteArray timeText = "'" + time.toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss")).toLatin1();
        const QByteArray statusText = "0x" + QByteArray::number(statusValues.at(index), 16);
        const QByteArray balancingText = "0x" + QByteArray::number(balancingValues.at(index), 16);
        book.check(worksheet_write_string(sheet, row, 0, timeText.constData(), table));
        book.check(worksheet_write_number(sheet, row, 1, totalVoltageValues.at(index), table));
        book.check(worksheet_write_number(sheet, row, 2, currentValues.at(index), table));
        book.check(worksheet_write_number(sheet, row, 3, stateOfChargeValues.at(index), table));
        book.check(worksheet_write_number(sheet, row, 4, remainingValues.at(index), table));
        book.check(worksheet_write_number(sheet, row, 5, fullValues.at(index), table));
        book.check(worksheet_write_number(sheet, row, 6, double(highTemperatureValues.at(index)), table));
        book.check(worksheet_write_number(sheet, row, 7, double(lowTemperatureValues.at(index)), table));
        book.check(worksheet_write_number(sheet, row, 8, mosTemperatures.y(k), table));
        book.check(worksheet_write_string(sheet, row, 9, statusText.constData(), table));
        book.check(worksheet_write_string(sheet, row, 10, balancingText.constData(), table));
        for (int i = 0; i < cellColumns; ++i)
            book.check(worksheet_write_number(sheet, row, lxw_col_t(fixedColumns + i), cells.at(i).y(k), table));
        for (int j = 0; j < sensors.size(); ++j)
            book.check(worksheet_write_number(sheet, row, lxw_col_t(fixedColumns + cellTotal + j),
                                              sensors.at(j).y(k), table));
        // Done once, with the first sample. The last column counts from 0: 4 cells and 2 sensors
        // end at 11 + 4 + 2 - 1 = 16.
        if (k == 0 && cellColumns + sensors.size() > 0)
            book.setColumnWidth(fixedColumns, lxw_col_t(fixedColumns + cellTotal + sensors.size() - 1), 15);
    }
    return book.finish() ? 0 : -2;
}
