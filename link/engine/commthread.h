#ifndef COMMTHREAD_H
#define COMMTHREAD_H

#include "commondeal.h"
#include "comport.h"
#include "logrowdata.h"
#include "portkind.h"
#include "requestledger.h"
#include "wakeflag.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMetaMethod>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVector>

#include <atomic>
#include <functional>

class QTimer;

// The protocol engine: the single access point to the board.
//
// A request's life, across the classes and threads:
//  1. page (GUI thread): a request slot records the operation and its arguments.
//  2. engine (engine thread): sendNextRequest() picks the operation's row, holds
//     it back while a request of its kind is live, builds the payload and notes
//     it in the ledger.
//  3. codec (engine thread): sendPayload() hands it to the bound transport.
//  4. transport (its own thread): frames and writes it; reassembles the reply
//     and queues it in its ReplyQueue.
//  5. reply (GUI thread, a report): the codec decodes it and the ledger says
//     which request it answers; receiveWork() updates the state by the row.
//  6. report (GUI thread): the engine's signals reach the pages.
//
// Threads: the object, its slots, its timers, the codec and receiveWork() live
// in the GUI thread; run() and sendNextRequest() run in the engine thread.
// `running` and `connected` are atomics; `maySend` is a WakeFlag, which the
// engine thread waits on and which the changes of all three wake. Every other member shared by
// the two threads (pending flags and their arguments, log indices, sendCount,
// poll step, transfer progress and buffers, the flash image, exit values, port
// settings, the transport pointers and the codec's binding) is guarded by
// `stateLock`. No signal is emitted while `stateLock` is held. Every signal is
// emitted in the GUI thread: the engine thread hands its reports over through
// emitInOwnThread(), so a receiver connected directly never runs in two threads.
// The transports' reports (log lines, port states, replies ready) join the
// same queue, `reports`, guarded by `reportLock`: one posted event delivers
// all that is waiting, in the order it was made.
class CommThread : public QThread
{
    Q_OBJECT
public:
    enum PortHandle : qint32 {
        OpenPort = 0,
        ClosePort = 1,
        ConnectBms = 2,
        DisconnectBms = 3,
        OpenCanPort = 4,
        CloseCanPort = 5,
    };
    Q_ENUM(PortHandle)

    enum PortInfo : qint32 {
        PortOpened = 0,
        PortOpenError = 1,
        PortClosed = 2,
        BmsConnected = 3,
        BmsDisconnected = 4,
        LinkError = 5,
        SleepSent = 6,
    };
    Q_ENUM(PortInfo)

    enum CalibrationInfo : qint32 {
        VoltageCalibrationOk = 0,
        VoltageCalibrationSent = 1,
        VoltageCalibrationFailed = 2,
        CurrentCalibrationOk = 3,
        CurrentCalibrationSent = 4,
        CurrentCalibrationFailed = 5,
        TimeCalibrationOk = 6,
        TimeCalibrationSent = 7,
        TimeCalibrationFailed = 8,
        SerialNumberCalibrationOk = 9,
        SerialNumberCalibrationSent = 10,
        SerialNumberCalibrationFailed = 11,
        SaveCalibrationOk = 12,
        SaveCalibrationSent = 13,
        SaveCalibrationFailed = 14,
    };
    Q_ENUM(CalibrationInfo)

    enum LogStateInfo : qint32 {
        ReadLogDone = 0,
        ReadLogBusy = 1,
        ReadLogFailed = 2,
        ClearLogOk = 3,
        ClearLogSent = 4,
        ClearLogFailed = 5,
        FactoryResetOk = 6,
        FactoryResetSent = 7,
        FactoryResetFailed = 8,
    };
    Q_ENUM(LogStateInfo)

    enum ConfigResetInfo : qint32 {
        RebootOk = 0,
        RebootSent = 1,
        RebootFailed = 2,
        ConfigUploadDone = 3,
        ConfigUploadBusy = 4,
        ConfigUploadFailed = 5,
        ConfigDownloadDone = 6,
        ConfigDownloadBusy = 7,
        ConfigDownloadFailed = 8,
    };
    Q_ENUM(ConfigResetInfo)

    enum IspInfo : qint32 {
        GotoBootLoaderSent = 1,
        FlashClearDone = 3,
        FlashClearBusy = 4,
        FlashWriteDone = 6,
        FlashWriteBusy = 7,
        ExitBootLoaderOk = 9,
        ExitBootLoaderSent = 10,
        ExitBootLoaderFailed = 11,
    };
    Q_ENUM(IspInfo)

