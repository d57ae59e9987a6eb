/*
 * Tests the voltage page and the current and temperature page through the real main window. Most
 * tests use a Window fixture that stops the timers and supplies its own clock: samples enter the
 * store, redraw() copies them to the pages and draws them, and the test then reads series, axes
 * and scroll bars. A page either follows the latest samples or is frozen on its own copy, which
 * zooming or pressing the mouse on the plot brings about and the reset button ends. The last test
 * runs the same path against a simulated board with live timers and reads the saved workbook back
 * with Python.
 */
#include <QtTest>
#include <QApplication>
#include <QCheckBox>
#include <QGraphicsTextItem>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCharts/QChartView>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <functional>
#include <memory>

#include "bms_window.h"
#include "boardwindow.h"
#include "chartsdata.h"
#include "currtempchartsview.h"
#include "fakedialogs.h"
#include "volchartsview.h"

using namespace QtCharts;

namespace {

constexpr qint64 startMs = 1797465600000; // 2026-12-17 00:00 UTC

// The real window at level 2 with its timers stopped, so each redraw is the
// test's own; samples go into its store through its slots, one second apart.
struct Window
{
    // The clock lambda captures this, so a Window must stay where it was built. It reads ms at
    // each call, which lets a test move time forward without waiting.
    Window()
    {
        emit w.setOperationLevel(2);
        w.voltageChart()->redrawTimer()->stop();
        w.currentChart()->redrawTimer()->stop();
        store()->sampleTimer()->stop();
        store()->setClock([this] { return ms; });
    }
    ChartsData *store() const { return w.charts(); }
    VolChartsView *vol() const { return w.voltageChart(); }
    CurrTempChartsView *cur() const { return w.currentChart(); }
    Ui_MainWindow *ui() { return w.form(); }

    // Store and pages keep separate counts, so they have to be changed together before samples of
    // the new width are added.
    void counts(int cells, int sensors)
    {
        store()->resetCellCount(quint8(cells));
        vol()->setCellCount(quint8(cells));
        cur()->setTempNumber(quint8(sensors));
        store()->resetTempNumber(quint8(sensors));
    }
    // The add calls hand over the current values and timerUp() then records them as one sample.
    // The clock moves on afterwards, so the first sample lies exactly at startMs and sample k at
    // startMs + k * 1000.
    void sample(const QList<quint16> &cells, const QList<float> &sensors, qint32 current = 0, float mos = 25)
    {
        store()->addCurrentData(current);
        store()->addMosTemperatureData(mos);
        store()->addVoltageData(cells);
        store()->addTemperatureData(sensors);
        store()->timerUp();
        ms += 1000;
    }
    // Two redraws: the first takes the copies, the second draws them.
    void redraw()
    {
        vol()->timerOut();
        vol()->timerOut();
        cur()->timerOut();
        cur()->timerOut();
    }

    // Declared before the window, which holds a pointer to it, so that it is destroyed after the
    // window.
    FakeDialogs dialogs;
    BMS_Window w{nullptr, &dialogs};
    qint64 ms = startMs;
};

QList<QPointF> points(const QLineSeries *line)
{
    return line->points();
}

// Milliseconds since the epoch make the comparison independent of the time zone in which the axis
// shows its labels.
QPair<qint64, qint64> timeRange(const QDateTimeAxis *axis)
{
    return {axis->min().toMSecsSinceEpoch(), axis->max().toMSecsSinceEpoch()};
}

}

class TstChartPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void levelsEnableTheTabs();
    void colorWheels_data();
    void colorWheels();
    void lineCheckBoxes();
    void voltageAxes_data();
    void voltageAxes();
    void negativeVoltageTicksShowTheirSign();
    void currentAxes_data();
    void currentAxes();
    void temperatureMargins_data();
    void temperatureMargins();
    void currentSplitsIntoDischargeAndCharge();
    void zoomStopsAtItsEnds();
    void clearKeepsAFrozenPage();
    void frozenPageDrawsWhatChanged();
    void intervalMouseWheelAndTesterMode();
    void longRecordingIsDrawnAtPlotWidth();
    void redrawPastThreeMillionSamples();
    void saveThroughTheButton();
    void runAgainstBoard();

private:
    // Shared by the tests and removed with its contents when the test object is destroyed.
    QTemporaryDir dir;
};

void TstChartPages::initTestCase()
{
    QVERIFY(dir.isValid());
    // Anything written to a relative path lands in the temporary directory and not where the test
    // was started.
    QDir::setCurrent(dir.path());
    // Set before the first window is built, so that the settings file is a temporary one as well.
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // This zone is eight hours ahead of UTC, so a mix-up of local and UTC time would show as a
    // shift of the time axis.
    qputenv("TZ", "Asia/Shanghai");
}

void TstChartPages::levelsEnableTheTabs()
{
    BMS_Window w;
    QTabWidget *tabs = w.form()->set_and_version;
    // Both chart tabs start disabled, before any level has been reported.
    QVERIFY(!tabs->isTabEnabled(4));
    QVERIFY(!tabs->isTabEnabled(5));
    // Level 1 is the one that disables the tabs. It comes up twice, each time after an enabling
    // level, so that the change is seen in both directions.
    const struct { quint8 level; bool enabled; } rows[] = {{2, true}, {0, true}, {1, false}, {4, true}, {1, false}, {3, true}};
    for (const auto &row : rows) {
        emit w.setOperationLevel(row.level);
        QCOMPARE(tabs->isTabEnabled(4), row.enabled);
        QCOMPARE(tabs->isTabEnabled(5), row.enabled);
    }
}

