/*
 * Draws the store's current, MOS and sensor series as chart lines inside a window set by a zoom
 * level and two scroll bars. A call of setTempNumber with a count other than 0 has to come first,
 * because it builds the chart, its axes and its lines; until then a redraw returns at once. After
 * that, timer ticks on a visible page, check boxes, zoom buttons and scroll bars lead to timerOut,
 * which moves the axes, cuts the copies to the window and lets takeLatest renew them. The flags
 * follow, rebuilt and linesCurrent decide what is copied and which lines are drawn again.
 */
#include "currtempchartsview.h"

#include "chartpagesetup.h"
#include "chartsdata.h"
#include "pagedialogs.h"
#include "labelfitter.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QTimer>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

namespace {

// One millisecond under a second, the value takeIntervalChange works out for an interval of 1 s.
constexpr int startInterval = 999;
constexpr int currentTab = 5;
// In amperes. Without current the axis would run from 0 to 0. The floor applies up to about 95 mA:
// 50 mA gives 0.0525 A with its margin, and the axis still ends at 0.1 A.
constexpr double smallestCurrentMaximum = 0.1;

// A current line in amperes of one direction: y -> max(0, sign * y) / 1000.
QVector<QPointF> oneDirection(QVector<QPointF> points, double sign)
{
    // The points come in by value, so the caller can split the same list a second time for the
    // other sign. A reading of -2500 mA gives 0 with sign 1.0 and 2.5 with sign -1.0.
    for (QPointF &p : points)
        p.setY(std::max(0.0, sign * p.y()) * 0.001);
    return points;
}

// pixel has to be in the unit of the points' y values: amperes for the two current lines, degrees
// for the temperatures.
void showLine(QLineSeries *line, WindowLine points, double pixel)
{
    if (points.reduced)
        dropHiddenPoints(points.points, pixel);
    line->replace(points.points);
}

}

// The form is copied, but it holds pointers, so ui still names the main window's own widgets. No
// chart exists yet: chartPtr and view stay null until setTempNumber gets a count other than 0.
CurrTempChartsView::CurrTempChartsView(const Ui_MainWindow &form, ChartsData *samples, PageDialogs &dialogs,
                                       QWidget *parent)
    : QWidget(parent),
      currentBox(form.line_check_box_current),
      mosBox(form.line_check_box_mos_temp),
      ui(form),
      store(samples),
      dialogs(dialogs),
      timer(new QTimer),
      useOpenGL(chartOpenGlAvailable()),
      defaultPath(QStringLiteral("./"))
{
    // A page off screen is not drawn; it is drawn when it is shown again.
    connect(timer, &QTimer::timeout, this, [this] {
        if (view && view->isVisible()) {
            timerOut();
        } else {
            // While following, the copies and bounds are renewed off screen too, so the first
            // redraw after showing starts from recent samples. takeLatest reads the first and last
            // sample, hence the same guard as in timerOut.
            sampleCount = store->currentSeries().size();
            if (sampleCount > 1 && chartPtr)
                takeLatest();
            redrawWhenShown = true;
        }
    });
    timer->start(startInterval);
    // Its English caption is wider than its fixed rectangle.
    LabelFitter::watch(ui.label_176);

    connect(ui.current_charts_shrink, &QPushButton::clicked, this, &CurrTempChartsView::onCurrentChartsShrinkClicked);
    connect(ui.current_charts_enlarge, &QPushButton::clicked, this,
            &CurrTempChartsView::onCurrentChartsEnlargeClicked);
    connect(ui.current_charts_h_bar, &QScrollBar::valueChanged, this, &CurrTempChartsView::onCurrentChartsHBarChanged);
    connect(ui.current_charts_v_bar, &QScrollBar::valueChanged, this, &CurrTempChartsView::onCurrentChartsVBarChanged);
    connect(ui.current_charts_clear, &QPushButton::clicked, this, &CurrTempChartsView::onCurrentChartsClearClicked);
    connect(ui.current_charts_reset, &QPushButton::clicked, this, &CurrTempChartsView::onCurrentChartsResetClicked);
    connect(currentBox, &QCheckBox::stateChanged, this, &CurrTempChartsView::onCurrentChartsCurrentBoxChanged);
    connect(mosBox, &QCheckBox::stateChanged, this, &CurrTempChartsView::onCurrentChartsMosTempBoxChanged);
    connect(ui.charts_save_file, &QPushButton::clicked, this, &CurrTempChartsView::onSaveChartsToFileClicked);
    // QSpinBox::valueChanged is overloaded, so the int version has to be picked by its type.
    connect(ui.take_interval, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &CurrTempChartsView::takeIntervalChange);
}