    enum BatteryInfo : qint32 {
        BatteryInfoReadDone = 0,
        BatteryInfoReadBusy = 1,
        BatteryInfoReadFailed = 2,
        ManufacturerWritten = 3,
        ModelWritten = 6,
        ProductionTimeWritten = 9,
        BmsModelNumberWritten = 12,
    };
    Q_ENUM(BatteryInfo)

    // `log` is any object with a slot addLog(QString) (the log file); it may be null.
    explicit CommThread(QObject *log);
    ~CommThread() override;

    // Without a reply a link error is reported this long after the connect
    // command, then at each repeat. Tests shorten them.
    static constexpr int connectWatchdogMs = 1000;
    static constexpr int watchdogMs = 2000;
    void setWatchdogIntervals(int connectMs, int repeatMs);

    // Engine-thread steps, public so that tests can drive them.
    void sendNextRequest();

    CommonDeal *codec() { return &commonDeal; }
    bool isLinkRunning() const { return running; }
    bool isBmsConnected() const { return connected; }

signals:
    void setWritePackageCount(quint64 count);
    void setReadPackageCount(quint64 count);
    void setBatteryInfoState(CommThread::BatteryInfo info);
    void setBatteryManufacturer(const QList<char> &text);
    void setBatteryModel(const QList<char> &text);
    void setBatteryProductionTime(const QList<char> &text);
    void setBmsModelNumber(const QList<char> &text);
    void addLog(const QString &text);
    void setIspProgress(quint32 progress);
    void setDownloadConfigProgress(quint32 progress);
    void setIspInfo(CommThread::IspInfo info);
    void setUploadConfigData(const QByteArray &data);
    void setSerialNumber(const QString &prefix, quint32 number);
    void setBatteryMaxUnChangeTime(quint16 time);
    void setBatteryCycles(quint16 cycles);
    void setVersion(quint16 hardwareVersion, quint16 softwareVersion, quint8 memoryMapVersion);
    void setConfigResetInfo(CommThread::ConfigResetInfo info);
    void setLog(const LogRowData &row);
    void setLogInfo(CommThread::LogStateInfo info);
    void setCalibrationInfo(CommThread::CalibrationInfo info);
    void setPortInfo(CommThread::PortInfo info);
    void setTotalVoltage(quint32 millivolts);
    void setCurrent(qint32 milliamps);
    void getBatteryState(quint64 state);
    void setCapacityPercent(quint8 percent);
    void setCapacitySurplus(quint32 mah);
    void setCapacityFull(quint32 mah);
    void setCapacityDesign(quint32 mah);
    void setTemperatureHigh(float celsius);
    void setTemperatureLow(float celsius);
    void setTemperatureMos(float celsius);
    void setTemperatureNumber(quint8 count);
    void setTemperature(const QList<float> &celsius);
    void setTime(quint64 secondsSinceEpoch);
    void setShellToBatteryVccRes(qint32 resistance);
    void setShellToBatteryGndRes(qint32 resistance);
    void setCellNum(quint8 count);
    void setCellVoltage(const QList<quint16> &millivolts);
    void setCellEqualization(quint64 mask);

public slots:
    void comState(ComPort::ComState state);
    void setBatteryInfoManufacturer(const QList<char> &text);
    void setBatteryInfoModel(const QList<char> &text);
    void setBatteryInfoProductionTime(const QList<char> &text);
    void setBatteryBmsModelNumber(const QList<char> &text);
    void getBatteryInfo();
    void checkLinkTimerOut();
    void timerOut();
    void receiveWork(char code);
    void getSleep();
    void getConfigUpload(quint32 start_address, quint16 len);
    void getConfigDownload(quint32 start_address, const QByteArray &data);
    void getPortBaudSignal(const QString &baud);
    void getComNameBaudSignal(const QString &name, const QString &baud);
    void getGC_CanNameBaudSignal(const QString &name, const QString &baud);
    void getKQ_CanNameBaudSignal(const QString &baud);
    void getPortHandle(CommThread::PortHandle handle);
    void getCellVoltage(const QList<quint16> &millivolts);
    void getCurrent(qint32 current);
    void getTime(quint64 secondsSinceEpoch);
    void getSerialNumber(const QString &prefix, quint32 number);
    void getReadLog(quint32 index, quint32 count);
    void getReadLogStop();
    void getClearLog();
    void getMcuReset();
    void getFactoryReset();
    void getSaveCalibrationToRom();
    void getMcuSleep();
    void gotoBootLoader();
    void clearFlash(quint32 start_address, quint32 flash_clear_length, quint32 flash_address_page_length);
    void writeFlash(quint32 start_address, const QByteArray &data, quint32 flash_write_packet_length);
    void flashDone(quint32 hardware_version, quint32 software_version, quint32 start_address,
                   quint32 end_address, quint32 data_length, quint32 crc32);

protected:
    void run() override;

private:
    struct Request;
    enum class GiveUp;
    struct Operation;
    struct Operations; // the operation table
    using Report = void (*)(CommThread *);