void TstChartPages::colorWheels_data()
{
    QTest::addColumn<bool>("cells");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("rgb");
    QTest::addColumn<int>("made");
    // The hue step is 360 / count in whole degrees, and a colour is made for each step below 360.
    // For 7 cells the step is 51, so index 1 has hue 51, and the hues 0, 51 up to 357 make 8
    // colours, one more than asked for.
    QTest::newRow("7 cells: h 51") << true << 7 << 1 << "254,216,0" << 8;
    QTest::newRow("51 cells: h 119") << true << 51 << 17 << "4,254,0" << 52;
    QTest::newRow("3 cells: h 240") << true << 3 << 2 << "0,0,254" << 3;
    // The step is 360 / 32 = 11, so index 31 has hue 341; hue 352 still fits below 360 and makes a
    // 33rd colour.
    QTest::newRow("32 cells: h 341") << true << 32 << 31 << "254,0,80" << 33;
    QTest::newRow("3 sensors: h 0") << false << 3 << 0 << "203,102,101" << 3;
    QTest::newRow("3 sensors: h 120") << false << 3 << 1 << "101,203,102" << 3;
    // 360 divides evenly by 36, so there is no extra colour here.
    QTest::newRow("36 sensors: h 10") << false << 36 << 1 << "203,119,101" << 36;
    QTest::newRow("51 sensors: h 119") << false << 51 << 17 << "103,203,101" << 52;
    // A count of zero must give an empty wheel without dividing by it. Index -1 tells the test to
    // look at no colour.
    QTest::newRow("none") << true << 0 << -1 << "" << 0;
}

void TstChartPages::colorWheels()
{
    QFETCH(bool, cells);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(QString, rgb);
    QFETCH(int, made);
    const QVector<LineColor> wheel = (cells ? cellWheel : sensorWheel).colors(count);
    QCOMPARE(wheel.size(), made);
    if (index >= 0) {
        const LineColor c = wheel.at(index);
        QCOMPARE(QStringLiteral("%1,%2,%3").arg(c.red).arg(c.green).arg(c.blue), rgb);
    }
}

void TstChartPages::lineCheckBoxes()
{
    Window t;
    t.counts(7, 3);
    QCOMPARE(t.vol()->lineCheckBoxes().size(), 7);
    QCOMPARE(t.cur()->sensorCheckBoxes().size(), 3);
    // Each check box adds 22 pixels to the scroll area, so the height follows the count.
    QCOMPARE(t.ui()->scroll_area_widget_contents_vol_chart->minimumHeight(), 7 * 22);
    QCOMPARE(t.ui()->scroll_area_widget_contents_temp_chart->minimumHeight(), 3 * 22);
    QCheckBox *second = t.vol()->lineCheckBoxes().at(1);
    QCOMPARE(second->text(), QStringLiteral("2 ----------"));
    // The box text and the line share one wheel colour: index 1 of 7 cells has hue 51, which is
    // 254,216,0.
    QCOMPARE(second->styleSheet(), QStringLiteral("color: rgb(254,216,0);"));
    QCOMPARE(second->minimumHeight(), 16);
    QCOMPARE(second->maximumHeight(), 16);
    QVERIFY(second->isChecked());
    QCOMPARE(t.cur()->sensorCheckBoxes().at(2)->styleSheet(), QStringLiteral("color: rgb(102,101,203);"));
    QCOMPARE(t.vol()->lines().at(1)->pen().color(), QColor(254, 216, 0));
    QCOMPARE(t.vol()->lines().at(1)->pen().widthF(), 2.0);
    QCOMPARE(t.cur()->sensorLines().at(2)->pen().widthF(), 1.0);

    for (int k = 0; k < 3; ++k)
        t.sample({1, 2, 3, 4, 5, 6, 7}, {10, 20, 30}, -100, 28);
    t.redraw();
    QCOMPARE(t.vol()->lines().at(2)->count(), 3);
    t.vol()->lineCheckBoxes().at(2)->setChecked(false); // redraws at once
    QCOMPARE(t.vol()->lines().at(2)->count(), 0);
    QCOMPARE(t.vol()->lines().at(1)->count(), 3);
    // The box for all lines sets each single box, including the one already unchecked by hand.
    t.ui()->line_check_box_all->setChecked(false);
    for (const QCheckBox *box : t.vol()->lineCheckBoxes())
        QVERIFY(!box->isChecked());
    QCOMPARE(t.vol()->lines().at(1)->count(), 0);
    t.ui()->line_check_box_all->setChecked(true);
    // Cell 3 was hidden on its own earlier; checking the box for all brings it back too, with its
    // three points.
    QCOMPARE(t.vol()->lines().at(2)->count(), 3);

    QCOMPARE(t.cur()->sensorLines().at(1)->count(), 3);
    t.cur()->sensorCheckBoxes().at(1)->setChecked(false);
    QCOMPARE(t.cur()->sensorLines().at(1)->count(), 0);
    t.ui()->line_check_box_mos_temp->setChecked(false);
    QCOMPARE(t.cur()->mosLine()->count(), 0);
    // One box governs both current lines, since they are two halves of the same measurement.
    t.ui()->line_check_box_current->setChecked(false);
    QCOMPARE(t.cur()->dischargeLine()->count(), 0);
    QCOMPARE(t.cur()->chargeLine()->count(), 0);
    t.ui()->line_check_box_current->setChecked(true);
    QCOMPARE(t.cur()->dischargeLine()->count(), 3);

    // A new count replaces lines and boxes; the next redraw leaves the new lines alone.
    t.counts(2, 1);
    QCOMPARE(t.vol()->lineCheckBoxes().size(), 2);
    QCOMPARE(t.vol()->lines().size(), 2);
    QCOMPARE(t.cur()->sensorLines().size(), 1);
    // The layout must hold just the new boxes; leftovers from the seven cells would raise this
    // count.
    QCOMPARE(t.ui()->vol_chart_color_layout->count(), 2);
}

