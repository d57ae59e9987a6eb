#include "cellvoltageview.h"

#include <QLabel>
#include <QProgressBar>

namespace {

constexpr int barMinimumMillivolts = 2000;
constexpr int barMaximumMillivolts = 4500;
constexpr int columnWidth = 37;
constexpr int balancingBits = 64;

const char normalBarStyle[] =
    "QProgressBar::chunk{background-color:rgb(2,138,245);border-radius: 2px;}";
const char balancingBarStyle[] =
    "QProgressBar::chunk{background-color:rgb(230,20,20);border-radius: 2px;}";

}

CellVoltageView::CellVoltageView(const Ui_MainWindow &form, QObject *parent)
    : QObject(parent), ui(form), throttle(form.scroll_area_widget_contents, [this] { showCellVoltage(); })
{
}

void CellVoltageView::setCellNum(quint8 count)
{
    if (count == cellCount)
        return;

    // Deleting a widget also takes it out of the grid.
    qDeleteAll(valueLabels);
    qDeleteAll(indexLabels);
    qDeleteAll(bars);
    valueLabels.clear();
    indexLabels.clear();
    bars.clear();
    shownMask = 0; // the new bars show no balancing

    cellCount = count;
    ui.cell_voltage->setContentsMargins(1, 1, 1, 1);
    ui.scroll_area_widget_contents->setMinimumWidth(count * columnWidth);

    for (int i = 0; i < count; ++i) {
        auto *value = new QLabel(QStringLiteral("0"));
        value->setMinimumWidth(35);
        value->setMaximumWidth(35);
        value->setAlignment(Qt::AlignCenter);

        auto *bar = new QProgressBar;
        bar->setTextVisible(false);
        bar->setMinimumSize(30, 240);
        bar->setMaximumSize(30, 240);
        bar->setRange(barMinimumMillivolts, barMaximumMillivolts);
        bar->setOrientation(Qt::Vertical);
        bar->setStyleSheet(QLatin1String(normalBarStyle));

        auto *index = new QLabel(QString::number(i + 1));
        index->setAlignment(Qt::AlignCenter);

        ui.cell_voltage->addWidget(value, 0, i, Qt::AlignHCenter);
        ui.cell_voltage->addWidget(bar, 1, i, Qt::AlignHCenter);
        ui.cell_voltage->addWidget(index, 2, i, Qt::AlignHCenter);
        valueLabels.append(value);
        bars.append(bar);
        indexLabels.append(index);
    }
}

void CellVoltageView::setCellVoltage(const QList<quint16> &millivolts)
{
    if (millivolts.isEmpty() || millivolts.size() != cellCount)
        return;
    latestMillivolts = millivolts;
    throttle.request();
}

void CellVoltageView::showCellVoltage()
{
    const QList<quint16> &millivolts = latestMillivolts;
    // The cell count may have changed since these voltages came.
    if (millivolts.isEmpty() || millivolts.size() != cellCount)
        return;

    // The extremes start from the first cell, so every index shown is one of
    // this list's cells, whatever range the voltages lie in.
    int highest = 0;
    int lowest = 0;
    for (int i = 0; i < millivolts.size(); ++i) {
        const quint16 value = millivolts.at(i);
        // A bar ignores values outside its range, so it stops at the ends.
        bars.at(i)->setValue(qBound(barMinimumMillivolts, int(value), barMaximumMillivolts));
        if (value < millivolts.at(lowest))
            lowest = i;
        if (value > millivolts.at(highest))
            highest = i;
        valueLabels.at(i)->setText(QString::number(value));
    }

    const quint16 highestValue = millivolts.at(highest);
    const quint16 lowestValue = millivolts.at(lowest);
    const QString highestPart = tr("最高串:") + QString::number(highest + 1) + QLatin1Char(' ')
        + tr("电压:") + QString::number(highestValue) + tr("mV");
    const QString lowestPart = tr("最低串:") + QString::number(lowest + 1) + QLatin1Char(' ')
        + tr("电压:") + QString::number(lowestValue) + tr("mV");
    const QString toolTip = QStringLiteral("<html><head/><body><p>") + highestPart
        + QStringLiteral("<br>") + lowestPart + QStringLiteral("</p></body></html>");
    ui.max_voltage_diff_text->setToolTip(toolTip);
    ui.max_voltage_diff->setToolTip(toolTip);
    ui.max_voltage_diff_uint->setToolTip(toolTip);
    ui.max_voltage_diff->setText(QString::number(highestValue - lowestValue));
}

void CellVoltageView::setCellEqualization(quint64 mask)
{
    // The board repeats its balancing bits every poll cycle.
    if (mask == shownMask)
        return;
    shownMask = mask;
    for (int i = 0; i < bars.size(); ++i) {
        const bool balancing = i < balancingBits && (mask >> i) & 1U;
        const QString style = QLatin1String(balancing ? balancingBarStyle : normalBarStyle);
        // Setting a style sheet repolishes the bar; skip it when nothing changes.
        if (bars.at(i)->styleSheet() != style)
            bars.at(i)->setStyleSheet(style);
    }
}
