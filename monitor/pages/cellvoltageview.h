#ifndef CELLVOLTAGEVIEW_H
#define CELLVOLTAGEVIEW_H

#include <QList>
#include <QObject>

#include "viewthrottle.h"
#include "ui_mainwindow.h"

class QLabel;
class QProgressBar;

// The cell strip of the monitoring page: one column per cell with its voltage,
// a bar and its number, red while the cell is balanced, and the pack's spread
// with the highest and lowest cell in its tooltip. Voltages arriving faster
// than five times a second are drawn at that rate, the latest always shown.
class CellVoltageView : public QObject
{
    Q_OBJECT
public:
    explicit CellVoltageView(const Ui_MainWindow &form, QObject *parent = nullptr);

public slots:
    void setCellNum(quint8 count);
    void setCellVoltage(const QList<quint16> &millivolts);
    void setCellEqualization(quint64 mask);

private:
    void showCellVoltage();

    Ui_MainWindow ui;
    QList<quint16> latestMillivolts;
    ViewThrottle throttle;
    quint8 cellCount = 0;
    QList<QLabel *> valueLabels;
    QList<QProgressBar *> bars;
    quint64 shownMask = 0; // balancing bits the bars show
    QList<QLabel *> indexLabels;
};

#endif