// Five samples span 4000 ms, so the window is centred on 2000 ms and is 4000 / zoom wide. The
// voltage axis is centred on 2250 mV with a half height of 4500 / (2 * zoom) in whole millivolts.
// The time bar moves the window later by seconds, and a positive value bar moves the voltage axis
// down by millivolts.
void TstChartPages::voltageAxes_data()
{
    QTest::addColumn<int>("enlarge");  // clicks; negative: shrink clicks
    QTest::addColumn<int>("timeBar");
    QTest::addColumn<int>("valueBar");
    QTest::addColumn<qint64>("timeFrom"); // ms after the first sample
    QTest::addColumn<qint64>("timeTo");
    QTest::addColumn<double>("voltFrom");
    QTest::addColumn<double>("voltTo");
    QTest::newRow("following") << 0 << 0 << 0 << qint64(0) << qint64(4000) << 0.0 << 4500.0;
    QTest::newRow("zoom 2") << 1 << 0 << 0 << qint64(1000) << qint64(3000) << 1125.0 << 3375.0;
    // Half height is 4500 / 8 = 562 after rounding down, giving 2250 - 562 = 1688 and 2250 + 562 =
    // 2812.
    QTest::newRow("zoom 4") << 3 << 0 << 0 << qint64(1500) << qint64(2500) << 1688.0 << 2812.0;
    // Zoom cannot go below 1, but the shrink click still freezes the page, which enables the bars.
    // The value bar then moves 0 to 4500 down by 1000.
    QTest::newRow("zoom 1, bar +1000") << -1 << 0 << 1000 << qint64(0) << qint64(4000) << -1000.0 << 3500.0;
    QTest::newRow("zoom 2, 1 s later") << 1 << 1 << 0 << qint64(2000) << qint64(4000) << 1125.0 << 3375.0;
    // The bar stops at -2250, so the axis moves up by 2250 and not by 5000: 1125 becomes 3375 and
    // 3375 becomes 5625.
    QTest::newRow("bar past its end") << 1 << 0 << -5000 << qint64(1000) << qint64(3000) << 3375.0 << 5625.0;
}

void TstChartPages::voltageAxes()
{
    QFETCH(int, enlarge);
    QFETCH(int, timeBar);
    QFETCH(int, valueBar);
    QFETCH(qint64, timeFrom);
    QFETCH(qint64, timeTo);
    QFETCH(double, voltFrom);
    QFETCH(double, voltTo);
    Window t;
    t.counts(2, 1);
    for (int k = 0; k < 5; ++k)
        t.sample({3300, 3310}, {25});
    t.redraw();
    for (int i = 0; i < qAbs(enlarge); ++i)
        QTest::mouseClick(enlarge > 0 ? t.ui()->voltage_charts_enlarge : t.ui()->voltage_charts_shrink, Qt::LeftButton);
    // Either button ends following and enables the bars. Their ranges are half the full span each
    // way, 2 s of 4 s and 2250 mV of 4500 mV, at each zoom used here.
    if (enlarge) {
        QVERIFY(!t.vol()->followLatest());
        QVERIFY(t.ui()->voltage_charts_v_bar->isEnabled());
        QCOMPARE(t.ui()->voltage_charts_v_bar->minimum(), -2);
        QCOMPARE(t.ui()->voltage_charts_v_bar->maximum(), 2);
        QCOMPARE(t.ui()->voltage_charts_h_bar->minimum(), -2250);
        QCOMPARE(t.ui()->voltage_charts_h_bar->maximum(), 2250);
    }
    t.ui()->voltage_charts_v_bar->setValue(timeBar);
    t.ui()->voltage_charts_h_bar->setValue(valueBar);
    t.vol()->timerOut();
    QCOMPARE(timeRange(t.vol()->timeAxis()), qMakePair(startMs + timeFrom, startMs + timeTo));
    QCOMPARE(t.vol()->voltageAxis()->min(), voltFrom);
    QCOMPARE(t.vol()->voltageAxis()->max(), voltTo);

    // Reset must undo zoom, freeze and bar positions together, and put the axis back to its full
    // range.
    QTest::mouseClick(t.ui()->voltage_charts_reset, Qt::LeftButton);
    QVERIFY(t.vol()->followLatest());
    QCOMPARE(t.vol()->zoom(), 1u);
    QVERIFY(!t.ui()->voltage_charts_v_bar->isEnabled());
    QCOMPARE(t.ui()->voltage_charts_h_bar->value(), 0);
    QCOMPARE(t.vol()->voltageAxis()->min(), 0.0);
    QCOMPARE(t.vol()->voltageAxis()->max(), 4500.0);
}

void TstChartPages::negativeVoltageTicksShowTheirSign()
{
    Window t;
    t.counts(1, 1);
    t.sample({3300}, {25});
    t.sample({3300}, {25});
    t.redraw();
    t.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&t.w));
    t.ui()->set_and_version->setTabEnabled(4, true);
    t.ui()->set_and_version->setCurrentIndex(4);
    // At zoom 1 this changes no scale; it freezes the page so that the value bar can be moved.
    QTest::mouseClick(t.ui()->voltage_charts_shrink, Qt::LeftButton);
    t.ui()->voltage_charts_h_bar->setValue(1000);
    const auto labels = [&t] {
        QStringList texts;
        // Axis labels are text items in the chart's scene, so the text really shown can be read
        // from there rather than from the axis limits.
        for (QGraphicsItem *item : t.vol()->scene()->items()) {
            if (auto *text = dynamic_cast<QGraphicsTextItem *>(item))
                texts.append(text->toPlainText());
        }
        return texts;
    };
    // The chart lays out its labels after the axis has changed, so the event loop has to run
    // before they can be found.
    QTRY_VERIFY2(labels().contains(QStringLiteral("-1000")), qPrintable(labels().join(QLatin1Char(' '))));
    QVERIFY(labels().contains(QStringLiteral("3500")));
}

