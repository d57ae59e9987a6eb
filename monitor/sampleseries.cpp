#include "monitor/sampleseries.h"

#include <algorithm>

namespace {

void widen(SampleSeries::Range &range, double low, double high)
{
    range.low = std::min(range.low, low);
    range.high = std::max(range.high, high);
}

}

void SampleSeries::append(double x, float y)
{
    const int at = offset(count);
    if (at == 0) {
        blocks.append(std::make_shared<Block>());
    } else if (blocks.last().use_count() > 1) {
        // A copy holds the unfinished block: keep its points as they were.
        blocks.last() = std::make_shared<Block>(*blocks.last());
    }
    Block &b = *blocks.last();
    b.x[at] = x;
    b.y[at] = y;
    const double value = y;
    Range &group = b.groups[at >> groupBits];
    if ((at & (groupSize - 1)) == 0)
        group = {value, value};
    else
        widen(group, value, value);
    if (at == 0)
        b.whole = {value, value};
    else
        widen(b.whole, value, value);
    ++count;
}

void SampleSeries::clear()
{
    blocks.clear();
    count = 0;
}

qint64 SampleSeries::lowerBound(double value) const
{
    qint64 low = 0;
    qint64 high = count;
    while (low < high) {
        const qint64 middle = low + (high - low) / 2;
        if (x(middle) < value)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

SampleSeries::Range SampleSeries::yRange(qint64 first, qint64 last) const
{
    Range range = {y(first), y(first)};
    qint64 i = first;
    while (i < last) {
        const Block &b = block(i);
        const int at = offset(i);
        if (at == 0 && last - i >= blockSize) {
            widen(range, b.whole.low, b.whole.high);
            i += blockSize;
        } else if ((at & (groupSize - 1)) == 0 && last - i >= groupSize) {
            const Range &group = b.groups[at >> groupBits];
            widen(range, group.low, group.high);
            i += groupSize;
        } else {
            widen(range, double(b.y[at]), double(b.y[at]));
            ++i;
        }
    }
    return range;
}

QVector<QPointF> SampleSeries::envelope(qint64 first, qint64 last, int points) const
{
    QVector<QPointF> line;
    const qint64 n = last - first;
    if (n <= 0)
        return line;
    if (n <= points) {
        line.reserve(int(n));
        for (qint64 i = first; i < last; ++i)
            line.append(at(i));
        return line;
    }
    const int groups = std::max(1, points / 2);
    line.reserve(groups * 2);
    for (int g = 0; g < groups; ++g) {
        const qint64 from = first + n * g / groups;
        const qint64 to = first + n * (g + 1) / groups;
        const Range range = yRange(from, to);
        // Low then high on a rising stretch, high then low on a falling one,
        // so a steady slope draws as a line and not as a saw.
        const bool rising = y(to - 1) >= y(from);
        line.append({x(from), rising ? range.low : range.high});
        line.append({x(to - 1), rising ? range.high : range.low});
    }
    return line;
}
