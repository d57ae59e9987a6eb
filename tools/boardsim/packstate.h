#ifndef PACKSTATE_H
#define PACKSTATE_H

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// The board's live values and identification as it would report them now.
// Temperatures in 0.1 K, voltages in mV, current in mA, capacities in mAh.
struct PackState
{
    QVector<quint16> cellVoltages;
    QVector<quint16> temperatures;
    qint32 currentMa = 0;
    quint16 highTemperature = 0;
    quint16 lowTemperature = 0;
    quint16 mosTemperature = 0;
    quint8 socPercent = 0;
    quint32 remainingMah = 0;
    quint32 fullMah = 0;
    quint32 designMah = 0;
    quint16 cycles = 0;
    quint16 maxUnchangedTime = 0;
    quint16 vccResistance = 0;
    quint16 gndResistance = 0;
    quint64 balancingMask = 0;
    quint64 status = 0;
    quint16 hardwareVersion = 0;
    quint16 softwareVersion = 0;
    quint8 memoryMapVersion = 0;
    quint32 serialNumber = 0;
    QByteArray serialPrefix;
    QByteArray manufacturer;
    QByteArray model;
    QByteArray productionTime;
    QByteArray bmsModelNumber;
    qint64 clockSeconds = 0;            // seconds since 1970

    // What the board was told to do.
    int saveCount = 0;
    int rebootCount = 0;
    int sleepCount = 0;
    int factoryResetCount = 0;
    bool bootMode = false;

    quint32 totalVoltageMv() const
    {
        quint32 sum = 0;
        for (quint16 v : cellVoltages)
            sum += v;
        return sum;
    }
};

#endif