// The timer was made without a parent, so no QObject tree deletes it.
CurrTempChartsView::~CurrTempChartsView()
{
    delete timer;
    qDeleteAll(checkBoxes);
    delete view;
}

// A setter in spite of its name: it stores the directory in which the next save dialog starts.
void CurrTempChartsView::getDefaultPath(const QString &directory)
{
    if (directory != defaultPath)
        defaultPath = directory;
}

void CurrTempChartsView::onCurrentChartsCurrentBoxChanged(int)
{
    currentVisible = currentBox->isChecked();
    // A changed box moves no axis, so without this a frozen page would skip the redraw and keep
    // its old lines.
    linesCurrent = false;
    timerOut();
}

void CurrTempChartsView::onCurrentChartsMosTempBoxChanged(int)
{
    mosVisible = mosBox->isChecked();
    linesCurrent = false;
    timerOut();
}

void CurrTempChartsView::onCurrentChartsClearClicked()
{
    // Only the store is emptied. The lines keep the last picture, since timerOut returns early
    // until the store holds two samples again.
    store->deleteAllData();
}

void CurrTempChartsView::onCurrentChartsVBarChanged(int value)
{
    // The bar counts seconds, the window milliseconds: a value of 12 moves the window 12000 ms
    // later.
    timeOffset = qint64(value) * 1000;
    timerOut();
}

void CurrTempChartsView::onCurrentChartsHBarChanged(int value)
{
    // The bar counts milliamperes, the offset amperes, with the sign turned: a value of 200 gives
    // -0.2 and lowers the window by 0.2 A. timerOut converts this offset for the temperature axis.
    valueOffset = float(-value * 0.001);
    timerOut();
}

void CurrTempChartsView::onCurrentChartsShrinkClicked()
{
    // Halving and doubling keep the level a power of two from 1 to maxZoom. At level 1 nothing is
    // halved, yet the call below still freezes the page.
    if (zoomLevel != 1)
        zoomLevel /= 2;
    freezeAtZoom();
}

void CurrTempChartsView::onCurrentChartsEnlargeClicked()
{
    if (zoomLevel < maxZoom)
        zoomLevel *= 2;
    freezeAtZoom();
}

// Stops following and lets the bars shift the window by up to half of the whole copied range,
// whatever the zoom. A span of 60 s gives -30 to 30, a currentMaximum of 2.1 A gives -1050 to
// 1050. If setRange clamps a bar's old value, the new one reaches the offset through the bar's own
// slot.
void CurrTempChartsView::freezeAtZoom()
{
    ui.current_charts_v_bar->setEnabled(true);
    ui.current_charts_h_bar->setEnabled(true);
    const qint64 seconds = (windowEnd - windowStart) / 1000;
    ui.current_charts_v_bar->setRange(int(-seconds / 2), int(seconds / 2));
    ui.current_charts_h_bar->setRange(int(currentMaximum * -500), int(currentMaximum * 500));
    follow = false;
    timerOut();
}

void CurrTempChartsView::onCurrentChartsResetClicked()
{
    ui.current_charts_v_bar->setEnabled(false);
    ui.current_charts_h_bar->setEnabled(false);
    // Moving a bar back to 0 runs its slot, which also clears timeOffset or valueOffset; that is
    // why the offsets are not written here.
    ui.current_charts_v_bar->setValue(0);
    ui.current_charts_h_bar->setValue(0);
    zoomLevel = 1;
    if (chartPtr)
        chartPtr->zoomReset();
    // Set before timerOut, so that takeLatest copies again. That call still draws the old copies
    // at zoom 1; the newest samples appear one redraw later.
    follow = true;
    timerOut();
}