// The full current axis runs from 0 to the peak plus 5 percent, 20 A giving 21 A, or to 0.1 A when
// no current has flowed. Zoom 2 keeps the middle half: 10.5 - 5.25 = 5.25 and 10.5 + 5.25 = 15.75.
// The bar range is half the full axis in mA, 10500 for 21 A.
void TstChartPages::currentAxes_data()
{
    QTest::addColumn<qint32>("peak"); // largest current magnitude reported, mA
    QTest::addColumn<int>("enlarge");
    QTest::addColumn<int>("valueBar");
    QTest::addColumn<double>("currentFrom");
    QTest::addColumn<double>("currentTo");
    QTest::addColumn<double>("temperatureFrom");
    QTest::addColumn<double>("temperatureTo");
    QTest::addColumn<int>("barRange");
    // Temperatures 20 to 40 °C: 19 to 42, ratio = current maximum / 23.
    QTest::newRow("no current") << 0 << 0 << 0 << 0.0 << 0.1 << 19.0 << 42.0 << 0;
    QTest::newRow("no current, zoomed") << 0 << 1 << 0 << 0.025 << 0.075 << 24.75 << 36.25 << 50;
    QTest::newRow("20 A") << -20000 << 0 << 0 << 0.0 << 21.0 << 19.0 << 42.0 << 0;
    QTest::newRow("20 A, zoom 2") << 20000 << 1 << 0 << 5.25 << 15.75 << 24.75 << 36.25 << 10500;
    // 500 mA moves the current axis down by 0.5 A. The temperature axis moves by the same share of
    // its height, 0.5 * 23 / 21 degrees, so that both scales stay aligned.
    QTest::newRow("20 A, zoom 2, bar 500") << 20000 << 1 << 500 << 4.75 << 15.25 << 24.75 - 0.5 * 23 / 21
                                           << 36.25 - 0.5 * 23 / 21 << 10500;
}

void TstChartPages::currentAxes()
{
    QFETCH(qint32, peak);
    QFETCH(int, enlarge);
    QFETCH(int, valueBar);
    QFETCH(double, currentFrom);
    QFETCH(double, currentTo);
    QFETCH(double, temperatureFrom);
    QFETCH(double, temperatureTo);
    QFETCH(int, barRange);
    Window t;
    t.counts(1, 2);
    // The peak is in the first sample alone, so the axis has to remember the largest magnitude and
    // not use the latest current. The sign does not matter: one row reports -20000 and another
    // 20000.
    t.sample({3300}, {20, 40}, peak, 30);
    t.sample({3300}, {21, 39}, 0, 30);
    t.sample({3300}, {22, 38}, 0, 30);
    t.redraw();
    for (int i = 0; i < enlarge; ++i)
        QTest::mouseClick(t.ui()->current_charts_enlarge, Qt::LeftButton);
    if (enlarge) {
        QCOMPARE(t.ui()->current_charts_h_bar->minimum(), -barRange);
        QCOMPARE(t.ui()->current_charts_h_bar->maximum(), barRange);
        QCOMPARE(t.ui()->current_charts_v_bar->maximum(), 1);
    }
    t.ui()->current_charts_h_bar->setValue(valueBar);
    t.cur()->timerOut();
    // The limits come from divisions in floating point, so they are compared with a small
    // tolerance.
    const auto near = [](double a, double b) { return qAbs(a - b) < 1e-4; };
    QVERIFY2(near(t.cur()->currentAxis()->min(), currentFrom), qPrintable(QString::number(t.cur()->currentAxis()->min())));
    QVERIFY2(near(t.cur()->currentAxis()->max(), currentTo), qPrintable(QString::number(t.cur()->currentAxis()->max())));
    QVERIFY2(near(t.cur()->temperatureAxis()->min(), temperatureFrom),
             qPrintable(QString::number(t.cur()->temperatureAxis()->min())));
    QVERIFY2(near(t.cur()->temperatureAxis()->max(), temperatureTo),
             qPrintable(QString::number(t.cur()->temperatureAxis()->max())));
    // Three samples span 2000 ms with their middle at 1000 ms. Zoom 1 shows 1000 ms either side of
    // it, zoom 2 shows 500.
    const qint64 half = 2000 / (2 * t.cur()->zoom());
    QCOMPARE(timeRange(t.cur()->timeAxis()), qMakePair(startMs + 1000 - half, startMs + 1000 + half));

    QTest::mouseClick(t.ui()->current_charts_reset, Qt::LeftButton);
    QVERIFY(t.cur()->followLatest());
    QVERIFY(!t.ui()->current_charts_h_bar->isEnabled());
    QVERIFY(near(t.cur()->currentAxis()->min(), 0.0));
    QVERIFY(near(t.cur()->temperatureAxis()->max(), 42.0));
}

// Each limit is moved outwards by 5 percent of its own magnitude. For a negative highest value
// that means towards zero: -5 becomes -4.75, while a lowest of -20 becomes -21.
void TstChartPages::temperatureMargins_data()
{
    QTest::addColumn<float>("lowest");
    QTest::addColumn<float>("highest");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::newRow("20/40") << 20.0f << 40.0f << 19.0 << 42.0;
    QTest::newRow("-20/-5") << -20.0f << -5.0f << -21.0 << -4.75;
    QTest::newRow("-10/-10") << -10.0f << -10.0f << -10.5 << -9.5;
    // Five percent of zero is nothing, so a fixed half degree either side keeps the axis from
    // having zero height.
    QTest::newRow("0/0") << 0.0f << 0.0f << -0.5 << 0.5;
    QTest::newRow("-5/30") << -5.0f << 30.0f << -5.25 << 31.5;
}

