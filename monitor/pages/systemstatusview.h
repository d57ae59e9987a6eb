#ifndef SYSTEMSTATUSVIEW_H
#define SYSTEMSTATUSVIEW_H

#include <array>

#include <QList>
#include <QObject>
#include <QPixmap>

#include "ui_mainwindow.h"
#include "viewthrottle.h"

class QLabel;

// The status LEDs and the sensor temperature tiles of the monitoring page.
// Boards of memory-map version 4 lay out their status word differently; the
// view shows the LED grid that fits the version last reported.
class SystemStatusView : public QObject
{
    Q_OBJECT
public:
    explicit SystemStatusView(const Ui_MainWindow &form, QObject *parent = nullptr);

public slots:
    void setTemperatureData(const QList<float> &celsius);
    void setTempNumber(quint8 count);
    void getBatteryState(quint64 state);
    void getVersion(quint16 hardwareVersion, quint16 softwareVersion, quint8 memoryMapVersion);

private:
    // Status bit shown by each LED, in the order the LEDs fill their grid.
    static constexpr std::array<int, 27> ledBitTable{
        {24, 1, 2, 3, 5, 6, 25, 0, 4, 12, 13, 14, 11, 10, 9, 8, 16, 15, 26, 18, 17, 19, 27, 28, 20, 21, 22}};
    static constexpr std::array<int, 29> ledBitTableV4{
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 32, 33, 34, 40, 41, 42}};

    void rebuildStatusLeds(quint8 version);
    void showTemperatures();

    Ui_MainWindow ui;
    quint8 memoryMapVersion = 0;
    quint8 sensorCount = 0;
    // The temperatures last reported, shown at most every 200 ms.
    QList<float> latestCelsius;
    ViewThrottle temperatureThrottle;
    QList<QLabel *> tileValueLabels;
    QList<QLabel *> tileIndexLabels;
    QList<QLabel *> defaultLeds;
    QList<QLabel *> version4Leds;
    QPixmap grayLed;
    QPixmap greenLed;
    // The state the LEDs show, while `stateShown` holds: every
    // base-information reply brings it again.
    quint64 shownState = 0;
    bool stateShown = false;
};

#endif
