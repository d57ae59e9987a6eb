#include "sampleseries.h"

#include <algorithm>
#include <limits>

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
    const auto addTo = [x, y](Summary &run, bool first) {
        if (first) {
            run = {x, x, y, y, y, y};
        } else {
            run.lastX = x;
            run.lastY = y;
            widen(run, y, y);
        }
    };
    add(b.fine[at >> fineBits], (at & ((1 << fineBits) - 1)) == 0);
    addTo(b.coarse[at >> coarseBits], (at & ((1 << coarseBits) - 1)) == 0);
    addTo(b.whole, at == 0);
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
    const Summary run = summary(first, last);
    return {double(run.low), double(run.high)};
}

SampleSeries::Summary SampleSeries::summary(qint64 first, qint64 last) const
{
    constexpr int fine = 1 << fineBits;
    constexpr int coarse = 1 << coarseBits;
    Summary run{0, 0, 0, 0, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    // The ends come from the first and the last summary taken, else from
    // the points themselves.
    bool opened = false;
    qint64 tail = -1;
    const auto take = [&](const Summary &part) {
        if (!opened) {
            run.firstX = part.firstX;
            run.firstY = part.firstY;
            opened = true;
        }
        run.lastX = part.lastX;
        run.lastY = part.lastY;
        tail = -1;
        widen(run, part.low, part.high);
    };
    qint64 i = first;
    while (i < last) {
        const Block &b = block(i);
        const int at = offset(i);
        const qint64 left = last - i;
        if (at == 0 && left >= blockSize) {
            take(b.whole);
            i += blockSize;
            continue;
        }
        if ((at & (coarse - 1)) == 0 && left >= coarse) {
            take(b.coarse[at >> coarseBits]);
            i += coarse;
            continue;
        }
        if (!opened) {
            run.firstX = b.x[at];
            run.firstY = b.y[at];
            opened = true;
        }
        if ((at & (fine - 1)) == 0 && left >= fine) {
            const YRange &group = b.fine[at >> fineBits];
            widen(run, group.low, group.high);
            i += fine;
        } else {
            widen(run, b.y[at], b.y[at]);
            ++i;
        }
        tail = i - 1;
    }
    if (tail >= 0) {
        run.lastX = x(tail);
        run.lastY = float(y(tail));
    }
    return run;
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
    // Column edges fall on the stored groups' edges when columns are wider
    // than a group, so a column's range is read from whole groups.
    const qint64 perColumn = n / groups;
    const qint64 edgeStep = perColumn >= blockSize                 ? blockSize
                            : perColumn >= (qint64(1) << coarseBits) ? qint64(1) << coarseBits
                            : perColumn >= (qint64(1) << fineBits)   ? qint64(1) << fineBits
                                                                     : 1;
    const auto edge = [&](int g) {
        if (g == groups)
            return last;
        return std::max(first, (first + n * g / groups) / edgeStep * edgeStep);
    };
    line.reserve(groups * 2 + 1);
    for (int g = 0; g < groups; ++g) {
        const qint64 from = edge(g);
        const qint64 to = edge(g + 1);
        if (from >= to)
            continue;
        const Summary run = summary(from, to);
        const double low = run.low;
        const double high = run.high;
        if (high - low < flat) {
            line.append({run.firstX, (low + high) / 2});
            continue;
        }
        // Low then high on a rising stretch, high then low on a falling one,
        // so a steady slope draws as a line and not as a saw.
        const bool rising = run.lastY >= run.firstY;
        line.append({run.firstX, rising ? low : high});
        line.append({run.lastX, rising ? high : low});
    }
    // The line reaches the last sample, also after a flat group.
    if (line.last().x() < x(last - 1))
        line.append(at(last - 1));
    return line;
}