void TstChartPages::temperatureMargins()
{
    QFETCH(float, lowest);
    QFETCH(float, highest);
    QFETCH(double, from);
    QFETCH(double, to);
    Window t;
    t.counts(1, 1);
    // The second sample swaps sensor and MOS temperature, so each series reaches both extremes and
    // the axis must cover them together.
    t.sample({3300}, {lowest}, 0, highest);
    t.sample({3300}, {highest}, 0, lowest);
    t.redraw();
    QVERIFY(qAbs(t.cur()->temperatureAxis()->min() - from) < 1e-4);
    QVERIFY(qAbs(t.cur()->temperatureAxis()->max() - to) < 1e-4);
    // Holds whatever the margins are: no reading may fall outside the axis, also below zero.
    QVERIFY(t.cur()->temperatureAxis()->min() <= lowest);
    QVERIFY(t.cur()->temperatureAxis()->max() >= highest);
}

// Negative current is discharge and positive is charge, both drawn upwards in amperes. Each line
// has a point for each sample and lies at 0 while the other one is active: -3000 mA gives 3.0 and
// 0, then 1500 mA gives 0 and 1.5.
void TstChartPages::currentSplitsIntoDischargeAndCharge()
{
    Window t;
    t.counts(1, 1);
    t.sample({3300}, {25}, -3000);
    t.sample({3300}, {25}, 1500);
    t.redraw();
    const double x0 = double(startMs);
    const double x1 = x0 + 1000;
    QCOMPARE(points(t.cur()->dischargeLine()), (QList<QPointF>{{x0, 3.0}, {x1, 0}}));
    QCOMPARE(points(t.cur()->chargeLine()), (QList<QPointF>{{x0, 0}, {x1, 1.5}}));
    QCOMPARE(t.cur()->dischargeLine()->color(), QColor(255, 0, 0));
    QCOMPARE(t.cur()->chargeLine()->color(), QColor(0, 255, 0));
    QCOMPARE(t.cur()->mosLine()->color(), QColor(0, 0, 255));
}

void TstChartPages::zoomStopsAtItsEnds()
{
    Window t;
    t.counts(1, 1);
    t.sample({3300}, {25});
    t.sample({3300}, {25});
    t.redraw();
    QList<quint32> voltageZooms;
    QList<quint32> currentZooms;
    for (int i = 0; i < 12; ++i) {
        t.cur()->onCurrentChartsEnlargeClicked();
        currentZooms.append(t.cur()->zoom());
    }
    // This page doubles its zoom per click. The tenth click reaches 1024 and further clicks leave
    // it there.
    QCOMPARE(currentZooms.mid(9), (QList<quint32>{1024, 1024, 1024}));
    QCOMPARE(currentZooms.first(), 2u);
    // Ten halvings lead from 1024 back to 1, and the next shrink click must not go below it.
    for (int i = 0; i < 10; ++i)
        t.cur()->onCurrentChartsShrinkClicked();
    QCOMPARE(t.cur()->zoom(), 1u);
    t.cur()->onCurrentChartsShrinkClicked();
    QCOMPARE(t.cur()->zoom(), 1u);

    // This page adds 1 per click, so 1023 clicks reach 1024 and the last two change nothing.
    for (int i = 0; i < 1025; ++i)
        t.vol()->onVoltageChartsEnlargeClicked();
    QCOMPARE(t.vol()->zoom(), 1024u);
    t.vol()->onVoltageChartsShrinkClicked();
    // One shrink click takes off a single step. Had the clicks past the end been counted, the zoom
    // would still read 1024 or more.
    QCOMPARE(t.vol()->zoom(), 1023u);
    t.vol()->onVoltageChartsResetClicked();
    t.vol()->onVoltageChartsShrinkClicked();
    QCOMPARE(t.vol()->zoom(), 1u);
}

void TstChartPages::clearKeepsAFrozenPage()
{
    Window t;
    t.counts(2, 1);
    for (int k = 0; k < 4; ++k)
        t.sample({3300, 3400}, {25}, -1000);
    t.redraw();
    QCOMPARE(t.vol()->lines().at(0)->count(), 4);
    // Clearing draws nothing by itself.
    QTest::mouseClick(t.ui()->voltage_charts_clear, Qt::LeftButton);
    // The store is empty at once, while the page keeps its lines until a redraw.
    QCOMPARE(t.store()->sampleCount(), qint64(0));
    QCOMPARE(t.vol()->lines().at(0)->count(), 4);

    for (int k = 0; k < 4; ++k)
        t.sample({3000, 3100}, {20}, -2000);
    t.redraw();
    QCOMPARE(points(t.vol()->lines().at(1)).first().y(), 3100.0);
    // Frozen: the store's clear and new samples do not reach the page.
    QTest::mouseClick(t.ui()->voltage_charts_enlarge, Qt::LeftButton);
    QTest::mouseClick(t.ui()->current_charts_enlarge, Qt::LeftButton);
    // The page is frozen on its own copy, so emptying the store here must not take the drawn data
    // away.
    QTest::mouseClick(t.ui()->current_charts_clear, Qt::LeftButton);
    for (int k = 0; k < 6; ++k)
        t.sample({1, 2}, {-40}, 5000);
    t.redraw();
    // A frozen page that has not moved is not drawn again. Moving the bar there and back forces a
    // new drawing, which shows that the copy still holds the old samples.
    t.ui()->voltage_charts_v_bar->setValue(1); // window one second later
    t.ui()->voltage_charts_v_bar->setValue(0);
    // Four samples span 3000 ms and zoom 2 shows 750 to 2250 ms. The samples at 1000 and 2000 lie
    // inside; those at 0 and 3000 are kept so that the line reaches both edges.
    QCOMPARE(t.vol()->lines().at(1)->count(), 4); // middle half and one point either side
    for (const QPointF &p : t.vol()->lines().at(1)->points())
        QCOMPARE(p.y(), 3100.0);
    // The samples added while frozen were charging at 5000 mA and would put zeros on this line.
    for (const QPointF &p : t.cur()->dischargeLine()->points())
        QCOMPARE(p.y(), 2.0);
    QTest::mouseClick(t.ui()->voltage_charts_reset, Qt::LeftButton);
    t.vol()->timerOut();
    // Following again, the page takes over the samples recorded during the freeze, where cell 2
    // reads 2 mV.
    QCOMPARE(points(t.vol()->lines().at(1)).first().y(), 2.0);
}

