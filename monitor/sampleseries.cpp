#include "monitor/sampleseries.h"

#include <algorithm>

namespace {

template<typename Range, typename T>
void widen(Range &range, T low, T high)
{
    range.low = std::min(range.low, low);
    range.high = std::max(range.high, high);
}

}

void SampleSeries::append(double x, float y)
{
    if (!storage || storage->count != count)
        detach();
    const int at = offset(count);
    if (at == 0)
        storage->blocks.append(std::make_shared<Block>());
    Block &b = *storage->blocks.last();
    b.x[at] = x;
    b.y[at] = y;
    // A group's range starts afresh with its first point.
    const auto add = [y](YRange &range, bool first) {
        if (first)
            range = {y, y};
        else
            widen(range, y, y);
    };
    add(b.fine[at >> fineBits], (at & ((1 << fineBits) - 1)) == 0);
    add(b.coarse[at >> coarseBits], (at & ((1 << coarseBits) - 1)) == 0);
    add(b.whole, at == 0);
    ++count;
    ++storage->count;
}

void SampleSeries::detach()
{
    // Another series sharing the storage appended past this one's points (or
    // there is none yet): own storage, sharing the full blocks and laying
    // the unfinished one out again so its ranges hold only this one's points.
    const auto previous = storage;
    const qint64 points = count;
    storage = std::make_shared<Storage>();
    count = 0;
    if (!previous)
        return;
    const int full = int(points >> blockBits);
    storage->blocks = previous->blocks.mid(0, full);
    storage->count = count = qint64(full) << blockBits;
    if (count < points) {
        const Block &last = *previous->blocks.at(full);
        for (int i = 0; count < points; ++i)
            append(last.x[i], last.y[i]);
    }
}

void SampleSeries::clear()
{
    storage.reset();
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
    constexpr int fine = 1 << fineBits;
    constexpr int coarse = 1 << coarseBits;
    YRange range = {float(y(first)), float(y(first))};
    qint64 i = first;
    while (i < last) {
        const Block &b = block(i);
        const int at = offset(i);
        const qint64 left = last - i;
        if (at == 0 && left >= blockSize) {
            widen(range, b.whole.low, b.whole.high);
            i += blockSize;
        } else if ((at & (coarse - 1)) == 0 && left >= coarse) {
            const YRange &group = b.coarse[at >> coarseBits];
            widen(range, group.low, group.high);
            i += coarse;
        } else if ((at & (fine - 1)) == 0 && left >= fine) {
            const YRange &group = b.fine[at >> fineBits];
            widen(range, group.low, group.high);
            i += fine;
        } else {
            widen(range, b.y[at], b.y[at]);
            ++i;
        }
    }
    return {double(range.low), double(range.high)};
}

QVector<QPointF> SampleSeries::envelope(qint64 first, qint64 last, int columns, double flat) const
{
    QVector<QPointF> line;
    const qint64 n = last - first;
    if (n <= 0)
        return line;
    if (n <= columns) {
        line.reserve(int(n));
        for (qint64 i = first; i < last; ++i)
            line.append(at(i));
        return line;
    }
    const int groups = std::max(1, columns);
    line.reserve(groups * 2 + 1);
    for (int g = 0; g < groups; ++g) {
        const qint64 from = first + n * g / groups;
        const qint64 to = first + n * (g + 1) / groups;
        const Range range = yRange(from, to);
        if (range.high - range.low < flat) {
            line.append({x(from), (range.low + range.high) / 2});
            continue;
        }
        // Low then high on a rising stretch, high then low on a falling one,
        // so a steady slope draws as a line and not as a saw.
        const bool rising = y(to - 1) >= y(from);
        line.append({x(from), rising ? range.low : range.high});
        line.append({x(to - 1), rising ? range.high : range.low});
    }
    // The line reaches the last sample, also after a flat group.
    if (line.last().x() < x(last - 1))
        line.append(at(last - 1));
    return line;
}
