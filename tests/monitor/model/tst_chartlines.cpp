/*
 * Checks how a plotted line is thinned without visibly changing. dropHiddenPoints runs over a
 * table of lines; each result is compared with the exact points where its row gives them, then
 * held to a size limit, the same ends, the original order and half a pixel of vertical distance
 * from each original point. windowLine is tested with fewer samples than columns, with more, and
 * with none.
 */
#include <QtTest>

#include "chartlines.h"

#include <cmath>
#include <random>

namespace {

// The distance up or down from p to the nearest segment of the line over
// p's x; infinity when no segment reaches p's x.
double verticalGap(const QVector<QPointF> &line, QPointF p)
{
    // Stays infinite when the line does not reach p's x, so a line cut short fails the half-pixel
    // check.
    double gap = std::numeric_limits<double>::infinity();
    for (int i = 1; i < line.size(); ++i) {
        const QPointF a = line.at(i - 1);
        const QPointF b = line.at(i);
        if (p.x() < a.x() || p.x() > b.x())
            continue;
        // A vertical segment would divide by zero below. It covers a range of y instead: a point
        // within the range has gap 0, one outside is measured to the nearer end.
        if (a.x() == b.x()) {
            const double low = std::min(a.y(), b.y());
            const double high = std::max(a.y(), b.y());
            gap = std::min(gap, p.y() < low ? low - p.y() : p.y() > high ? p.y() - high : 0.0);
        } else {
            // The segment's height at p's x: from (0, 0) to (10, 5), a point (4, 3) meets y = 2
            // and has a gap of 1.
            const double y = a.y() + (b.y() - a.y()) * (p.x() - a.x()) / (b.x() - a.x());
            gap = std::min(gap, std::fabs(p.y() - y));
        }
    }
    return gap;
}

bool isSubsequence(const QVector<QPointF> &part, const QVector<QPointF> &whole)
{
    int j = 0;
    for (const QPointF &p : part) {
        while (j < whole.size() && whole.at(j) != p)
            ++j;
        if (j == whole.size())
            return false;
        // Steps past the match, so a point that occurs twice in `part` must occur twice in
        // `whole`.
        ++j;
    }
    return true;
}

}

class TstChartLines : public QObject
{
    Q_OBJECT
private slots:
    void dropHiddenPointsKeepsTheLineWithinHalfAPixel_data();
    void dropHiddenPointsKeepsTheLineWithinHalfAPixel();
    void windowLineCarriesTheSamplesUntilTheyOutnumberTheColumns();
};

void TstChartLines::dropHiddenPointsKeepsTheLineWithinHalfAPixel_data()
{
    QTest::addColumn<QVector<QPointF>>("line");
    QTest::addColumn<double>("pixel");
    QTest::addColumn<QVector<QPointF>>("kept"); // empty: only the bounds are checked
    QTest::addColumn<int>("most");

    QVector<QPointF> ramp;
    QVector<QPointF> sine;
    QVector<QPointF> walk;
    QVector<QPointF> spike;
    // The fixed seed gives the same walk on each run.
    std::mt19937 random(11);
    std::normal_distribution<double> step(0, 3);
    double y = 0;
    for (int i = 0; i < 2000; ++i) {
        ramp.append({double(i), 0.5 * i});
        sine.append({1000.0 * i, 3300 + 40 * std::sin(i / 50.0)});
        y += step(random);
        walk.append({double(i), y});
        spike.append({double(i), i == 500 ? 100.0 : 0.0});
    }
    const QVector<QPointF> stairs = {{0, 0}, {1, 0}, {1, 10}, {2, 10}, {3, 10}};

    QTest::newRow("ramp") << ramp << 1.0 << QVector<QPointF>{ramp.first(), ramp.last()} << 2;
    QTest::newRow("sine, 7.5 mV a pixel") << sine << 7.5 << QVector<QPointF>() << 200;
    QTest::newRow("random walk") << walk << 2.0 << QVector<QPointF>() << 2000;
    // The zeros beside the spike have to stay: without (499, 0) the line would climb from (0, 0)
    // straight to (500, 100) and be 50 off at x = 250.
    QTest::newRow("one sample's spike")
        << spike << 1.0 << QVector<QPointF>{{0, 0}, {499, 0}, {500, 100}, {501, 0}, {1999, 0}} << 5;
    // (2, 10) lies on the line from (1, 10) to (3, 10) and goes; both points at x = 1 stay, as
    // they form the step.
    QTest::newRow("step at one x") << stairs << 1.0 << QVector<QPointF>{{0, 0}, {1, 0}, {1, 10}, {3, 10}} << 4;
    QTest::newRow("no pixel yet") << stairs << 0.0 << stairs << 5;
}

void TstChartLines::dropHiddenPointsKeepsTheLineWithinHalfAPixel()
{
    QFETCH(QVector<QPointF>, line);
    QFETCH(double, pixel);
    QFETCH(QVector<QPointF>, kept);
    QFETCH(int, most);

    QVector<QPointF> drawn = line;
    dropHiddenPoints(drawn, pixel);
    if (!kept.isEmpty())
        QCOMPARE(drawn, kept);
    QVERIFY2(drawn.size() <= most, qPrintable(QString::number(drawn.size())));
    QCOMPARE(drawn.first(), line.first());
    QCOMPARE(drawn.last(), line.last());
    QVERIFY(isSubsequence(drawn, line));
    for (const QPointF &p : line) {
        const double gap = verticalGap(drawn, p);
        // The 1e-9 allows for rounding in the interpolation; at 7.5 a pixel the limit is 3.75.
        QVERIFY2(gap <= pixel / 2 + 1e-9, qPrintable(QStringLiteral("(%1, %2) is %3 off").arg(p.x()).arg(p.y()).arg(gap)));
    }
}

void TstChartLines::windowLineCarriesTheSamplesUntilTheyOutnumberTheColumns()
{
    SampleSeries series;
    for (int i = 0; i < 3000; ++i)
        series.append(1000.0 * i, float(i % 100));
    // An empty rectangle still gives a usable column count, and a pixel of 0, with which
    // dropHiddenPoints keeps each point, as the "no pixel yet" row shows.
    const PlotScale unlaid = plotScale(QRectF(), 4500);
    QCOMPARE(unlaid.columns, 200);
    QCOMPARE(unlaid.pixel, 0.0);
    const PlotScale scale = plotScale(QRectF(0, 0, 400, 300), 300);
    QCOMPARE(scale.columns, 400);
    QCOMPARE(scale.pixel, 1.0);

    // 101 samples inside, one either side: exactly the samples.
    const WindowLine few = windowLine(series, 100000, 200500, scale);
    // Samples 100 to 200 lie inside the window; with 99 and 201 that makes 103, well below the 400
    // columns.
    QVERIFY(!few.reduced);
    QCOMPARE(few.points.size(), 103);
    for (int k = 0; k < few.points.size(); ++k)
        QCOMPARE(few.points.at(k), series.at(99 + k));

    const WindowLine many = windowLine(series, 0, 2999000, scale);
    QVERIFY(many.reduced);
    // 3000 samples exceed 400 columns, so at most 801 points may remain, while the first and last
    // samples keep their places.
    QVERIFY(many.points.size() <= 2 * scale.columns + 1);
    QCOMPARE(many.points.first().x(), 0.0);
    QCOMPARE(many.points.last().x(), 2999000.0);
    QVERIFY(windowLine(SampleSeries(), 0, 1000, scale).points.isEmpty());
}

QTEST_MAIN(TstChartLines)
#include "tst_chartlines.moc"