// A frozen page that did not move keeps its lines between redraws; a line
// shown or hidden, or a plot of another size, is drawn again.
void TstChartPages::frozenPageDrawsWhatChanged()
{
    Window t;
    t.counts(1, 1);
    // Far more samples than the plot has columns, with changing values, so the lines are reduced
    // and a different reduction would give different points.
    for (int k = 0; k < 4000; ++k)
        t.sample({quint16(3000 + k % 7 * 50)}, {float(20 + k % 5)}, k % 2 ? -1000 : 1000, float(30 + k % 3));
    t.redraw();
    QTest::mouseClick(t.ui()->voltage_charts_enlarge, Qt::LeftButton);
    QTest::mouseClick(t.ui()->current_charts_enlarge, Qt::LeftButton);
    const QList<QPointF> cell = points(t.vol()->lines().at(0));
    QVERIFY(cell.size() > 100);
    t.redraw();
    QCOMPARE(points(t.vol()->lines().at(0)), cell);

    // One entry for each kind of line, since each has its own way from check box to series.
    const struct { const char *name; QCheckBox *box; const QLineSeries *line; } toggles[] = {
        {"cell", t.vol()->lineCheckBoxes().at(0), t.vol()->lines().at(0)},
        {"sensor", t.cur()->sensorCheckBoxes().at(0), t.cur()->sensorLines().at(0)},
        {"MOS", t.ui()->line_check_box_mos_temp, t.cur()->mosLine()},
        {"current", t.ui()->line_check_box_current, t.cur()->dischargeLine()},
    };
    for (const auto &toggle : toggles) {
        // Taken before hiding, so that showing the line again can be compared point by point.
        const QList<QPointF> shown = points(toggle.line);
        QVERIFY2(!shown.isEmpty(), toggle.name);
        toggle.box->setChecked(false);
        // A redraw while the line is hidden must not fill it again.
        t.redraw();
        QVERIFY2(toggle.line->count() == 0, toggle.name);
        toggle.box->setChecked(true);
        QVERIFY2(points(toggle.line) == shown, toggle.name);
    }

    // A plot narrower than the 200 columns counted before it was laid out
    // holds fewer points.
    t.vol()->chart()->resize(QSizeF(160, 300));
    // The layout applies the new size only once events are processed, and the point count depends
    // on the plot width.
    QTRY_VERIFY(t.vol()->chart()->plotArea().width() > 0 && t.vol()->chart()->plotArea().width() < 160);
    t.redraw();
    QVERIFY(t.vol()->lines().at(0)->count() < cell.size());
    // Fewer columns thin out the points but leave the left end of the line in place.
    QCOMPARE(t.vol()->lines().at(0)->points().first(), cell.first());
}

void TstChartPages::intervalMouseWheelAndTesterMode()
{
    Window t;
    t.counts(1, 1);
    t.sample({3300}, {25});
    t.sample({3300}, {25});
    // The fixture stopped this timer; it has to run for the press and release below to show a
    // pause and a restart.
    t.vol()->redrawTimer()->start();
    t.ui()->take_interval->setValue(5);
    // For 5 s the store samples every 5000 ms, the voltage page redraws every 5001 and the current
    // page every 4999, so the three periods differ by a millisecond.
    QCOMPARE(t.vol()->redrawTimer()->interval(), 5001);
    QCOMPARE(t.cur()->redrawTimer()->interval(), 4999);
    QCOMPARE(t.store()->sampleTimer()->interval(), 5000);
    QCOMPARE(t.ui()->take_interval->minimum(), 1);
    QCOMPARE(t.ui()->take_interval->maximum(), 120);

    QTest::mousePress(t.vol()->viewport(), Qt::LeftButton, {}, QPoint(30, 40));
    QVERIFY(!t.vol()->followLatest());
    // Holding the button down freezes the page and pauses redrawing until the release.
    QVERIFY(!t.vol()->redrawTimer()->isActive());
    QTest::mouseRelease(t.vol()->viewport(), Qt::LeftButton, {}, QPoint(30, 40));
    QVERIFY(t.vol()->redrawTimer()->isActive());
    // The release restarts the timer at one second, whatever interval was set. A reset keeps that,
    // and the next change of the interval replaces it.
    QCOMPARE(t.vol()->redrawTimer()->interval(), 1000);
    QTest::mouseClick(t.ui()->voltage_charts_reset, Qt::LeftButton);
    QCOMPARE(t.vol()->redrawTimer()->interval(), 1000);
    t.ui()->take_interval->setValue(2);
    QCOMPARE(t.vol()->redrawTimer()->interval(), 2001);

    const auto wheel = [&t](int delta) {
        // An angle delta of 120 is one notch of an ordinary mouse wheel; its sign gives the
        // direction.
        QWheelEvent event(QPointF(30, 40), QPointF(30, 40), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(t.vol()->viewport(), &event);
    };
    wheel(120);
    wheel(120);
    // Each notch is one zoom step on this page, so two notches lead from 1 to 3.
    QCOMPARE(t.vol()->zoom(), 3u);
    QVERIFY(!t.vol()->followLatest());
    wheel(-120);
    QCOMPARE(t.vol()->zoom(), 2u);

    // Started so that tester mode has a running timer to stop on this page as well.
    t.cur()->redrawTimer()->start();
    t.w.enterTesterMode();
    QVERIFY(!t.vol()->redrawTimer()->isActive());
    QVERIFY(!t.cur()->redrawTimer()->isActive());
}

void TstChartPages::longRecordingIsDrawnAtPlotWidth()
{
    Window t;
    t.counts(1, 1);
    // One lone outlier is planted in each of three series: 4000 mV at sample 12345, -30 degrees at
    // 777 and -9000 mA at 5000. Plain thinning by skipping samples could lose them.
    for (int k = 0; k < 20000; ++k)
        t.sample({quint16(k == 12345 ? 4000 : 3000 + k % 7)}, {k == 777 ? -30.0f : 25.0f}, k == 5000 ? -9000 : 100);
    t.redraw();
    const QList<QPointF> cell = points(t.vol()->lines().at(0));
    QVERIFY2(cell.size() <= 2000, qPrintable(QString::number(cell.size())));
    // The reduced line still starts at the first sample and ends at the last one.
    QCOMPARE(cell.first().x(), double(startMs));
    QCOMPARE(cell.last().x(), double(startMs + 19999 * 1000));
    // Both helpers dereference the found element, so the line must not be empty.
    const auto highest = [](const QList<QPointF> &line) {
        return std::max_element(line.begin(), line.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); })->y();
    };
    const auto lowest = [](const QList<QPointF> &line) {
        return std::min_element(line.begin(), line.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); })->y();
    };
    QCOMPARE(highest(cell), 4000.0);  // one sample's spike survives
    QCOMPARE(lowest(cell), 3000.0);
    QCOMPARE(lowest(points(t.cur()->sensorLines().at(0))), -30.0);
    QCOMPARE(highest(points(t.cur()->dischargeLine())), 9.0);
    // 100 mA is 0.1 A; the one discharging sample must not pull the charge line's maximum down.
    QCOMPARE(highest(points(t.cur()->chargeLine())), 0.1);
    QVERIFY(t.cur()->chargeLine()->count() <= 2000);
}

