/*
 * Draws one voltage line per cell in a chart view that is itself the widget on the page. A call of
 * setCellCount with a count other than 0 has to come first, as it builds the chart. When the timer
 * fires on a visible page, timerOut sets the axes to the zoomed and shifted window, draws the
 * copies taken earlier and lets takeLatest fetch new ones while follow is set. Zoom buttons, wheel
 * and mouse press clear follow; the reset button sets it again. Check boxes and scroll bars change
 * the visible lines or the offsets and redraw at once.
 */
#include "volchartsview.h"

#include "chartpagesetup.h"
#include "chartsdata.h"

#include <QCheckBox>
#include <QDateTime>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>

using namespace QtCharts;

namespace {

// One millisecond over a second, as takeIntervalChange works it out for 1 s.
constexpr int startInterval = 1001;
constexpr int draggedInterval = 1000;
constexpr int voltageTab = 4;
// How far the value bar can shift the window up or down, in millivolts.
constexpr int halfVoltageRange = 2250;

}

VolChartsView::VolChartsView(const Ui_MainWindow &form, ChartsData *samples, QWidget *parent)
    : QChartView(parent),
      ui(form),
      allLinesBox(form.line_check_box_all),
      store(samples),
      useOpenGL(chartOpenGlAvailable()),
      timer(new QTimer)
{
    ui.vol_charts_layout->addWidget(this);
    // A page off screen is not drawn; it is drawn when it is shown again.
    connect(timer, &QTimer::timeout, this, [this] {
        if (isVisible()) {
            timerOut();
        } else {
            // Off screen the copies are renewed while following, but no line is touched, so the
            // page needs the redraw that showEvent queues.
            sampleCount = store->sampleCount();
            if (sampleCount > 1 && chartPtr)
                takeLatest();
            redrawWhenShown = true;
        }
    });
    timer->start(startInterval);

    connect(ui.voltage_charts_reset, &QPushButton::clicked, this, &VolChartsView::onVoltageChartsResetClicked);
    connect(ui.voltage_charts_shrink, &QPushButton::clicked, this, &VolChartsView::onVoltageChartsShrinkClicked);
    connect(ui.voltage_charts_enlarge, &QPushButton::clicked, this, &VolChartsView::onVoltageChartsEnlargeClicked);
    connect(ui.voltage_charts_v_bar, &QScrollBar::valueChanged, this, &VolChartsView::onVoltageChartsVBarChanged);
    connect(ui.voltage_charts_h_bar, &QScrollBar::valueChanged, this, &VolChartsView::onVoltageChartsHBarChanged);
    connect(ui.voltage_charts_clear, &QPushButton::clicked, this, &VolChartsView::onVoltageChartsClearClicked);
    connect(allLinesBox, &QCheckBox::stateChanged, this, &VolChartsView::onVoltageChartsLineSelectAllChanged);
    connect(ui.take_interval, QOverload<int>::of(&QSpinBox::valueChanged), this, &VolChartsView::takeIntervalChange);
}

// The timer has no parent and is deleted here; the chart belongs to this view since setChart.
VolChartsView::~VolChartsView()
{
    delete timer;
    qDeleteAll(checkBoxes);
}

void VolChartsView::getOperationLevel(quint8 level)
{
    // Levels other than 1 to 4 leave the tab as it was.
    if (level == 1)
        ui.set_and_version->setTabEnabled(voltageTab, false);
    else if (level >= 2 && level <= 4)
        ui.set_and_version->setTabEnabled(voltageTab, true);
}

void VolChartsView::onVoltageChartsLineSelectAllChanged(int)
{
    const bool checked = allLinesBox->isChecked();
    // No redraw is needed here: each box that changes runs onVoltageChartsLineSelectChanged, which
    // redraws. A box already in the wanted state sends no signal.
    for (QCheckBox *box : qAsConst(checkBoxes))
        box->setChecked(checked);
}

void VolChartsView::onVoltageChartsLineSelectChanged(int)
{
    for (int i = 0; i < checkBoxes.size(); ++i)
        visible[i] = checkBoxes.at(i)->isChecked();
    // Hiding or showing a line moves no axis, so only this makes timerOut draw a frozen page
    // again.
    linesCurrent = false;
    timerOut();
}

void VolChartsView::onVoltageChartsClearClicked()
{
    // The last lines stay on screen, since timerOut returns early until two samples are back.
    store->deleteAllData();
}

