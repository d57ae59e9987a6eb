#ifndef BOARDSIMOPTIONS_H
#define BOARDSIMOPTIONS_H

#include "boardsimfaults.h"
#include "eventlog.h"

#include <QByteArray>
#include <QtGlobal>

// The pack model, the board's memories and the faults of one simulated board.
// Temperatures are in 0.1 K as on the wire (2981 is 25 °C).
struct BoardSimOptions
{
    int cellCount = 16;                 // 1..32
    int sensorCount = 4;                // 0..255
    quint8 memoryMapVersion = 2;        // 4 selects the second base-information layout
    quint16 cellVoltageMv = 3300;       // nominal cell voltage
    qint32 currentMa = -1500;           // negative while discharging
    quint16 temperature = 2981;         // sensors, and the low temperature
    quint16 highTemperature = 3011;
    quint16 mosTemperature = 3031;
    quint8 socPercent = 80;
    quint32 remainingMah = 40000;
    quint32 fullMah = 50000;
    quint32 designMah = 52000;
    quint16 cycles = 12;
    quint16 maxUnchangedTime = 3;
    bool reportResistance = true;       // base information carries the two insulation resistances
    quint16 vccResistance = 5000;
    quint16 gndResistance = 5100;
    quint64 balancingMask = 0x5;
    quint64 status = 0x1;
    quint16 hardwareVersion = 0x0102;
    quint16 softwareVersion = 0x0203;
    quint32 serialNumber = 12345;
    QByteArray serialPrefix = "VT";
    QByteArray manufacturer = "Voltaro Cells";
    QByteArray model = "VT-48V100";
    QByteArray productionTime = "20260301";
    QByteArray bmsModelNumber = "BMS-16S-A";
    qint64 clockSeconds = 0;            // board clock at start, seconds since 1970; 0 takes the host clock
    bool drift = true;                  // live values wander over time; false keeps them fixed
    quint32 randomSeed = 1;

    int eventLogLength = 20;            // records 1..n
    QVector<EventLog::Record> eventLog; // when not empty, the log holds these in place of eventLogLength made-up ones
    int configMemorySize = 1024;        // bytes of configuration memory, addressed from 0
    bool validConfig = false;           // the memory starts with a configuration memoryMapVersion's map takes whole
    quint32 flashStart = 0x08004000;    // first flash address of the application
    int flashSize = 64 * 1024;
    int flashPageSize = 2048;
    bool flashNeedsErase = true;        // a flash byte takes one write per erase of its page
    qint32 bootLoaderSpeed = 115200;    // serial speed after entering the boot loader
    int bootLoaderRestartMs = 0;        // the board hears nothing for this long after entering the boot loader

    // Pacing at 10 bit times per byte, of the replies and of taking in the
    // requests. 0 is off; -1 follows the speed the tool set on the port; any
    // other value is a fixed speed.
    qint32 paceSpeed = 0;
    // The simulated own adapter passes frames at the CAN bit rate set by the tool.
    bool paceAdapter = true;

    BoardSimFaults faults;
};

#endif
