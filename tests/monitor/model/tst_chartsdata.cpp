/*
 * Feeds reports into a ChartsData store by hand and checks what its series, counters and extremes
 * hold afterwards. Voltage and temperature reports wait in the store until timerUp() turns them
 * into one sample, so the tests call timerUp() themselves instead of waiting for the timer. A new
 * cell or sensor count empties the series, while the extremes survive it. The last two tests drive
 * SampleSeries directly: its ranges and its reduced point list are compared with a plain list of
 * the same values, and its copies are checked for independence.
 */
#include <QtTest>
#include <QTimer>

#include <random>

#include "chartsdata.h"

// The sample store: when a tick takes a sample, what a count change wipes,
// the extremes, and the block series beneath it.
class TstChartsData : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot named with the _data suffix first, then calls the slot of the same name
    // once for each row, so the two names have to stay in step.
    void tickTakesOneSampleOfFreshReports_data();
    void tickTakesOneSampleOfFreshReports();
    void countChangeWipesEverySeries();
    void extremesOnlyWiden();
    void intervalAndClear();
    void seriesRangeAndEnvelopeMatchThePoints();
    void copyKeepsItsPointsWhenTheOriginalChanges();
};

// In the rows that expect no sample, either a report length differs from the count set in the
// store or one of the counts is zero. With 4 cells and 3 voltages, for example, the tick has to
// take nothing at all, even though the temperature report is right.
void TstChartsData::tickTakesOneSampleOfFreshReports_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("sensors");
    QTest::addColumn<int>("voltages");     // length of the voltage report
    QTest::addColumn<int>("temperatures"); // length of the temperature report
    QTest::addColumn<int>("samples");
    QTest::newRow("fresh reports") << 4 << 2 << 4 << 2 << 1;
    QTest::newRow("short voltage report") << 4 << 2 << 3 << 2 << 0;
    QTest::newRow("long temperature report") << 4 << 2 << 4 << 3 << 0;
    // Here both lengths agree with the counts, so the zero count alone has to stop the sample; the
    // next row does the same for cells.
    QTest::newRow("no sensor") << 4 << 0 << 4 << 0 << 0;
    QTest::newRow("no cell") << 0 << 2 << 0 << 2 << 0;
}

void TstChartsData::tickTakesOneSampleOfFreshReports()
{
    QFETCH(int, cells);
    QFETCH(int, sensors);
    QFETCH(int, voltages);
    QFETCH(int, temperatures);
    QFETCH(int, samples);
    ChartsData store;
    // With the timer stopped, the two timerUp() calls below are the only ticks.
    store.sampleTimer()->stop();
    // A fixed clock makes the x value of the sample predictable: 1700000000123 ms is expected back
    // to the millisecond as a double.
    store.setClock([] { return qint64(1700000000123); });
    store.resetCellCount(quint8(cells));
    store.resetTempNumber(quint8(sensors));
    QList<quint16> v;
    for (int i = 0; i < voltages; ++i)
        v.append(quint16(3300 + i));
    QList<float> t;
    for (int j = 0; j < temperatures; ++j)
        t.append(20.5f + j);
    store.addVoltageData(v);
    store.addTemperatureData(t);
    store.addCurrentData(-1500);
    store.addMosTemperatureData(31.5f);
    store.timerUp();
    store.timerUp(); // no fresh reports: nothing more
    QCOMPARE(store.sampleCount(), qint64(cells ? samples : 0));
    // With no cells this loop has nothing to visit; the current and MOS series further down still
    // show that no sample was taken.
    for (int i = 0; i < store.cellSeries().size(); ++i) {
        QCOMPARE(store.cellSeries().at(i).size(), qint64(samples));
        // Point 0 exists only if a sample was taken, so it is read only then.
        if (samples)
            QCOMPARE(store.cellSeries().at(i).at(0), QPointF(1700000000123.0, 3300 + i));
    }
    for (int j = 0; j < store.temperatureSeries().size(); ++j) {
        QCOMPARE(store.temperatureSeries().at(j).size(), qint64(samples));
        if (samples)
            QCOMPARE(store.temperatureSeries().at(j).y(0), 20.5 + j);
    }
    QCOMPARE(store.currentSeries().size(), qint64(samples));
    QCOMPARE(store.mosTemperatureSeries().size(), qint64(samples));
    if (samples) {
        QCOMPARE(store.currentSeries().at(0), QPointF(1700000000123.0, -1500));
        QCOMPARE(store.mosTemperatureSeries().y(0), 31.5);
    }
}