void VolChartsView::onVoltageChartsVBarChanged(int value)
{
    timeOffset = qint64(value) * 1000;
    timerOut();
}

void VolChartsView::onVoltageChartsHBarChanged(int value)
{
    // In millivolts with the sign turned: a bar value of 300 lowers the window by 300 mV.
    valueOffset = -qint64(value);
    timerOut();
}

void VolChartsView::onVoltageChartsShrinkClicked()
{
    // The level moves in steps of one and stays at 1 or above, as timerOut divides by it.
    if (zoomLevel != 1)
        --zoomLevel;
    freezeAtZoom();
}

void VolChartsView::onVoltageChartsEnlargeClicked()
{
    if (zoomLevel < maxZoom)
        ++zoomLevel;
    freezeAtZoom();
}

// Runs even when the level was at its limit and did not change, so each zoom click stops
// following. The time bar reaches half the copied span each way: 90 s gives -45 to 45.
void VolChartsView::freezeAtZoom()
{
    ui.voltage_charts_v_bar->setEnabled(true);
    ui.voltage_charts_h_bar->setEnabled(true);
    const qint64 seconds = (windowEnd - windowStart) / 1000;
    ui.voltage_charts_v_bar->setRange(int(-seconds / 2), int(seconds / 2));
    ui.voltage_charts_h_bar->setRange(-halfVoltageRange, halfVoltageRange);
    follow = false;
    timerOut();
}

void VolChartsView::onVoltageChartsResetClicked()
{
    ui.voltage_charts_v_bar->setEnabled(false);
    ui.voltage_charts_h_bar->setEnabled(false);
    // Moving a bar back to 0 runs its slot, which clears the matching offset.
    ui.voltage_charts_v_bar->setValue(0);
    ui.voltage_charts_h_bar->setValue(0);
    zoomLevel = 1;
    if (chartPtr)
        chartPtr->zoomReset();
    // Has to be set before timerOut, or takeLatest would copy nothing.
    follow = true;
    timerOut();
}

void VolChartsView::buildCellLineColors(int count)
{
    lineColors = cellWheel.colors(count);
}

void VolChartsView::rebuildCellLineSelectors(int count)
{
    // Uses lineColors, which must already be built for this count.
    checkBoxes = rebuildLineCheckBoxes(checkBoxes, lineColors, count, ui.scroll_area_widget_contents_vol_chart, ui.vol_chart_color_layout);
    visible = QList<bool>();
    for (QCheckBox *box : checkBoxes) {
        visible.append(true);
        connect(box, &QCheckBox::stateChanged, this, &VolChartsView::onVoltageChartsLineSelectChanged);
    }
}