    void parseSerialBaud(const QString &text);
    void parseCanBitRate(const QString &text);
    void parseAdapterBitRate(const QString &text);

    void bindCodec();
    const Operation *nextOperation() const;
    Request prepareRequest(qint64 nowMs);
    // Request builders, one per operation; called under the state lock.
    void buildGotoBootLoader(Request &r);
    void buildFlashClear(Request &r);
    void buildFlashWrite(Request &r);
    void buildExitBootLoader(Request &r);
    void buildSleep(Request &r);
    void buildConfigDownload(Request &r);
    void buildConfigUpload(Request &r);
    void buildReboot(Request &r);
    void buildSaveCalibration(Request &r);
    void buildFactoryReset(Request &r);
    void buildClearLog(Request &r);
    void buildReadLog(Request &r);
    void buildVoltageCalibration(Request &r);
    void buildCurrentCalibration(Request &r);
    void buildTimeCalibration(Request &r);
    void buildSerialNumberCalibration(Request &r);
    void expandBatteryInfo(Request &r);
    // The battery-identification fields (identityFields): each is read without data and written
    // with its text, and the answers to both carry the command alone.
    struct IdentityField
    {
        quint8 command;
        int width;
        bool CommThread::*readFlag;
        bool CommThread::*writeFlag;
        QList<char> CommThread::*text;      // to write
        QList<char> CommonDeal::*readBack;
        void (CommThread::*shown)(const QList<char> &);
        BatteryInfo written;
        const char *readText;
        const char *writeText;
        const char *receivedText;
    };
    static const IdentityField identityFields[4];
    static const IdentityField &identityField(quint8 command);
    template <int field>
    void buildReadIdentity(Request &r);
    template <int field>
    void buildWriteIdentity(Request &r);
    void setIdentityText(int field, const QList<char> &text);
    // The next poll step whose answer no live request could get; false when there is none.
    bool buildPoll(Request &r);
    int sendRequest(const Request &request);
    // Runs `emitSignal` in the GUI thread: at once there; from another thread
    // it joins the reports waiting for the GUI thread. A report that can wait
    // goes with the next one that cannot (the transport reports every request
    // it is handed, so none waits long).
    enum class Delivery { Now, WithNext };
    void emitInOwnThread(std::function<void()> emitSignal, Delivery delivery = Delivery::Now);
    // Posts the waiting reports to the GUI thread, unless already posted.
    void postReports();
    void deliverReports();
    // Hands a transport's log lines and reply notices to the GUI thread
    // through the report queue. `logs` WithNext leaves the log lines for the
    // transport's next report, for a transport that reports every line's
    // transfer.
    template <class Port>
    void relayTransport(Port *port, void (Port::*readyRead)(bool), Delivery logs = Delivery::Now);
    void relayLog(const QString &line, Delivery delivery = Delivery::Now);
    void emitPortInfo(PortInfo info)
    {
        emitInOwnThread([this, info] { reportPortInfo(info); });
    }
    // Emits a link report in the GUI thread, noting whether it shows the
    // board answering.
    void reportPortInfo(PortInfo info);
    void giveUp();
    // Reply pacing (see `awaitingReply`); GUI thread.
    void noteReplyTiming();
    void releaseNextRequest();
    void setReplyWait(qint64 boardMs);
    // How long a boot-loader request is given to answer.
    qint64 bootAnswerMs() const;
    void stopCanReceiver();
    // Engine-thread steps of run() for the two CAN links.
    CanPort *openCanPort(quint32 channel, quint32 timingIndex);
    QuarnvaleCan *openAdapter(quint32 bitRate);
    bool canHandshake(CanPort *can);
    void leaveCan(CanPort *can);
    void leaveAdapter(QuarnvaleCan *adapter);
    void dropPendingOperations();

    // The request of a transfer's step now, with the state lock held: the
    // builder sends it, and only an answer to it completes the step.
    QByteArray flashClearRequest() const;
    QByteArray flashWriteRequest() const;
    QByteArray configDownloadRequest() const;
    QByteArray configUploadRequest() const;
    // True when the reply being handled answers `request`.
    bool answers(const QByteArray &request) const { return !request.isEmpty() && commonDeal.lastReply.request == request; }