void TstChartPages::redrawPastThreeMillionSamples()
{
    Window t;
    t.counts(1, 1);
    constexpr int samples = 3000002;
    for (int k = 0; k < samples; ++k)
        t.sample({quint16(3000 + (k == samples - 1 ? 500 : 0))}, {25}, -1000);
    // Both pages have to take in the whole recording within the two redraws.
    t.redraw();
    const QList<QPointF> cell = points(t.vol()->lines().at(0));
    QVERIFY(!cell.isEmpty());
    // Only the last sample reads 3500, so this point proves that the line reaches the end. The
    // factor 1000.0 makes the product a double; 3000001 * 1000 would overflow an int.
    QCOMPARE(cell.last(), QPointF(double(startMs) + (samples - 1) * 1000.0, 3500.0));
    QCOMPARE(timeRange(t.vol()->timeAxis()), qMakePair(startMs, startMs + qint64(samples - 1) * 1000));
    QCOMPARE(timeRange(t.cur()->timeAxis()), qMakePair(startMs, startMs + qint64(samples - 1) * 1000));
    QCOMPARE(points(t.cur()->dischargeLine()).last().y(), 1.0);
}

void TstChartPages::saveThroughTheButton()
{
    Window t;
    t.counts(2, 1);
    t.sample({3300, 3301}, {25});
    t.ui()->line_edit_charger->setText(QStringLiteral("C1"));
    t.ui()->line_edit_staff->setText(QStringLiteral("Li"));
    // The first spy watches what the page reports after saving, the second what reaches the
    // window.
    QSignalSpy directory(t.cur(), &CurrTempChartsView::setDefaultPath);
    QSignalSpy windowDirectory(&t.w, &BMS_Window::setDefaultPath);
    const QString folder = dir.filePath(QStringLiteral("records"));
    QVERIFY(QDir().mkpath(folder));
    // Sets the folder in which the next file dialog has to start.
    emit t.w.setDefaultPath(folder);

    // Answers the file dialog with path (empty: cancel); returns the dialog's
    // caption, start folder and filter and the boxes shown.
    const auto save = [&t](const QString &path) {
        // The answer is queued before the click, because the dialog is opened and answered while
        // the click is being handled. Taking the recorded dialog and boxes afterwards leaves
        // nothing over for the next call.
        t.dialogs.files << path;
        QTest::mouseClick(t.ui()->charts_save_file, Qt::LeftButton);
        return t.dialogs.fileDialogs.takeLast() + QLatin1Char('#') + t.dialogs.takeBoxes().join(QLatin1Char('#'));
    };

    // Cancelled: nothing written, nothing said, the directory stays.
    QCOMPARE(save(QString()), QStringLiteral("Save|%1|Data file(*.xlsx)#").arg(folder));
    QVERIFY(directory.isEmpty());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());

    const QString path = folder + QStringLiteral("/run1.xlsx");
    QCOMPARE(save(path), QStringLiteral("Save|%1|Data file(*.xlsx)#ok|save success").arg(folder));
    QCOMPARE(directory.size(), 1);
    // The page reports the folder of the chosen file, with a slash at its end.
    QCOMPARE(directory.at(0).at(0).toString(), folder + QLatin1Char('/'));
    QVERIFY(QFile::exists(path));
    // Both names are typed into the form and have reached the store once the file is saved.
    QCOMPARE(t.store()->charger(), QStringLiteral("C1"));
    QCOMPARE(t.store()->staff(), QStringLiteral("Li"));
    // The test's own signal above was recorded too, so the last entry is the one that counts.
    QCOMPARE(windowDirectory.last().at(0).toString(), folder + QLatin1Char('/'));

    // More samples than the sheet holds: the earlier file stays, the page says so.
    const QByteArray before = [&path] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // A sheet has 1048576 rows and the samples start in row 13, which leaves room for 1048564.
    // With the one taken earlier there are now 1048565, one too many.
    for (int k = 0; k < 1048564; ++k)
        t.sample({3300, 3301}, {25});
    QCOMPARE(save(path).section(QLatin1Char('#'), 1), QStringLiteral("warning|save error"));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // Comparing the bytes shows that the failed save did not replace or touch the earlier file.
    QCOMPARE(after.readAll(), before);
    // Hidden files are listed too, so a temporary file left behind by the failed save would be
    // found.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("run1.xlsx")});
}