void VolChartsView::setCellCount(quint8 count)
{
    if (count == cellCount)
        return;
    cellCount = count;
    // Older copies may belong to another number of cells, so the new lines stay empty until
    // takeLatest has copied again.
    rebuilt = true;
    linesCurrent = false;
    buildCellLineColors(count);
    rebuildCellLineSelectors(count);

    // The view still shows the old chart, so it lives on until setChart has put the new one in its
    // place; setChart releases the old chart without deleting it.
    QChart *previous = chartPtr;
    cellLines.clear();
    chartPtr = new QChart;
    chartPtr->legend()->hide();
    timeAxisPtr = new QDateTimeAxis;
    timeAxisPtr->setTickCount(10);
    timeAxisPtr->setFormat(QStringLiteral("HH:mm:ss"));
    voltageAxisPtr = new QValueAxis;
    voltageAxisPtr->setMax(voltageMaximum);
    voltageAxisPtr->setMin(voltageMinimum);
    voltageAxisPtr->setTickCount(8);
    // Signed: the window may reach below 0 mV.
    voltageAxisPtr->setLabelFormat(QStringLiteral("%d"));
    voltageAxisPtr->setMinorTickCount(4);
    chartPtr->addAxis(timeAxisPtr, Qt::AlignBottom);
    chartPtr->addAxis(voltageAxisPtr, Qt::AlignLeft);
    for (int i = 0; i < count; ++i) {
        auto *line = new QLineSeries;
        // A series has to be in the chart before an axis can be attached to it.
        chartPtr->addSeries(line);
        line->setPen(QPen(QBrush(lineColors.at(i).color()), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        line->attachAxis(timeAxisPtr);
        line->attachAxis(voltageAxisPtr);
        line->setUseOpenGL(useOpenGL);
        cellLines.append(line);
    }
    setChart(chartPtr);
    setRenderHint(QPainter::Antialiasing);
    delete previous;
}

void VolChartsView::timerOut()
{
    sampleCount = store->sampleCount();
    if (sampleCount <= 1 || !chartPtr)
        return;

    // Level n shows one nth of the span: 60000 ms at level 3 gives a half of 10000 and a window 20
    // s wide. The voltage range is divided in the same way, starting from voltageMinimum and
    // voltageMaximum and not from the readings.
    const qint64 span = windowEnd - windowStart;
    const qint64 half = span / (2 * qint64(zoomLevel));
    const qint64 centre = windowStart + span / 2 + timeOffset;
    const qint64 range = voltageMaximum - voltageMinimum;
    const qint64 halfRange = range / (2 * qint64(zoomLevel));
    const qint64 middle = voltageMinimum + range / 2 + valueOffset;
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(centre - half);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(centre + half);
    const double bottom = double(middle - halfRange);
    const double top = double(middle + halfRange);
    const bool moved = timeAxisPtr->min() != from || timeAxisPtr->max() != to || voltageAxisPtr->min() != bottom
                       || voltageAxisPtr->max() != top;
    // Emptied first, a line is not laid out again for the axes' move on top
    // of being laid out for its new points.
    if (moved && !rebuilt) {
        for (QLineSeries *line : qAsConst(cellLines))
            line->clear();
    }
    timeAxisPtr->setRange(from, to);
    voltageAxisPtr->setRange(bottom, top);

    const QRectF plot = chartPtr->plotArea();
    // Skipped when data, axes and plot area are all unchanged. The plot area matters because
    // points are thinned to its pixels.
    if (!rebuilt && !(linesCurrent && !moved && plot == drawnPlot)) {
        const PlotScale scale = plotScale(plot, top - bottom);
        // Copies and lines may differ in number, so only indexes present in both are drawn.
        const int lineCount = std::min(copies.size(), cellLines.size());
        for (int i = 0; i < lineCount; ++i) {
            if (!visible.at(i)) {
                cellLines.at(i)->clear();
                continue;
            }
            WindowLine line = windowLine(copies.at(i), double(centre - half), double(centre + half), scale);
            if (line.reduced)
                dropHiddenPoints(line.points, scale.pixel);
            cellLines.at(i)->replace(line.points);
        }
        linesCurrent = true;
        drawnPlot = plot;
    }
    takeLatest();
}

// Called after drawing, so new samples appear one redraw later. On a frozen view it changes
// nothing. The first cell's series sets the time window for all lines, so it must exist and hold a
// sample.
void VolChartsView::takeLatest()
{
    if (follow) {
        copies = store->cellSeries();
        rebuilt = false;
        linesCurrent = false;
        const SampleSeries &first = copies.first();
        windowStart = qint64(first.x(0));
        windowEnd = qint64(first.x(first.size() - 1));
    }
}

// An interval of 5 s gives 5001 ms for the redraw and 5000 ms for the store's sampling.
void VolChartsView::takeIntervalChange(int seconds)
{
    takeInterval = seconds;
    timer->setInterval(seconds * 1000 + 1);
    store->sampleTimer()->setInterval(seconds * 1000);
}

void VolChartsView::mousePressEvent(QMouseEvent *event)
{
    pressPoint = event->pos();
    // Together with the stopped timer this holds the picture still while the button is down.
    // follow stays false after the release, until the reset button is used.
    follow = false;
    dragging = true;
    timer->stop();
}

void VolChartsView::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
    timer->start(draggedInterval);
    timerOut();
}

void VolChartsView::mouseMoveEvent(QMouseEvent *)
{
}

void VolChartsView::wheelEvent(QWheelEvent *event)
{
    follow = false;
    // Either slot ends in freezeAtZoom, so the wheel also enables the scroll bars and redraws.
    if (event->angleDelta().y() > 0)
        onVoltageChartsEnlargeClicked();
    else
        onVoltageChartsShrinkClicked();
}

void VolChartsView::showEvent(QShowEvent *event)
{
    QChartView::showEvent(event);
    // Drawn once the shown view has its size.
    if (redrawWhenShown) {
        // Cleared before queuing, so one showing causes one redraw, and none if no tick fell due
        // while the page was hidden.
        redrawWhenShown = false;
        QMetaObject::invokeMethod(this, &VolChartsView::timerOut, Qt::QueuedConnection);
    }
}