void CurrTempChartsView::onSaveChartsToFileClicked()
{
    const QString charger = ui.line_edit_charger->text();
    const QString discharger = ui.line_edit_discharge->text();
    const QString other = ui.line_edit_other->text();
    const QString staff = ui.line_edit_staff->text();
    // This object is never shown: the dialogs belong to the main window.
    QWidget *window = ui.current_line->window();
    const QString path = dialogs.saveFileName(window, tr("Save"), defaultPath, tr("Data file(*.xlsx)"));
    if (path.isEmpty())
        return;
    const int result = store->writeRecordWorkbook(path, charger, discharger, other, staff);
    // Sent after a failed save too, with the trailing slash kept: /data/run.xlsx gives /data/.
    // defaultPath itself changes only through getDefaultPath.
    emit setDefaultPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
    if (result == 0)
        dialogs.warning(window, QStringLiteral("ok"), tr("save success"));
    else
        dialogs.warning(window, QStringLiteral("warning"), tr("save error"));
}

void CurrTempChartsView::onTempChartsLineSelectChanged(int)
{
    // The slot is shared by the sensor boxes and gets only a state, so it reads them all again.
    // visible must hold one entry per box, as rebuildTempLineSelectors leaves it.
    for (int i = 0; i < checkBoxes.size(); ++i)
        visible[i] = checkBoxes.at(i)->isChecked();
    linesCurrent = false;
    timerOut();
}

void CurrTempChartsView::buildTempLineColors(int count)
{
    lineColors = sensorWheel.colors(count);
}

// Takes its colours from lineColors, so buildTempLineColors has to run first with the same count.
void CurrTempChartsView::rebuildTempLineSelectors(int count)
{
    checkBoxes = rebuildLineCheckBoxes(checkBoxes, lineColors, count, ui.scroll_area_widget_contents_temp_chart, ui.temp_chart_color_layout);
    visible = QList<bool>();
    for (QCheckBox *box : checkBoxes) {
        visible.append(true);
        connect(box, &QCheckBox::stateChanged, this, &CurrTempChartsView::onTempChartsLineSelectChanged);
    }
}