void TstChartPages::runAgainstBoard()
{
    BoardSimOptions o;
    o.drift = false;
    o.cellCount = 8;
    o.sensorCount = 3;
    // Temperatures are given in tenths of a kelvin: 268.1 - 273.15 = -5.05 °C, and 2701 gives
    // -3.05 °C.
    o.temperature = 2681; // -5.05 °C
    o.mosTemperature = 2701;
    o.currentMa = -2500;
    FakeDialogs dialogs;
    BoardWindow board(o);
    QVERIFY(board.start(&dialogs));
    // The window exists only once start() has succeeded, so the references are taken after it.
    BMS_Window &w = *board.window;
    Ui_MainWindow *ui = board.ui;
    QVERIFY(!ui->set_and_version->isTabEnabled(4));
    emit w.setOperationLevel(2);
    QVERIFY(ui->set_and_version->isTabEnabled(4));
    QVERIFY(ui->set_and_version->isTabEnabled(5));

    board.pressOpen(QStringLiteral("115200"));
    // The connect button becomes available some time after the port is opened, so the click has to
    // wait for it.
    QTRY_VERIFY_WITH_TIMEOUT(ui->connent_bms_button->isEnabled(), 20000);
    QTest::mouseClick(ui->connent_bms_button, Qt::LeftButton);

    // Samples every second; lines once two redraws have seen two samples.
    // A page is drawn while it is on screen, and at once when it comes back.
    VolChartsView *vol = w.voltageChart();
    CurrTempChartsView *cur = w.currentChart();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ui->set_and_version->setCurrentIndex(4);
    // The check for no lines comes first because last() must not be called on an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(!vol->lines().isEmpty() && vol->lines().last()->count() >= 2, 20000);
    QCOMPARE(cur->dischargeLine()->count(), 0); // off screen: not drawn
    // With the timer stopped, lines that appear after the tab change can only come from the page
    // being shown.
    cur->redrawTimer()->stop();
    ui->set_and_version->setCurrentIndex(5);
    // Drawn as it is shown, with the samples taken while it was off screen.
    QTRY_VERIFY(cur->dischargeLine()->count() >= 2);
    QCOMPARE(cur->sensorLines().size(), 3);
    QVERIFY(cur->sensorLines().last()->count() >= 2);
    // Needed again for the last check, which expects tester mode to stop a running timer.
    cur->redrawTimer()->start();
    // One snapshot is compared with each drawn point, which works because the simulated readings
    // stay constant.
    const PackState m = board.sim.model();
    QCOMPARE(vol->lines().size(), 8);
    for (int i = 0; i < 8; ++i) {
        for (const QPointF &p : vol->lines().at(i)->points())
            QCOMPARE(p.y(), double(m.cellVoltages.at(i)));
    }
    for (const QPointF &p : cur->dischargeLine()->points())
        QCOMPARE(p.y(), 2.5);
    // The board only discharges, so the charge line is present but flat at zero.
    for (const QPointF &p : cur->chargeLine()->points())
        QCOMPARE(p.y(), 0.0);
    for (QLineSeries *line : cur->sensorLines()) {
        // Readings pass through single precision, so they match to a thousandth of a degree and
        // not exactly.
        for (const QPointF &p : line->points())
            QVERIFY(qAbs(p.y() - (-5.05)) < 1e-3);
    }
    for (const QPointF &p : cur->mosLine()->points())
        QVERIFY(qAbs(p.y() - (-3.05)) < 1e-3);
    // Below 0 °C the temperature axis still holds every reading.
    QVERIFY(cur->temperatureAxis()->min() < -5.05);
    QVERIFY(cur->temperatureAxis()->max() > -3.05);
    // The full axis is the 2.5 A peak plus 5 percent, 2.625 A.
    QCOMPARE(cur->currentAxis()->max(), 2.5 * 1.05);

    // Save through the button, read back.
    const QString path = dir.filePath(QStringLiteral("board.xlsx"));
    dialogs.files << path;
    QTest::mouseClick(ui->charts_save_file, Qt::LeftButton);
    QCOMPARE(dialogs.boxes, QStringList{QStringLiteral("ok|save success")});
    // A separate library opens the workbook, so the file is checked against the format and not
    // just against the program's own writer.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "print(ws['I2'].value, ws['I5'].value, ws['I6'].value, ws['C13'].value, "
                                 "ws['L13'].value, ws['T12'].value, ws['W12'].value)"),
                  path});
    QVERIFY(python.waitForFinished(30000));
    // Row 12 holds headings and row 13 the first sample, with the current in mA. Eight cells fill
    // columns L to S, so the sensors start at T; three of them end at V, which leaves W12 empty
    // and printed as None.
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
             QStringLiteral("VT-12345 8 3 -2500 %1 temp 1 (℃) None").arg(m.cellVoltages.at(0)));

    w.enterTesterMode();
    QVERIFY(!vol->redrawTimer()->isActive());
    QVERIFY(!cur->redrawTimer()->isActive());
}

QTEST_MAIN(TstChartPages)
#include "tst_chartpages.moc"
