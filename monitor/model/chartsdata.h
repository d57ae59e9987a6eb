#ifndef CHARTSDATA_H
#define CHARTSDATA_H

#include "sampleseries.h"

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

class QTimer;
class XlsxWorkbook;

// The recorded live data behind the two chart pages and the record workbook:
// the latest value of every pack figure and, at each tick of the sample timer,
// one sample of all of them. Never shown; lives in the GUI thread.
class ChartsData : public QWidget
{
    Q_OBJECT
public:
    explicit ChartsData(QWidget *parent = nullptr);
    ~ChartsData() override;

    const QVector<SampleSeries> &cellSeries() const { return cells; }
    const SampleSeries &currentSeries() const { return current; }
    const QVector<SampleSeries> &temperatureSeries() const { return sensors; }
    const SampleSeries &mosTemperatureSeries() const { return mosTemperatures; }
    quint32 maxAbsCurrent() const { return largestCurrent; }
    float minTemperature() const { return lowestTemperature; }
    float maxTemperature() const { return highestTemperature; }
    quint8 cellCount() const { return cellTotal; }
    quint8 sensorCount() const { return sensorTotal; }
    qint64 sampleCount() const;
    QTimer *sampleTimer() const { return timer; }

    // Texts of the last record workbook written.
    QString charger() const { return chargerText; }
    QString dischargeDevice() const { return dischargeText; }
    QString other() const { return otherText; }
    QString staff() const { return staffText; }

    // 0 written; -1 empty path (nothing written); -2 the file could not be
    // written completely (an earlier file at path is left as it was).
    int writeRecordWorkbook(const QString &path, const QString &charger, const QString &dischargeDevice,
                            const QString &other, const QString &staff);

    // Milliseconds since 1970 of a sample; the PC clock unless replaced.
    void setClock(std::function<qint64()> clock);

public slots:
    void deleteAllData();
    int saveDataToFile(const QString &path, const QString &other);
    void getTotalVoltage(quint32 millivolts);
    void getCapacityPercent(quint8 percent);
    void getCapacitySurplus(quint32 mah);
    void getCapacityFull(quint32 mah);
    void getTemperatureHigh(float celsius);
    void getTemperatureLow(float celsius);
    void getBatteryState(quint64 state);
    void getCapacityDesign(quint32 mah);
    void getVersion(quint16 hardwareVersion, quint16 softwareVersion, quint8 memoryMapVersion);
    void getSerialNumber(const QString &prefix, quint32 number);
    void setCellEqualization(quint64 mask);
    void resetTempNumber(quint8 count);
    void resetCellCount(quint8 count);
    void addVoltageData(const QList<quint16> &millivolts);
    void addCurrentData(qint32 milliamps);
    void addTemperatureData(const QList<float> &celsius);
    void addMosTemperatureData(float celsius);
    void timerUp();
    void changeTakeInterval(int seconds);

private:
    void writeRecordHeader(XlsxWorkbook &book);
    void widenTemperatures(float celsius);

    QString chargerText;
    QString dischargeText;
    QString otherText;
    QString staffText;
    quint32 designCapacity = 0;
    quint16 softwareVersion = 0;
    quint16 hardwareVersion = 0;
    QString serialPrefix;
    quint32 serialNumber = 0;
    QList<quint16> pendingVoltages;
    QList<float> pendingTemperatures;
    qint32 latestCurrent = 0;
    float mosTemperature = 25.0f;
    quint32 totalVoltage = 0;
    quint8 stateOfCharge = 0;
    quint32 remainingCapacity = 0;
    quint32 fullCapacity = 0;
    float highTemperature = 0;
    float lowTemperature = 0;
    quint64 statusWord = 0;
    quint64 balancingMask = 0;
    QVector<SampleSeries> cells;
    SampleSeries current;
    QVector<SampleSeries> sensors;
    SampleSeries mosTemperatures;
    quint32 largestCurrent = 0;
    float lowestTemperature = 100.0f;
    float highestTemperature = -100.0f;
    quint8 cellTotal = 0;
    quint8 sensorTotal = 0;
    QVector<quint64> balancingValues;
    QVector<quint32> totalVoltageValues;
    QVector<quint8> stateOfChargeValues;
    QVector<quint32> remainingValues;
    QVector<quint32> fullValues;
    QVector<float> highTemperatureValues;
    QVector<float> lowTemperatureValues;
    QVector<quint32> statusValues;
    // Exact currents for the workbook; the series keeps them for drawing.
    QVector<qint32> currentValues;
    QTimer *timer;
    std::function<qint64()> clock;
};

#endif