void CurrTempChartsView::setTempNumber(quint8 count)
{
    // sensorCount starts at 0, so a first call with 0 builds no chart.
    if (count == sensorCount)
        return;
    // The copies may still belong to the old count. While this is set, timerOut leaves the new
    // sensor lines empty, until takeLatest has copied the series again.
    rebuilt = true;
    linesCurrent = false;
    sensorCount = count;
    buildTempLineColors(count);
    rebuildTempLineSelectors(count);

    // Deleting the view deletes its chart, and the chart its axes and lines.
    delete view;
    // These pointers went stale with the old chart; the three fixed lines are overwritten further
    // down.
    sensors.clear();
    chartPtr = new QChart;
    chartPtr->legend()->hide();
    timeAxisPtr = new QDateTimeAxis;
    timeAxisPtr->setTickCount(10);
    timeAxisPtr->setFormat(QStringLiteral("HH:mm:ss"));
    currentAxisPtr = new QValueAxis;
    currentAxisPtr->setTickCount(8);
    currentAxisPtr->setLabelFormat(QStringLiteral("%.3fA"));
    currentAxisPtr->setMinorTickCount(4);
    currentAxisPtr->setTitleText(QStringLiteral("Current"));
    currentAxisPtr->setMax(0.1);
    currentAxisPtr->setMin(0);
    temperatureAxisPtr = new QValueAxis;
    temperatureAxisPtr->setTickCount(8);
    temperatureAxisPtr->setLabelFormat(QStringLiteral("%.1f&#8451"));
    temperatureAxisPtr->setMinorTickCount(4);
    temperatureAxisPtr->setTitleText(QStringLiteral("Temperature"));
    temperatureAxisPtr->setMax(0.1);
    temperatureAxisPtr->setMin(0);
    chartPtr->addAxis(timeAxisPtr, Qt::AlignBottom);
    chartPtr->addAxis(currentAxisPtr, Qt::AlignLeft);
    chartPtr->addAxis(temperatureAxisPtr, Qt::AlignRight);

    // Holds the addresses of the members, so the loop can create each line and store it in its own
    // member.
    const struct { QLineSeries **line; QColor color; QValueAxis *axis; } fixedLines[] = {
        {&discharge, QColor(255, 0, 0), currentAxisPtr},
        {&charge, QColor(0, 255, 0), currentAxisPtr},
        {&mos, QColor(0, 0, 255), temperatureAxisPtr},
    };
    for (const auto &fixed : fixedLines) {
        *fixed.line = new QLineSeries;
        (*fixed.line)->setColor(fixed.color);
        // Comes before attachAxis, which works only when both the series and the axis are already
        // in the chart.
        chartPtr->addSeries(*fixed.line);
        (*fixed.line)->attachAxis(timeAxisPtr);
        (*fixed.line)->attachAxis(fixed.axis);
        (*fixed.line)->setUseOpenGL(useOpenGL);
    }
    for (int i = 0; i < count; ++i) {
        auto *line = new QLineSeries;
        line->setPen(QPen(QBrush(lineColors.at(i).color()), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        chartPtr->addSeries(line);
        line->attachAxis(timeAxisPtr);
        line->attachAxis(temperatureAxisPtr);
        line->setUseOpenGL(useOpenGL);
        sensors.append(line);
    }
    view = new QChartView(chartPtr);
    view->setRenderHint(QPainter::Antialiasing);
    // Lets eventFilter see when the view is shown. The filter is tied to this one view, so each
    // rebuilt view needs it again.
    view->installEventFilter(this);
    ui.current_chart_layout->addWidget(view);
}

// Works in three steps: find the window and move the axes, lay out the lines again if data, window
// or plot area changed, then renew the copies for the next call. With fewer than two samples there
// is no time span to show, and the picture is left as it is.
void CurrTempChartsView::timerOut()
{
    sampleCount = store->currentSeries().size();
    if (sampleCount <= 1 || !chartPtr)
        return;

    // The span is that of the copied samples, and the zoom level divides it: 60000 ms at level 4
    // gives a half of 7500, so the window is 15 s wide.
    const qint64 span = windowEnd - windowStart;
    const qint64 half = span / (2 * qint64(zoomLevel));
    const qint64 centre = windowStart + span / 2 + timeOffset;

    const double f = 0.5 / zoomLevel;
    // currentMinimum stays 0, so at level 1 without an offset the current axis runs from 0 to
    // currentMaximum.
    const double currentCentre = double(currentMaximum - currentMinimum) * 0.5 + currentMinimum;
    const double currentHalf = double(currentMaximum - currentMinimum) * f;
    const double temperatureCentre = double(temperatureMaximum - temperatureMinimum) * 0.5 + temperatureMinimum;
    const double temperatureHalf = double(temperatureMaximum - temperatureMinimum) * f;
    // ratio is in amperes per degree, so both axes shift by the same share of their height. With 2
    // A against 40 degrees it is 0.05, and an offset of 0.5 A becomes 10 degrees, a quarter of
    // either axis.
    const double temperatureOffset = double(valueOffset) / double(ratio);
    const double temperatureBottom = temperatureCentre - temperatureHalf + temperatureOffset;
    const double temperatureTop = temperatureCentre + temperatureHalf + temperatureOffset;
    const double currentBottom = currentCentre - currentHalf + double(valueOffset);
    const double currentTop = currentCentre + currentHalf + double(valueOffset);
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(centre - half);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(centre + half);
    // The axes keep the bounds of the last redraw. A frozen page works out the same numbers from
    // the same inputs, so an exact comparison is enough.
    const bool moved = temperatureAxisPtr->min() != temperatureBottom || temperatureAxisPtr->max() != temperatureTop
                       || currentAxisPtr->min() != currentBottom || currentAxisPtr->max() != currentTop
                       || timeAxisPtr->min() != from || timeAxisPtr->max() != to;
    // Emptied first, a line is not laid out again for the axes' move on top
    // of being laid out for its new points; new sensor lines are empty.
    if (moved) {
        for (QLineSeries *line : {charge, discharge, mos})
            line->clear();
        if (!rebuilt) {
            for (QLineSeries *line : qAsConst(sensors))
                line->clear();
        }
    }
    temperatureAxisPtr->setRange(temperatureBottom, temperatureTop);
    currentAxisPtr->setRange(currentBottom, currentTop);
    timeAxisPtr->setRange(from, to);

    const QRectF plot = chartPtr->plotArea();
    // The plot area counts as well, because points are thinned to its pixels: a frozen page has to
    // be laid out again after a resize.
    if (!(linesCurrent && !moved && plot == drawnPlot)) {
        // The current copy is in mA, its axis in A.
        const PlotScale currentScale = plotScale(plot, 2 * currentHalf * 1000);
        const PlotScale temperatureScale = plotScale(plot, 2 * temperatureHalf);
        if (currentVisible) {
            const WindowLine current = windowLine(currentCopy, double(centre - half), double(centre + half), currentScale);
            // Dropped after the split: a line cut at 0 A is no longer straight.
            const double pixel = currentScale.pixel * 0.001;
            // The same window points are split twice: positive current goes to the charge line,
            // negative current to the discharge line.
            showLine(charge, {oneDirection(current.points, 1.0), current.reduced}, pixel);
            showLine(discharge, {oneDirection(current.points, -1.0), current.reduced}, pixel);
        } else {
            charge->clear();
            discharge->clear();
        }
        if (!rebuilt) {
            // The copies and the lines may differ in number, so only indexes present in both are
            // used.
            const int lineCount = std::min(sensorCopies.size(), sensors.size());
            for (int i = 0; i < lineCount; ++i) {
                if (visible.at(i))
                    showLine(sensors.at(i), windowLine(sensorCopies.at(i), double(centre - half), double(centre + half),
                                                   temperatureScale),
                         temperatureScale.pixel);
                else
                    sensors.at(i)->clear();
            }
        }
        // The MOS line does not depend on the sensor count, so it is drawn even while rebuilt
        // holds the sensor lines back.
        if (mosVisible)
            showLine(mos, windowLine(mosCopy, double(centre - half), double(centre + half), temperatureScale),
                 temperatureScale.pixel);
        else
            mos->clear();
        // Lasts only on a frozen page; while following, takeLatest clears it again below.
        linesCurrent = true;
        drawnPlot = plot;
    }
    takeLatest();
}

void CurrTempChartsView::takeLatest()
{
    // A frozen page keeps its copies, window and bounds while the store goes on. The caller must
    // have checked that there is more than one sample.
    if (follow) {
        currentCopy = store->currentSeries();
        sensorCopies = store->temperatureSeries();
        mosCopy = store->mosTemperatureSeries();
        rebuilt = false;
        linesCurrent = false;
        windowStart = qint64(currentCopy.x(0));
        windowEnd = qint64(currentCopy.x(currentCopy.size() - 1));
        // One factor turns milliamperes into amperes and adds 5 %: 2000 mA gives 2.1 A.
        currentMaximum = float(std::max(store->maxAbsCurrent() * 0.00105, smallestCurrentMaximum));
        // Margins of 5 % of each bound's magnitude outward, so every reading
        // stays inside and the axis never inverts, below 0 °C too.
        const float lowest = store->minTemperature();
        const float highest = store->maxTemperature();
        temperatureMinimum = lowest - std::fabs(lowest) * 0.05f;
        temperatureMaximum = highest + std::fabs(highest) * 0.05f;
        // When both readings are 0 the margins are 0 too, and ratio would divide by zero; the axis
        // then runs from -0.5 to 0.5.
        if (temperatureMaximum <= temperatureMinimum) {
            temperatureMinimum -= 0.5f;
            temperatureMaximum += 0.5f;
        }
        ratio = currentMaximum / (temperatureMaximum - temperatureMinimum);
    }
}

// Sets the redraw timer and the store's sampling timer together: 5 s gives 4999 ms and 5000 ms.
// seconds has to be at least 1, as 0 would give the redraw timer an interval of -1.
void CurrTempChartsView::takeIntervalChange(int seconds)
{
    takeInterval = seconds;
    timer->setInterval(seconds * 1000 - 1);
    store->sampleTimer()->setInterval(seconds * 1000);
}

// Level 1 disables the tab and levels 2 to 4 enable it; other levels leave it as it was.
void CurrTempChartsView::getOperationLevel(quint8 level)
{
    if (level == 1)
        ui.set_and_version->setTabEnabled(currentTab, false);
    else if (level >= 2 && level <= 4)
        ui.set_and_version->setTabEnabled(currentTab, true);
}

bool CurrTempChartsView::eventFilter(QObject *watched, QEvent *event)
{
    // Drawn once the shown view has its size.
    if (watched == view && event->type() == QEvent::Show && redrawWhenShown) {
        // Cleared before queuing, so one showing causes one redraw. The event is still passed on
        // to the view.
        redrawWhenShown = false;
        QMetaObject::invokeMethod(this, &CurrTempChartsView::timerOut, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