    struct Acknowledgement;
    static const Acknowledgement *acknowledgement(char code);
    void handleAcknowledgement(const Acknowledgement &ack);
    QByteArray voltageCalibrationRequest() const;
    QByteArray currentCalibrationRequest() const;
    // Clears an acknowledged operation's flag; false when it was not pending
    // or the reply answers no live request.
    bool takeAck(bool CommThread::*flag);
    void handleRamRead();
    void handleRamWrite();
    // True when the acknowledgement advanced the download; it then lets the next request go.
    bool handleConfigDownloadAck();
    void handleFlashClearAck();
    void handleFlashWrite();
    void handleBatteryText(quint8 command);

    QObject *log;
    QPointer<QObject> logReceiver; // `log`, watched in the GUI thread
    QMetaMethod logSlot;
    QMutex reportLock;
    QVector<std::function<void()>> reports;
    bool reportsPosted = false;
    // The last board report was BmsConnected; GUI thread only.
    bool boardAnswerShown = false;
    std::atomic<bool> running{false};
    std::atomic<bool> connected{false};
    WakeFlag maySend;
    // While the request sent last waits for its answer, nothing more is sent
    // until `replyWaitMs` have passed since it went out: a slow board that
    // takes one request at a time is not sent copies that it would answer
    // one after another. The wait follows how long the board took to answer.
    std::atomic<bool> awaitingReply{false};
    std::atomic<int> replyWaitMs{0};
    static constexpr int maxReplyWaitMs = 4000;
    // The requests in flight. Its clock runs from construction.
    RequestLedger ledger;
    QElapsedTimer linkClock;
    // When a valid reply last arrived, or an operation was last given up.
    std::atomic<qint64> lastAnswerMs{0};
    // Engine thread: no request goes before this, unless the live request
    // of `holdKind` is answered first.
    qint64 holdUntilMs = 0;
    quint8 holdKind = 0;

    mutable QMutex stateLock;

    bool voltageCalibrationFlag = false;
    bool currentCalibrationFlag = false;
    bool timeCalibrationFlag = false;
    bool serialNumberCalibrationFlag = false;
    bool readLogFlag = false;
    quint32 nextLogIndex = 0;
    quint32 lastLogIndex = 0;
    bool clearLogFlag = false;
    bool factoryResetFlag = false;
    bool saveCalibrationFlag = false;
    bool rebootFlag = false;
    bool sleepFlag = false;
    bool configUploadFlag = false;
    bool configDownloadFlag = false;
    bool gotoBootLoaderFlag = false;
    bool readBatteryInfoFlag = false;
    bool readManufacturerFlag = false;
    bool readModelFlag = false;
    bool readProductionTimeFlag = false;
    bool readBmsModelNumberFlag = false;
    QList<quint16> calibrationCellVoltages;
    qint32 calibrationCurrent = 0;
    quint64 calibrationTime = 0;
    QString calibrationPrefix;
    quint32 calibrationSerialNumber = 0;
    quint16 sendCount = 0;
    quint8 pollStep = 0;
    quint32 configStartAddress = 0;
    quint16 uploadLength = 0;
    QByteArray downloadData;
    QByteArray uploadBuffer;
    quint32 configProgress = 0;
    quint32 flashStartAddress = 0;
    quint32 flashProgress = 0;
    quint32 flashClearLength = 0;
    quint32 flashPageLength = 1024;
    bool flashClearFlag = false;
    quint32 flashWritePacketLength = 128;
    bool flashWriteFlag = false;
    bool exitBootLoaderFlag = false;
    QByteArray flashImage;
    QList<char> manufacturerText;
    QList<char> modelText;
    QList<char> productionTimeText;
    QList<char> bmsModelNumberText;
    bool writeManufacturerFlag = false;
    bool writeModelFlag = false;
    bool writeProductionTimeFlag = false;
    bool writeBmsModelNumberFlag = false;

    QTimer *pollTimer;
    QTimer *linkTimer;
    // Set before the link runs.
    int connectWatchdog = connectWatchdogMs;
    int watchdog = watchdogMs;

    ComPort *comPort = nullptr;
    CanPort *canPort = nullptr;
    QuarnvaleCan *quarnvaleCan = nullptr;
    CommonDeal commonDeal;

    QString portName;
    quint32 baudRate = 0;
    quint32 canChannel = 0;
    quint32 canTimingIndex = 0;
    quint32 adapterBitRate = 0;
    PortKind portKind = SerialPortKind;
    quint32 exitHardwareVersion = 0;
    quint32 exitSoftwareVersion = 0;
    quint32 exitStartAddress = 0;
    quint32 exitEndAddress = 0;
    quint32 exitDataLength = 0;
    quint32 exitCrc32 = 0;
};

#endif