// Five cells instead of four must empty the temperature, current and MOS series too, not just the
// cell series, so that the series stay equally long.
void TstChartsData::countChangeWipesEverySeries()
{
    ChartsData store;
    store.resetCellCount(4);
    store.resetTempNumber(2);
    // Both reports are sent again before each tick, because a tick without fresh ones adds no
    // sample.
    for (int k = 0; k < 3; ++k) {
        store.addVoltageData({1, 2, 3, 4});
        store.addTemperatureData({1, 2});
        store.timerUp();
    }
    QCOMPARE(store.sampleCount(), qint64(3));
    store.resetCellCount(4); // the same count keeps the samples
    store.resetTempNumber(2);
    QCOMPARE(store.sampleCount(), qint64(3));

    store.resetCellCount(5);
    QCOMPARE(store.cellSeries().size(), 5);
    QCOMPARE(store.sampleCount(), qint64(0));
    // The change of the cell count leaves the number of sensors at 2; only their points are gone.
    QCOMPARE(store.temperatureSeries().size(), 2);
    QVERIFY(store.temperatureSeries().at(0).isEmpty());
    QVERIFY(store.currentSeries().isEmpty());
    QVERIFY(store.mosTemperatureSeries().isEmpty());

    // The report now needs five voltages to match the new count. The tick gives the change of
    // sensor count below a sample to wipe.
    store.addVoltageData({1, 2, 3, 4, 5});
    store.addTemperatureData({1, 2});
    store.timerUp();
    store.resetTempNumber(3);
    QCOMPARE(store.sampleCount(), qint64(0));
    QCOMPARE(store.temperatureSeries().size(), 3);
}

void TstChartsData::extremesOnlyWiden()
{
    ChartsData store;
    // The start values are the wrong way round on purpose of the comparison: a first reading of 30
    // is below 100 and above -100, so it becomes both minimum and maximum.
    QCOMPARE(store.minTemperature(), 100.0f);
    QCOMPARE(store.maxTemperature(), -100.0f);
    store.addMosTemperatureData(30.0f);
    QCOMPARE(store.minTemperature(), 30.0f);
    QCOMPARE(store.maxTemperature(), 30.0f);
    store.resetTempNumber(2);
    // Sensor readings and the MOS reading share one pair of extremes: -4.5 replaces the minimum of
    // 30 set by the MOS value, and 41 the maximum.
    store.addTemperatureData({-4.5f, 41.0f});
    store.addTemperatureData({-90.0f, 0, 1}); // wrong length: ignored whole
    QCOMPARE(store.minTemperature(), -4.5f);
    QCOMPARE(store.maxTemperature(), 41.0f);

    // The magnitude counts, not the sign: 5000, then 12000 from -12000, and 3000 changes nothing.
    store.addCurrentData(5000);
    store.addCurrentData(-12000);
    store.addCurrentData(3000);
    QCOMPARE(store.maxAbsCurrent(), 12000u);
    // The magnitude of the smallest qint32 is 2147483648, one more than a qint32 can hold, so the
    // result has to be unsigned and the negation must not be done in 32 signed bits.
    store.addCurrentData(std::numeric_limits<qint32>::min());
    QCOMPARE(store.maxAbsCurrent(), 2147483648u);
    // Neither clearing the samples nor a new cell count resets the extremes.
    store.deleteAllData();
    store.resetCellCount(3);
    QCOMPARE(store.maxAbsCurrent(), 2147483648u);
    QCOMPARE(store.minTemperature(), -4.5f);
}

