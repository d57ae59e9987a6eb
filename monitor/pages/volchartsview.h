#ifndef VOLCHARTSVIEW_H
#define VOLCHARTSVIEW_H

#include "chartlines.h"
#include "sampleseries.h"

#include <QList>
#include <QPoint>
#include <QVector>
#include <QtCharts/QChartView>

#include "ui_mainwindow.h"

class ChartsData;
class QCheckBox;
class QTimer;
namespace QtCharts {
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
}

// The cell voltage chart of the page voltage_line: one line per cell over
// time. It follows the newest samples until a zoom, a wheel turn or a mouse
// press freezes it; reset follows again.
class VolChartsView : public QtCharts::QChartView
{
    Q_OBJECT
public:
    static constexpr quint32 maxZoom = 1024;

    VolChartsView(const Ui_MainWindow &form, ChartsData *store, QWidget *parent = nullptr);
    ~VolChartsView() override;

    QTimer *redrawTimer() const { return timer; }
    quint32 zoom() const { return zoomLevel; }
    bool followLatest() const { return follow; }
    const QList<QtCharts::QLineSeries *> &lines() const { return cellLines; }
    const QList<QCheckBox *> &lineCheckBoxes() const { return checkBoxes; }
    const QVector<LineColor> &colors() const { return lineColors; }
    QtCharts::QDateTimeAxis *timeAxis() const { return timeAxisPtr; }
    QtCharts::QValueAxis *voltageAxis() const { return voltageAxisPtr; }

public slots:
    void getOperationLevel(quint8 level);
    void onVoltageChartsLineSelectAllChanged(int state);
    void onVoltageChartsLineSelectChanged(int state);
    void onVoltageChartsClearClicked();
    void onVoltageChartsVBarChanged(int value);
    void onVoltageChartsHBarChanged(int value);
    void onVoltageChartsShrinkClicked();
    void onVoltageChartsEnlargeClicked();
    void onVoltageChartsResetClicked();
    void setCellCount(quint8 count);
    void timerOut();
    void takeIntervalChange(int seconds);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildCellLineColors(int count);
    void rebuildCellLineSelectors(int count);
    void freezeAtZoom();
    // Each redraw draws what the one before took, then takes the latest
    // samples (while following); a page off screen only takes them.
    void takeLatest();

    Ui_MainWindow ui;
    bool redrawWhenShown = false; // a redraw fell due while the page was off screen
    QList<QtCharts::QLineSeries *> cellLines;
    QList<QCheckBox *> checkBoxes;
    QCheckBox *allLinesBox;
    QList<bool> visible;
    ChartsData *store;
    // The cell series as they were at the last redraw that followed; they
    // share the store's points and keep them when the store deletes its own.
    QVector<SampleSeries> copies;
    qint64 sampleCount = 0;
    quint8 cellCount = 0;
    bool rebuilt = false;
    // The lines show the copies in the axes' window on this plot: a frozen
    // page that did not move has nothing to draw again.
    bool linesCurrent = false;
    QRectF drawnPlot;
    QVector<LineColor> lineColors;
    QtCharts::QDateTimeAxis *timeAxisPtr = nullptr;
    QtCharts::QValueAxis *voltageAxisPtr = nullptr;
    QtCharts::QChart *chartPtr = nullptr;
    qint32 takeInterval = 1;
    QPoint pressPoint;
    bool follow = true;
    bool dragging = false;
    bool useOpenGL;
    quint32 zoomLevel = 1;
    qint64 timeOffset = 0;
    qint64 valueOffset = 0;
    qint64 windowStart = 0;
    qint64 windowEnd = 0;
    qint32 voltageMinimum = 0;
    qint32 voltageMaximum = 4500;
    QTimer *timer;
};

#endif
