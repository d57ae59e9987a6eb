#ifndef VOLTARO_DBUS_H
#define VOLTARO_DBUS_H

#include "ui_mainwindow.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

// The remote-control object on the session bus: a test station reads the
// latest live values from its cache and drives the window's commands.
// Every public slot is a bus method of the interface below, except those whose
// argument types the bus cannot carry (float); signals are not exported.
//
// Threads: the object lives in the GUI thread; bus calls arrive there as
// events, so the cache and the form are only touched by that thread.
class Voltaro_Dbus : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "local.Voltaro_Dbus")
public:
    // The well-known name under the maker's domain, the same on every start.
    static constexpr char serviceName[] = "com.kestrune.Voltaro";

    explicit Voltaro_Dbus(const Ui_MainWindow &form, QObject *parent = nullptr);

    // Whether the object is reachable on the bus.
    bool isRegistered() const { return registered; }

signals:
    void setComSelect(const QString &port);
    // True when the configuration page applied every value of the file (direct connection).
    bool openConfig(const QString &path);
    // The sample store's save result (direct connection): 0 written.
    int saveBmsChartsData(const QString &path, const QString &tester);
    void deleteBmsChartsData();

public slots:
    qulonglong ping(const QString &arg);
    uint getTotalVoltage(const QString &arg);
    int getCurrent(const QString &arg);
    qulonglong getBatteryState(const QString &arg);
    uchar getCapacityPercent(const QString &arg);
    uint getCapacitySurplus(const QString &arg);
    uint getCapacityFull(const QString &arg);
    uint getCapacityDesign(const QString &arg);
    double getTemperatureHigh(const QString &arg);
    double getTemperatureLow(const QString &arg);
    double getTemperatureMos(const QString &arg);
    int getShellToBatteryGndRes(const QString &arg);
    int getShellToBatteryVccRes(const QString &arg);
    ushort getBatteryCyclesCount(const QString &arg);
    ushort getBatteryMaxUnChangeTime(const QString &arg);
    uchar getCellNum(const QString &arg);
    QList<quint16> getCellVoltage(const QString &arg);
    qulonglong getTime(const QString &arg);
    qulonglong getEqualization(const QString &arg);
    ushort getHardwareVersion(const QString &arg);
    ushort getSoftwareVersion(const QString &arg);
    ushort getMemoryMapVersion(const QString &arg);
    QString getPrefix(const QString &arg);
    uint getSerialNumber(const QString &arg);
    uchar getTemperatureNumber(const QString &arg);
    QVariantList getTemperatures(const QString &arg);
    uint getReceiveFrameCount(const QString &arg);

    uchar connectBms();
    uchar disconnectBms();
    uchar openPort(const QString &port, const QString &baud);
    uchar closePort();
    uchar sleep();
    uchar downloadConfig(const QString &path);
    uchar voltageCal(const QString &vol);
    uchar currentOffset();
    uchar currentCal(int current);
    uchar saveConfig();
    uchar timeCal();
    uchar setSerial(const QString &prefix, uint serial);
    uchar erasureLog();
    uchar reboot();
    uchar factoryReset();
    uchar saveBmsData(const QString &path);
    uchar deleteBmsData();

    void setTotalVoltage(uint value);
    void setCurrent(int value);
    void setBatteryState(qulonglong value);
    void setCapacityPercent(uchar value);
    void setCapacitySurplus(uint value);
    void setCapacityFull(uint value);
    void setCapacityDesign(uint value);
    void setTemperatureHigh(float value);
    void setTemperatureLow(float value);
    void setTemperatureMos(float value);
    void setShellToBatteryGndRes(int value);
    void setShellToBatteryVccRes(int value);
    void setBatteryCyclesCount(ushort value);
    void setBatteryMaxUnChangeTime(ushort value);
    void setCellNum(uchar value);
    void setCellVoltage(const QList<quint16> &value);
    void setTime(qulonglong value);
    void setEqualization(qulonglong value);
    void setVersion(ushort hardware_version, ushort software_version, uchar memory_map_version);
    void setSerialNumber(const QString &prefix, uint serial);
    void setTemperatureNumber(uchar value);
    void setTemperature(const QList<float> &value);
    void setReceiveFrameCount(qulonglong value);

private:
    enum Label { ConnectLabel, DisconnectLabel, OpenLabel, CloseLabel };
    // Whether the button's caption holds the label in the language in use.
    static bool showsLabel(const QPushButton *button, Label label);
    // Runs the button's handler whatever its enabled or visible state.
    static void trigger(QPushButton *button);
    void registerOnBus();

    uint totalVoltage = 0;
    int current = 0;
    qulonglong batteryState = 0;
    uchar capacityPercent = 0;
    uint capacitySurplus = 0;
    uint capacityFull = 0;
    uint capacityDesign = 0;
    double temperatureHigh = 0.1;
    double temperatureLow = 0;
    double temperatureMos = 0;
    uchar cellNum = 0;
    QList<quint16> cellVoltage;
    uchar temperatureNumber = 0;
    QList<double> temperatures;
    int shellToBatteryGndRes = -1;
    int shellToBatteryVccRes = -1;
    QString serialPrefix;
    uint serialNumber = 0;
    ushort batteryMaxUnChangeTime = 0;
    ushort batteryCyclesCount = 0;
    qulonglong boardTime = 0;
    qulonglong equalization = 0;
    ushort hardwareVersion = 0;
    ushort softwareVersion = 0;
    ushort memoryMapVersion = 0;
    qulonglong receiveFrameCount = 0;

    Ui_MainWindow ui;
    bool registered = false;
};

#endif