void TstChartsData::intervalAndClear()
{
    ChartsData store;
    QCOMPARE(store.sampleTimer()->interval(), 1000);
    QVERIFY(store.sampleTimer()->isActive());
    // The argument is in seconds and the timer works in milliseconds: 5 gives 5000.
    store.changeTakeInterval(5);
    QCOMPARE(store.sampleTimer()->interval(), 5000);
    QCOMPARE(store.sampleCount(), qint64(0));

    store.resetCellCount(1);
    store.resetTempNumber(1);
    store.addVoltageData({3000});
    store.addTemperatureData({25});
    store.timerUp();
    // Clearing removes the points but keeps one series per cell and sensor, unlike a change of
    // count, which also sets a new number of series.
    store.deleteAllData();
    QCOMPARE(store.sampleCount(), qint64(0));
    QCOMPARE(store.cellSeries().size(), 1);
    QCOMPARE(store.temperatureSeries().size(), 1);
    QVERIFY(store.currentSeries().isEmpty());
}

void TstChartsData::seriesRangeAndEnvelopeMatchThePoints()
{
    // The fixed seed gives the same engine sequence in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1000, 1000);
    SampleSeries series;
    QVector<double> ys;
    for (int i = 0; i < 5000; ++i) {
        // The value is rounded to float before it goes into both lists, so the expected doubles
        // match the stored points exactly.
        const float y = value(random);
        ys.append(y);
        series.append(1000.0 * i, y);
    }
    QCOMPARE(series.size(), qint64(5000));
    QCOMPARE(series.lowerBound(-1), qint64(0));
    // lowerBound() gives the first index whose x is not below the argument. Points lie 1000 apart,
    // so 2500 leads to index 3 at x 3000, and an x past the end gives the size.
    QCOMPARE(series.lowerBound(2500.0), qint64(3));
    QCOMPARE(series.lowerBound(1e12), qint64(5000));
    // Spans across group and block edges.
    const struct { qint64 first, last; } spans[] = {{0, 1}, {0, 5000}, {31, 33}, {1000, 2100}, {1023, 1025},
                                                    {17, 4999}, {2048, 3072}, {7, 9}, {8, 72}, {63, 129}, {60, 1100}};
    for (const auto &span : spans) {
        // Spans are half open: last is not part of the range, just as the end iterator is not part
        // of the expected one.
        const auto range = series.yRange(span.first, span.last);
        const auto begin = ys.begin() + span.first;
        const auto end = ys.begin() + span.last;
        QCOMPARE(range.low, *std::min_element(begin, end));
        QCOMPARE(range.high, *std::max_element(begin, end));
    }

    // No more points than columns: the points themselves.
    const QVector<QPointF> few = series.envelope(10, 60, 50);
    QCOMPARE(few.size(), 50);
    QCOMPARE(few.first(), QPointF(10000.0, ys.at(10)));
    QCOMPARE(few.last(), QPointF(59000.0, ys.at(59)));
    // More: two points per column carrying the column's extremes.
    const QVector<QPointF> many = series.envelope(0, 5000, 50);
    // 5000 points in 50 columns, two points each, make 100.
    QCOMPARE(many.size(), 100);
    QCOMPARE(many.first().x(), 0.0);
    QCOMPARE(many.last().x(), 4999000.0);
    // Column edges fall on the stored groups of 64 points.
    const int firstColumn = int(many.at(1).x() / 1000) + 1;
    // An even share would be 5000 / 50 = 100 points per column. The second point returned lies at
    // x 63000, so the first column ends at index 63 and holds 64 points.
    QCOMPARE(firstColumn, 64);
    // Either extreme may come first within a column, so the pair is sorted before the comparison.
    const auto first = std::minmax({many.at(0).y(), many.at(1).y()});
    QCOMPARE(first.first, *std::min_element(ys.begin(), ys.begin() + firstColumn));
    QCOMPARE(first.second, *std::max_element(ys.begin(), ys.begin() + firstColumn));
    const auto byY = [](QPointF a, QPointF b) { return a.y() < b.y(); };
    QCOMPARE(std::min_element(many.begin(), many.end(), byY)->y(), *std::min_element(ys.begin(), ys.end()));
    QCOMPARE(std::max_element(many.begin(), many.end(), byY)->y(), *std::max_element(ys.begin(), ys.end()));
    QVERIFY(series.envelope(5, 5, 50).isEmpty());
    // Columns flatter than a pixel are one point each; the others keep both ends.
    const QVector<QPointF> flat = series.envelope(0, 5000, 50, 1e9);
    // The last argument is the value height below which a column counts as flat. No column spans
    // more than 2000, far below 1e9, so each of the 50 gives one point, and the closing point of
    // the series makes 51.
    QCOMPARE(flat.size(), 51);
    QCOMPARE(flat.at(1).x(), 64000.0);
    QCOMPARE(flat.last(), QPointF(4999000.0, ys.last()));
    // With a height of 1e-9 no column is flat, so all keep two points.
    QCOMPARE(series.envelope(0, 5000, 50, 1e-9).size(), 100);

    // A steady slope stays a line, rising or falling.
    for (const double slope : {1.0, -1.0}) {
        SampleSeries ramp;
        for (int i = 0; i < 5000; ++i)
            ramp.append(i, float(slope * i));
        const QVector<QPointF> line = ramp.envelope(0, 5000, 50);
        // Multiplying by the slope turns the falling ramp into a rising one, so one check serves
        // both. If the lower extreme always came first, the falling ramp would zigzag and fail
        // here.
        for (int i = 1; i < line.size(); ++i)
            QVERIFY(slope * line.at(i).y() >= slope * line.at(i - 1).y());
    }
}

