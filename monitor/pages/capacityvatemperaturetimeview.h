#ifndef CAPACITYVATEMPERATURETIMEVIEW_H
#define CAPACITYVATEMPERATURETIMEVIEW_H

#include <QHash>
#include <QObject>
#include <QTimer>

#include "viewthrottle.h"
#include "ui_mainwindow.h"

class QLabel;

// The pack figures of the window's left-hand column: voltage, current,
// capacities, temperatures, the board's and the PC's clock and the insulation
// resistances; it also puts up the maker's logo, which opens the maker's site.
// Figures arriving faster than five times a second are drawn at that rate,
// each label showing the latest value it was given.
class CapacityVATemperatureTimeView : public QObject
{
    Q_OBJECT
public:
    static constexpr char makerHomePage[] = "https://www.kestrune.com/";

    explicit CapacityVATemperatureTimeView(const Ui_MainWindow &form, QObject *parent = nullptr);

public slots:
    void onLogoClicked();
    void timerDeal();
    void getTotalVoltage(quint32 millivolts);
    void getCurrent(qint32 milliamps);
    void getCapacityPercent(quint8 percent);
    void getCapacitySurplus(quint32 mah);
    void getCapacityFull(quint32 mah);
    void getCapacityDesign(quint32 mah);
    void getTemperatureHigh(float celsius);
    void getTemperatureLow(float celsius);
    void getTemperatureMos(float celsius);
    void getBmsTime(quint64 secondsSinceEpoch);
    void getShellToBatteryGndRes(qint32 resistance);
    void getShellToBatteryVccRes(qint32 resistance);
    void getOperationLevel(quint8 level);

private:
    static QString resistanceText(qint32 resistance);
    void showText(QLabel *label, const QString &text);
    void showPendingTexts();

    Ui_MainWindow ui;
    QTimer clockTimer;
    QHash<QLabel *, QString> pendingTexts;
    ViewThrottle throttle;
    // The board time last shown: converting to local time is costly, and
    // the board's clock changes once a second.
    qint64 boardSecondsShown = -1;
};

#endif
