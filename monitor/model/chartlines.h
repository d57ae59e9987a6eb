#ifndef CHARTLINES_H
#define CHARTLINES_H

#include "sampleseries.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

// What the two chart pages share about their lines: the colour wheels, the
// style sheet of a line's check box and the points a plot can show.
struct LineColor
{
    quint8 red;
    quint8 green;
    quint8 blue;

    QColor color() const { return QColor(red, green, blue); }
    QString styleSheet() const;
};

// One colour every 360 / count degrees of hue, from red on: more than count
// colours when the step does not divide 360. The high and low levels and the
// ramp (a rise of `slope` per degree from `riseBase`, a fall from `fallBase`)
// make a bright wheel for the cells and a pale one for the sensors.
struct ColorWheel
{
    float slope;
    quint8 high;
    quint8 low;
    float riseBase;
    float fallBase;

    QVector<LineColor> colors(int count) const;
};

constexpr ColorWheel cellWheel{4.25f, 254, 0, 0.0f, 255.0f};
// The slope is the float just below 1.7.
constexpr ColorWheel sensorWheel{1.6999999f, 203, 101, 102.0f, 204.0f};

// What a plot can show of a line: one point per pixel column, and the value
// one pixel of its height stands for on the line's axis. A plot that is not
// laid out yet counts 200 columns.
struct PlotScale
{
    int columns;
    double pixel;
};

PlotScale plotScale(const QRectF &plotArea, double axisSpan);

// The points of a copy inside [from, to] with one point either side, at most
// a low and a high per pixel column; `reduced` when there were more points
// than columns. The cost depends on the plot, not on the recording's length.
struct WindowLine
{
    QVector<QPointF> points;
    bool reduced;
};

WindowLine windowLine(const SampleSeries &copy, double from, double to, const PlotScale &scale);

// Drops the points that lie within half a pixel, up or down, of the straight
// line joining the points kept around them: smooth stretches of a reduced
// line then cost a few segments instead of two per column.
void dropHiddenPoints(QVector<QPointF> &line, double pixel);

#endif