void TstChartsData::copyKeepsItsPointsWhenTheOriginalChanges()
{
    SampleSeries series;
    for (int i = 0; i < 1500; ++i)
        series.append(i, i);
    // 1500 is 23 groups of 64 and 28 points more, so the copy is made in the middle of a group
    // that the original then goes on filling.
    const SampleSeries copy = series;
    for (int i = 1500; i < 3000; ++i)
        series.append(i, -i);
    QCOMPARE(copy.size(), qint64(1500));
    QCOMPARE(copy.y(1499), 1499.0);
    // The original now holds -1500 and lower in the same group; the copy's range must not pick
    // those up.
    QCOMPARE(copy.yRange(1024, 1500).low, 1024.0);
    QCOMPARE(series.y(1500), -1500.0);
    QCOMPARE(series.y(1499), 1499.0);
    series.clear();
    QCOMPARE(copy.y(0), 0.0);
    QCOMPARE(copy.yRange(0, 1500).high, 1499.0);

    // Both sides of a copy append: each keeps its own points and ranges,
    // also within a group the other had started.
    SampleSeries left;
    // 1030 is not a multiple of 64 either, so left and right both continue the group that starts
    // at index 1024.
    for (int i = 0; i < 1030; ++i)
        left.append(i, 1);
    SampleSeries right = left;
    left.append(1030, 500);
    right.append(1030, -500);
    left.append(1031, 2);
    QCOMPARE(left.y(1030), 500.0);
    QCOMPARE(right.y(1030), -500.0);
    QCOMPARE(right.size(), qint64(1031));
    const auto rightRange = right.yRange(0, 1031);
    QCOMPARE(rightRange.low, -500.0);
    QCOMPARE(rightRange.high, 1.0);
    right.append(1031, 3);
    // From index 1024 on, left holds ones, 500 and 2, while right holds ones, -500 and 3.
    QCOMPARE(left.yRange(1024, 1032).high, 500.0);
    QCOMPARE(right.yRange(1024, 1032).high, 3.0);
}

QTEST_MAIN(TstChartsData)
#include "tst_chartsdata.moc"
