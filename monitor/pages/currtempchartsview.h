#ifndef CURRTEMPCHARTSVIEW_H
#define CURRTEMPCHARTSVIEW_H

#include "chartlines.h"
#include "sampleseries.h"

#include <QList>
#include <QVector>
#include <QWidget>

#include "ui_mainwindow.h"

class ChartsData;
class PageDialogs;
class QCheckBox;
class QTimer;
namespace QtCharts {
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
}

// The current and temperature chart of the page current_line: discharge and
// charge current as two lines of positive magnitude on the left axis, the MOS
// and sensor temperatures on the right one; plus the record fields and the
// button that saves the record workbook. Follows the newest samples until a
// zoom freezes it; reset follows again.
class CurrTempChartsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint32 maxZoom = 1024;

    CurrTempChartsView(const Ui_MainWindow &form, ChartsData *store, PageDialogs &dialogs, QWidget *parent = nullptr);
    ~CurrTempChartsView() override;

    QTimer *redrawTimer() const { return timer; }
    quint32 zoom() const { return zoomLevel; }
    bool followLatest() const { return follow; }
    QtCharts::QChartView *chartView() const { return view; }
    QtCharts::QLineSeries *dischargeLine() const { return discharge; }
    QtCharts::QLineSeries *chargeLine() const { return charge; }
    QtCharts::QLineSeries *mosLine() const { return mos; }
    const QList<QtCharts::QLineSeries *> &sensorLines() const { return sensors; }
    const QList<QCheckBox *> &sensorCheckBoxes() const { return checkBoxes; }
    const QVector<LineColor> &colors() const { return lineColors; }
    QtCharts::QDateTimeAxis *timeAxis() const { return timeAxisPtr; }
    QtCharts::QValueAxis *currentAxis() const { return currentAxisPtr; }
    QtCharts::QValueAxis *temperatureAxis() const { return temperatureAxisPtr; }

signals:
    void setDefaultPath(const QString &directory);

public slots:
    void getDefaultPath(const QString &directory);
    void onCurrentChartsCurrentBoxChanged(int state);
    void onCurrentChartsMosTempBoxChanged(int state);
    void onCurrentChartsClearClicked();
    void onCurrentChartsVBarChanged(int value);
    void onCurrentChartsHBarChanged(int value);
    void onCurrentChartsShrinkClicked();
    void onCurrentChartsEnlargeClicked();
    void onCurrentChartsResetClicked();
    void onSaveChartsToFileClicked();
    void onTempChartsLineSelectChanged(int state);
    void setTempNumber(quint8 count);
    void timerOut();
    void takeIntervalChange(int seconds);
    void getOperationLevel(quint8 level);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each redraw draws what the one before took, then takes the latest
    // samples (while following); a page off screen only takes them.
    void takeLatest();
    void buildTempLineColors(int count);
    void rebuildTempLineSelectors(int count);
    void freezeAtZoom();

    QCheckBox *currentBox;
    QCheckBox *mosBox;
    QList<bool> visible;
    QList<QCheckBox *> checkBoxes;
    Ui_MainWindow ui;
    ChartsData *store;
    PageDialogs &dialogs;
    quint8 sensorCount = 0;
    QTimer *timer;
    qint64 sampleCount = 0;
    qint32 takeInterval = 1;
    // The series as they were at the last redraw that followed; they share
    // the store's points and keep them when the store deletes its own.
    SampleSeries currentCopy;
    SampleSeries mosCopy;
    QVector<SampleSeries> sensorCopies;
    QList<QtCharts::QLineSeries *> sensors;
    QtCharts::QLineSeries *discharge = nullptr;
    QtCharts::QLineSeries *charge = nullptr;
    QtCharts::QLineSeries *mos = nullptr;
    bool currentVisible = true;
    bool mosVisible = true;
    QtCharts::QDateTimeAxis *timeAxisPtr = nullptr;
    QtCharts::QValueAxis *temperatureAxisPtr = nullptr;
    QtCharts::QValueAxis *currentAxisPtr = nullptr;
    QtCharts::QChart *chartPtr = nullptr;
    QtCharts::QChartView *view = nullptr;
    bool follow = true;
    bool rebuilt = false;
    // The lines show the copies in the axes' window on this plot: a frozen
    // page that did not move has nothing to draw again.
    bool linesCurrent = false;
    QRectF drawnPlot;
    bool redrawWhenShown = false; // a redraw fell due while the page was off screen
    quint32 zoomLevel = 1;
    qint64 timeOffset = 0;
    float valueOffset = 0;
    qint64 windowStart = 0;
    qint64 windowEnd = 0;
    float currentMinimum = 0;
    float currentMaximum = 0;
    float temperatureMinimum = 0;
    float temperatureMaximum = 0;
    float ratio = 1.0f;
    bool useOpenGL;
    QVector<LineColor> lineColors;
    QString defaultPath;
};

#endif
