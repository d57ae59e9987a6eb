#include "chartlines.h"

#include <algorithm>
#include <limits>

namespace {

enum Level { High, Low, Rise, Fall };

// Red, green and blue per sextant of the hue.
constexpr Level sextants[6][3] = {
    {High, Rise, Low}, {Fall, High, Low}, {Low, High, Rise},
    {Low, Fall, High}, {Rise, Low, High}, {High, Low, Fall},
};

}

QString LineColor::styleSheet() const
{
    return QStringLiteral("color: rgb(%1,%2,%3);").arg(red).arg(green).arg(blue);
}

QVector<LineColor> ColorWheel::colors(int count) const
{
    QVector<LineColor> wheel;
    // Counts come as one byte, so the step is at least 1.
    if (count <= 0 || count > 360)
        return wheel;
    const int step = 360 / count;
    for (int hue = 0; hue < 360; hue += step) {
        const float x = float(hue % 60) * slope;
        quint8 channel[3];
        for (int c = 0; c < 3; ++c) {
            switch (sextants[hue / 60][c]) {
            case High: channel[c] = high; break;
            case Low: channel[c] = low; break;
            case Rise: channel[c] = quint8(riseBase + x); break;
            case Fall: channel[c] = quint8(fallBase - x); break;
            }
        }
        wheel.append({channel[0], channel[1], channel[2]});
    }
    return wheel;
}

PlotScale plotScale(const QRectF &plotArea, double axisSpan)
{
    constexpr int unlaidColumns = 200;
    const int columns = plotArea.width() >= 1 ? int(plotArea.width()) : unlaidColumns;
    return {columns, plotArea.height() >= 1 ? axisSpan / plotArea.height() : 0};
}

WindowLine windowLine(const SampleSeries &copy, double from, double to, const PlotScale &scale)
{
    if (copy.isEmpty())
        return {{}, false};
    const qint64 first = std::max<qint64>(0, copy.lowerBound(from) - 1);
    const qint64 last = std::min(copy.size(), copy.lowerBound(to) + 1);
    return {copy.envelope(first, last, scale.columns, scale.pixel), last - first > scale.columns};
}

void dropHiddenPoints(QVector<QPointF> &line, double pixel)
{
    const double tolerance = pixel / 2;
    if (line.size() < 3 || !(tolerance > 0))
        return;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The kept points go to the front of the vector. From the last kept point
    // (the anchor) every slope inside [low, high] passes within the tolerance
    // of each point dropped since; `pending` is the furthest point reached.
    int kept = 0;
    int pending = -1;
    double low = -infinity;
    double high = infinity;
    for (int i = 1; i < line.size(); ++i) {
        const QPointF anchor = line.at(kept);
        const QPointF p = line.at(i);
        const double dx = p.x() - anchor.x();
        if (dx > 0) {
            const double slope = (p.y() - anchor.y()) / dx;
            if (slope >= low && slope <= high) {
                low = std::max(low, (p.y() - tolerance - anchor.y()) / dx);
                high = std::min(high, (p.y() + tolerance - anchor.y()) / dx);
                pending = i;
                continue;
            }
        }
        // p leaves the band: the pending point is kept and p is seen again
        // from it; a point straight above the anchor is kept as it is.
        low = -infinity;
        high = infinity;
        if (pending >= 0) {
            line[++kept] = line.at(pending);
            pending = -1;
            --i;
        } else {
            line[++kept] = p;
        }
    }
    if (pending >= 0)
        line[++kept] = line.at(pending);
    line.resize(kept + 1);
}
