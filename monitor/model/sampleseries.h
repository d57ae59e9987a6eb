#ifndef SAMPLESERIES_H
#define SAMPLESERIES_H

#include <QPointF>
#include <QVector>

#include <memory>

// An append-only time series of (x, y) points, x non-decreasing and y in
// single precision (the board's figures are whole millivolts and
// single-precision temperatures; currents past 16,777 A round). Points sit in
// blocks of fixed size in a storage that a copy shares: the copy only reads
// the points it had, which never change, so copying costs one pointer and the
// original goes on appending in place. Each block keeps the y range of its
// groups of points, so the range of any span is found without visiting every
// point.
class SampleSeries
{
public:
    struct Range
    {
        double low;
        double high;
    };

    void append(double x, float y);
    void clear();
    qint64 size() const { return count; }
    bool isEmpty() const { return count == 0; }
    double x(qint64 index) const { return block(index).x[offset(index)]; }
    double y(qint64 index) const { return double(block(index).y[offset(index)]); }
    QPointF at(qint64 index) const { return {x(index), y(index)}; }

    // First index whose x is not below the given one (size() if none).
    qint64 lowerBound(double x) const;
    // Range of y over [first, last); the span must not be empty.
    Range yRange(qint64 first, qint64 last) const;

    // The points of [first, last) as a line for `columns` pixel columns: the
    // points themselves when there are no more of them than columns, else per
    // column its lowest and highest y at the column's first and last x, in the
    // column's direction; a column whose y spans less than `flat` is one point
    // at its first x. At most 2 * columns + 1 points.
    QVector<QPointF> envelope(qint64 first, qint64 last, int columns, double flat = 0) const;

private:
    static constexpr int blockBits = 10;
    static constexpr qint64 blockSize = qint64(1) << blockBits;
    static constexpr int fineBits = 3;
    static constexpr int coarseBits = 6;

    struct YRange
    {
        float low;
        float high;
    };

    // A run of points by its two ends and its y range.
    struct Summary
    {
        double firstX;
        double lastX;
        float firstY;
        float lastY;
        float low;
        float high;
    };

    // The y range of every 8 points and the summary of every 64 and of the
    // whole block: a span takes a few steps per level at its two ends, and
    // one on group edges reads no point at all.
    struct Block
    {
        double x[blockSize];
        float y[blockSize];
        YRange fine[blockSize >> fineBits];
        Summary coarse[blockSize >> coarseBits];
        Summary whole;
    };

    Summary summary(qint64 first, qint64 last) const;

    // The points of every series sharing it; `count` is how many were
    // appended, the most any of those series holds.
    struct Storage
    {
        QVector<std::shared_ptr<Block>> blocks;
        qint64 count = 0;
    };

    const Block &block(qint64 index) const { return *storage->blocks[int(index >> blockBits)]; }
    static int offset(qint64 index) { return int(index & (blockSize - 1)); }
    void detach();

    std::shared_ptr<Storage> storage;
    qint64 count = 0;
};

#endif
