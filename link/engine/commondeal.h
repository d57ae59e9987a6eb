#ifndef COMMONDEAL_H
#define COMMONDEAL_H

#include "logrowdata.h"
#include "portkind.h"
#include "requestledger.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

class ComPort;
class CanPort;
class QuarnvaleCan;
class QElapsedTimer;
class QMutex;

// Codec of the device link: builds request payloads and hands them to the
// bound transport; decodes reply payloads into its members and reports each
// reply with a ReplyCode through readyRead().
//
// Threads: the builders and setBinding() run in the engine thread; decodeData()
// and the decoded members belong to the GUI thread. The counter slots run in
// the transport threads (direct connections, no event per frame) and store
// into atomics that the GUI thread reads. The
// binding (port kind and transport pointers) is written under the engine's
// state lock and read under it by decodeData().
class CommonDeal : public QObject
{
    Q_OBJECT
public:
    // Codes that differ from the reply's command byte.
    enum ReplyCode : qint8 {
        NoReply = 0x00,
        RamReadData = 0x10,
        RamWriteAck = 0x12, // also a flash page erased
        FlashWriteAck = 0x04,
        ExitResult = 0x06,
        FactoryResetAck = 0x3E,
        VoltageCalibrationAck = 0x55,
        LogEnd = 0x56,
    };

    explicit CommonDeal(QObject *parent = nullptr);

    // The engine's state lock, which guards the binding.
    void setBindingLock(QMutex *lock) { bindingLock = lock; }
    // Called with the binding lock held.
    void setBinding(PortKind kind, ComPort *com, CanPort *can, QuarnvaleCan *adapter);
    // The ledger that tells which request each reply answers, and the clock
    // of its times; set before the link runs.
    void setLedger(RequestLedger *requests, const QElapsedTimer *clock)
    {
        ledger = requests;
        ledgerClock = clock;
    }
    PortKind boundKind() const { return portKind; }

    // Hands a payload to the bound transport: >= 1 sent, <= 0 failed.
    int sendPayload(const QByteArray &payload);

    int calibrateVoltage(const QList<quint16> &cells);
    int requestTemperature();
    int calibrateCurrent(qint32 current);
    int requestTime();
    int calibrateTime(quint64 secondsSinceEpoch);
    int requestEqualization();
    int requestSerialNumber();
    int writeSerialNumber(const QString &prefix, quint32 number);
    int requestVersion();
    int writeBatteryManufacturer(const QList<char> &text);
    int writeBatteryModel(const QList<char> &text);
    int writeProductionTime(const QList<char> &text);
    int writeBmsModelNumber(const QList<char> &text);
    int requestLogRecord(quint32 index);
    int clearBmsLog();
    int saveCalibration();
    int rebootBms();
    int sleepBms();
    int readRam(quint32 address);
    int writeRam(quint32 address, const QByteArray &data);
    int sendGotoBootLoader();
    int sendClearFlash(quint32 pageAddress);
    int sendWriteFlash(quint32 address, const QByteArray &data);
    int sendExitBootLoader(quint32 hardwareVersion, quint32 softwareVersion, quint32 startAddress,
                           quint32 endAddress, quint32 dataLength, quint32 crc32);

    // Pure payload builders behind the request builders.
    static QByteArray voltageCalibrationPayload(const QList<quint16> &cells);
    static QByteArray currentCalibrationPayload(qint32 current);
    static QByteArray timeCalibrationPayload(quint64 secondsSinceEpoch);
    static QByteArray serialNumberPayload(const QString &prefix, quint32 number);
    static QByteArray textPayload(quint8 command, const QList<char> &text, int width);
    static QByteArray logRecordPayload(quint32 index);
    static QByteArray guardedPayload(quint8 command);
    static QByteArray readRamPayload(quint32 address);
    static QByteArray writeRamPayload(quint32 address, const QByteArray &data);
    static QByteArray writeFlashPayload(quint32 address, const QByteArray &data);

    // Decodes one reply payload into the members and emits readyRead.
    void decodePayload(const QByteArray &payload);

    // Decoded values: the last of each kind.
    quint32 totalVoltage = 0;
    qint32 current = 0;
    quint64 batteryState = 0;
    quint8 capacityPercent = 0;
    quint32 remainingCapacity = 0;
    quint32 fullCapacity = 0;
    quint32 designCapacity = 0;
    float highTemperature = 0;
    float lowTemperature = 0;
    float mosTemperature = 0;
    quint8 cellCount = 0;
    QList<quint16> cellVoltages;
    quint8 temperatureCount = 0;
    QList<float> temperatures;
    quint64 boardTime = 0;
    quint64 cellEqualization = 0;
    LogRowData logRow;
    quint16 hardwareVersion = 0;
    quint16 softwareVersion = 0;
    quint8 memoryMapVersion = 0;
    quint64 batteryCycles = 0;
    quint64 maxUnchangedTime = 0;
    qint32 shellToBatteryGndRes = -1;
    qint32 shellToBatteryVccRes = -1;
    QString serialPrefix;
    quint32 serialNumber = 0;
    QByteArray ramReadData;
    quint32 ramReadAddress = 0;
    quint32 ramWriteAddress = 0;
    QList<char> batteryManufacturer;
    QList<char> batteryModel;
    QList<char> productionTime;
    QList<char> bmsModelNumber;
    bool exitResult = false;
    std::atomic<quint64> writeFrameCount{0};
    std::atomic<quint64> readFrameCount{0};
    // What the reply being handled answers: its request (empty when it
    // answers none) and its timing.
    RequestLedger::Answer lastReply;

signals:
    void readyRead(char code);
    // A reply arrived whole but failed its checksum; it answered the oldest
    // live request.
    void replySpoiled();

public slots:
    void decodeData(bool ready);
    void readPackageCount(qulonglong count);
    void writePackageCount(qulonglong count);

private:
    QList<QByteArray> takeReplies();
    char decodeBaseInfo(const QByteArray &p);

    // The board's clock fields last decoded and their result: local time is
    // costly to convert, and the clock changes once a second.
    QByteArray timeFields;
    quint64 timeFieldsSeconds = 0;

    QMutex *bindingLock = nullptr;
    RequestLedger *ledger = nullptr;
    const QElapsedTimer *ledgerClock = nullptr;
    ComPort *comPort = nullptr;
    CanPort *canPort = nullptr;
    QuarnvaleCan *quarnvaleCan = nullptr;
    PortKind portKind = SerialPortKind;
};

#endif
