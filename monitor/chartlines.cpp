/*
 * Prepares what a chart needs to draw its lines: colours spread round the hue circle, a point
 * budget from the plot's width, the axis value of one pixel, and whether OpenGL can be used. The
 * colour wheel's result feeds the check box rebuild, which takes one colour per line by index.
 */
#include "monitor/chartlines.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLayout>
#include <QOffscreenSurface>
#include <QOpenGLContext>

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
    // The division rounds down, so the wheel never has fewer colours than asked for but may have
    // more: 7 gives a step of 51, hues 0 to 357 and 8 colours.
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

int linePointBudget(double plotWidth)
{
    constexpr int minimumPoints = 200;
    // Multiplying before dividing keeps the fraction: a width of 600 gives 400 points, while 300
    // or less gives the minimum of 200.
    return qMax(minimumPoints, int(plotWidth) * 2 / 3);
}

double onePixel(double axisSpan, double plotHeight)
{
    return plotHeight >= 1 ? axisSpan / plotHeight : 0;
}

bool chartOpenGlAvailable()
{
    // The static makes the probe run once, on the first call, and keeps its answer for the life of
    // the process.
    static const bool available = [] {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return false;
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.create();
        const bool current = context.makeCurrent(&surface);
        if (current)
            context.doneCurrent();
        return current;
    }();
    return available;
}

QList<QCheckBox *> rebuildLineCheckBoxes(const QList<QCheckBox *> &old, const QVector<LineColor> &colors,
                                         int count, QWidget *contents, QLayout *layout)
{
    constexpr int pitch = 22;
    constexpr int height = 16;
    // The old boxes are gone after this, so the caller must replace its list with the returned
    // one. The colours must number at least count, as they are read by index.
    qDeleteAll(old);
    contents->setMinimumHeight(count * pitch);
    QList<QCheckBox *> boxes;
    for (int i = 0; i < count; ++i) {
        auto *box = new QCheckBox;
        box->setStyleSheet(colors.at(i).styleSheet());
        box->setText(QString::number(i + 1) + QStringLiteral(" ----------"));
        box->setChecked(true);
        box->setMinimumHeight(height);
        box->setMaximumHeight(height);
        layout->addWidget(box);
        boxes.append(box);
    }
    return boxes;
}
