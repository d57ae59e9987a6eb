#include "commthread.h"

#include "boardprotocol.h"
#include "canport.h"
#include "quarnvalecan.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <functional>
#include <iterator>

Q_LOGGING_CATEGORY(lcEngine, "voltaro.engine")

using namespace BoardProtocol;

namespace {
constexpr int giveUpCount = 11;
constexpr int firstPollMs = 100;
constexpr int notConnectedPassMs = 20;
// The longest the connected loop waits without a wake: a stopped CAN receiver
// that was not seen to stop is found after this at the latest. The serial
// link has no receiver to watch; every change it waits for wakes it.
constexpr std::chrono::milliseconds idleWaitLimit{20};
constexpr std::chrono::milliseconds serialIdleWaitLimit{1000};
// Sends stay this far apart: the two 1 ms pauses of a pass that sent.
constexpr qint64 sendPauseUs = 2000;
// A request unanswered this long no longer holds back a request of its kind;
// a late answer to it is still taken for an answer to it, and dropped.
constexpr qint64 liveLimitMs = 8000;
// With nothing answered for this long, an operation is given up even before
// its eleventh send.
constexpr qint64 giveUpSilenceMs = 6000;
// While every poll would overlap a live request, the engine looks again this often.
constexpr qint64 holdRetryMs = 100;
// The shortest time a boot-loader request is given to answer before it is
// sent again.
constexpr qint64 minBootAnswerMs = 500;
constexpr int firstReplyWaitMs = 1000;
constexpr int canSetUpPauseMs = 10;
constexpr int handshakeTries = 10;
constexpr int handshakeWaitMs = 100;
constexpr int adapterTransferMs = 100;
constexpr int adapterRetryPauseMs = 100;
constexpr int adapterStopPauseMs = 2;
constexpr int adapterLeavePauseMs = 50;

// The configuration memory takes 16-bit addresses: an image may end at
// 0x10000 at most.
constexpr quint32 configMemoryEnd = 0x10000;

bool fitsConfigMemory(quint32 start, quint32 length)
{
    return start <= configMemoryEnd && length <= configMemoryEnd - start;
}

QString address(quint32 a)
{
    return QStringLiteral("0x%1").arg(a, 8, 16, QLatin1Char('0'));
}
} // namespace

// One scheduler step, prepared under the state lock and carried out after it.
struct CommThread::Request
{
    const Operation *row = nullptr; // null for a poll
    QByteArray payload;           // empty: nothing goes out
    QString text;                 // addLog line, empty for none
    std::function<void()> before; // status report before the send
    std::function<void()> after;  // status report after the send
    bool counts = true;           // a payload adds to sendCount
    bool endsCall = false;        // nothing more happens in this call
    qint64 holdMs = 0;            // nothing may go for this long: nothing was prepared
    quint8 holdKind = 0;          // ... unless the live request of this kind is answered first
};

// What the give-up step does to a pending operation.
enum class CommThread::GiveUp {
    Never,   // sent again until answered or the board is disconnected
    Clear,   // its flag is cleared
    Restart, // its flag is cleared and its transfer starts again from the first chunk
};

// One pending operation: its flag, its request and its failure. Give-up and
// drop take the operations in `failOrder`, not in the send order; rows of
// one `failOrder` fail together with one report, and 0 means the operation
// is only ever dropped, silently.
struct CommThread::Operation
{
    quint8 command; // of its request; 0 for a step that sends nothing
    bool bootLoader; // a request to the boot loader, where no other request answers
    bool CommThread::*flag;
    void (CommThread::*build)(Request &); // called under the state lock
    int failOrder;
    GiveUp giveUp;
    Report failed; // given up or dropped; null: nothing is reported
};

namespace {
template <auto signal, auto code>
void emitCode(CommThread *engine)
{
    emit (engine->*signal)(code);
}
} // namespace

const CommThread::IdentityField CommThread::identityFields[4] = {
    {CmdManufacturer, manufacturerWidth, &CommThread::readManufacturerFlag, &CommThread::writeManufacturerFlag,
     &CommThread::manufacturerText, &CommonDeal::batteryManufacturer, &CommThread::setBatteryManufacturer,
     ManufacturerWritten, "logic send: get battery manufacturer ", "logic send: set_battery_info_manufacturer_flag ",
     "logic receive: get BATTERY MANUFACTURER"},
    {CmdModel, modelWidth, &CommThread::readModelFlag, &CommThread::writeModelFlag, &CommThread::modelText,
     &CommonDeal::batteryModel, &CommThread::setBatteryModel, ModelWritten, "logic send: get battery model ",
     "logic send: set_battery_info_model_flag ", "logic receive: get BATTERY MODEL"},
    {CmdProductionTime, productionTimeWidth, &CommThread::readProductionTimeFlag, &CommThread::writeProductionTimeFlag,
     &CommThread::productionTimeText, &CommonDeal::productionTime, &CommThread::setBatteryProductionTime,
     ProductionTimeWritten, "logic send: get battery production time ",
     "logic send: set_battery_info_production_time_flag ", "logic receive: get BATTERY PRODUCTION TIME"},
    {CmdBmsModelNumber, bmsModelNumberWidth, &CommThread::readBmsModelNumberFlag, &CommThread::writeBmsModelNumberFlag,
     &CommThread::bmsModelNumberText, &CommonDeal::bmsModelNumber, &CommThread::setBmsModelNumber,
     BmsModelNumberWritten, "logic send: get bms model number ", "logic send: set_battery_bms_model_number_flag ",
     "logic receive: get BMS MODEL NUMBER"},
};

const CommThread::IdentityField &CommThread::identityField(quint8 command)
{
    for (const IdentityField &f : identityFields)
        if (f.command == command)
            return f;
    return identityFields[0];
}

template <int field>
void CommThread::buildReadIdentity(Request &r)
{
    r.text = QLatin1String(identityFields[field].readText);
    r.payload = makePayload(identityFields[field].command);
}

template <int field>
void CommThread::buildWriteIdentity(Request &r)
{
    const IdentityField &f = identityFields[field];
    r.text = QLatin1String(f.writeText);
    r.payload = CommonDeal::textPayload(f.command, this->*f.text, f.width);
}

struct CommThread::Operations
{
    static constexpr auto calibration = &CommThread::setCalibrationInfo;
    static constexpr auto logState = &CommThread::setLogInfo;
    static constexpr auto configReset = &CommThread::setConfigResetInfo;
    static constexpr auto batteryInfo = &CommThread::setBatteryInfoState;

    // In priority order: the first pending row is sent. The boot-loader
    // steps are never given up: an unanswered exit is no failed check (the
    // board may hold a good image and only its answer was lost), so it is
    // asked again until answered or the link closes.
    static constexpr Operation rows[] = {
        {CmdGotoBootLoader, false, &CommThread::gotoBootLoaderFlag, &CommThread::buildGotoBootLoader, 0, GiveUp::Never, nullptr},
        {CmdClearFlash, true, &CommThread::flashClearFlag, &CommThread::buildFlashClear, 0, GiveUp::Never, nullptr},
        {CmdWriteFlash, true, &CommThread::flashWriteFlag, &CommThread::buildFlashWrite, 0, GiveUp::Never, nullptr},
        {CmdExitBootLoader, true, &CommThread::exitBootLoaderFlag, &CommThread::buildExitBootLoader, 0, GiveUp::Never, nullptr},
        {CmdSleep, false, &CommThread::sleepFlag, &CommThread::buildSleep, 9, GiveUp::Clear, nullptr},
        {CmdWriteRam, false, &CommThread::configDownloadFlag, &CommThread::buildConfigDownload, 12, GiveUp::Restart,
         emitCode<configReset, ConfigDownloadFailed>},
        {CmdReadRam, false, &CommThread::configUploadFlag, &CommThread::buildConfigUpload, 11, GiveUp::Restart,
         emitCode<configReset, ConfigUploadFailed>},
        {CmdReboot, false, &CommThread::rebootFlag, &CommThread::buildReboot, 8, GiveUp::Clear, emitCode<configReset, RebootFailed>},
        {CmdSaveCalibration, false, &CommThread::saveCalibrationFlag, &CommThread::buildSaveCalibration, 7, GiveUp::Clear,
         emitCode<calibration, SaveCalibrationFailed>},
        {CmdFactoryReset, false, &CommThread::factoryResetFlag, &CommThread::buildFactoryReset, 6, GiveUp::Clear,
         emitCode<logState, FactoryResetFailed>},
        {CmdClearLog, false, &CommThread::clearLogFlag, &CommThread::buildClearLog, 5, GiveUp::Clear, emitCode<logState, ClearLogFailed>},
        {CmdReadLog, false, &CommThread::readLogFlag, &CommThread::buildReadLog, 4, GiveUp::Clear, emitCode<logState, ReadLogFailed>},
        {CmdCellVoltage, false, &CommThread::voltageCalibrationFlag, &CommThread::buildVoltageCalibration, 1, GiveUp::Clear,
         emitCode<calibration, VoltageCalibrationFailed>},
        {CmdCurrent, false, &CommThread::currentCalibrationFlag, &CommThread::buildCurrentCalibration, 2, GiveUp::Clear,
         emitCode<calibration, CurrentCalibrationFailed>},
        {CmdTime, false, &CommThread::timeCalibrationFlag, &CommThread::buildTimeCalibration, 3, GiveUp::Clear,
         emitCode<calibration, TimeCalibrationFailed>},
        {CmdSerialNumber, false, &CommThread::serialNumberCalibrationFlag, &CommThread::buildSerialNumberCalibration, 10,
         GiveUp::Clear, emitCode<calibration, SerialNumberCalibrationFailed>},
        // Expanded into the four reads as soon as it is served, so only a
        // disconnect ever finds it pending.
        {0, false, &CommThread::readBatteryInfoFlag, &CommThread::expandBatteryInfo, 13, GiveUp::Never,
         emitCode<batteryInfo, BatteryInfoReadFailed>},
        {CmdManufacturer, false, &CommThread::readManufacturerFlag, &CommThread::buildReadIdentity<0>, 13, GiveUp::Clear,
         emitCode<batteryInfo, BatteryInfoReadFailed>},
        {CmdModel, false, &CommThread::readModelFlag, &CommThread::buildReadIdentity<1>, 13, GiveUp::Clear,
         emitCode<batteryInfo, BatteryInfoReadFailed>},
        {CmdProductionTime, false, &CommThread::readProductionTimeFlag, &CommThread::buildReadIdentity<2>, 13, GiveUp::Clear,
         emitCode<batteryInfo, BatteryInfoReadFailed>},
        {CmdBmsModelNumber, false, &CommThread::readBmsModelNumberFlag, &CommThread::buildReadIdentity<3>, 13, GiveUp::Clear,
         emitCode<batteryInfo, BatteryInfoReadFailed>},
        {CmdManufacturer, false, &CommThread::writeManufacturerFlag, &CommThread::buildWriteIdentity<0>, 0, GiveUp::Never, nullptr},
        {CmdModel, false, &CommThread::writeModelFlag, &CommThread::buildWriteIdentity<1>, 0, GiveUp::Never, nullptr},
        {CmdProductionTime, false, &CommThread::writeProductionTimeFlag, &CommThread::buildWriteIdentity<2>, 0, GiveUp::Never,
         nullptr},
        {CmdBmsModelNumber, false, &CommThread::writeBmsModelNumberFlag, &CommThread::buildWriteIdentity<3>, 0, GiveUp::Never,
         nullptr},
    };
    static constexpr int lastFailOrder = 13;

    // An operation that is given up has a place in the fail order; the rows
    // of one fail order all have the same report.
    static constexpr bool wellFormed()
    {
        for (const Operation &row : rows) {
            if (row.failOrder < 0 || row.failOrder > lastFailOrder)
                return false;
            if (row.giveUp != GiveUp::Never && row.failOrder == 0)
                return false;
            for (const Operation &other : rows)
                if (other.failOrder == row.failOrder && other.failed != row.failed)
                    return false;
        }
        return true;
    }
};

CommThread::CommThread(QObject *logObject)
    : log(logObject)
    , logReceiver(logObject)
{
    if (log) {
        const QMetaObject *meta = log->metaObject();
        logSlot = meta->method(meta->indexOfSlot("addLog(QString)"));
    }
    commonDeal.setBindingLock(&stateLock);
    linkClock.start();
    commonDeal.setLedger(&ledger, &linkClock);

    qRegisterMetaType<CommThread::PortInfo>("CommThread::PortInfo");
    qRegisterMetaType<CommThread::PortHandle>("CommThread::PortHandle");
    qRegisterMetaType<QList<quint16>>("QList<quint16>");
    qRegisterMetaType<CommThread::CalibrationInfo>("CommThread::CalibrationInfo");
    qRegisterMetaType<LogRowData>("LogRowData");
    qRegisterMetaType<CommThread::LogStateInfo>("CommThread::LogStateInfo");
    qRegisterMetaType<CommThread::ConfigResetInfo>("CommThread::ConfigResetInfo");
    qRegisterMetaType<QList<float>>("QList<float>");
    qRegisterMetaType<CommThread::IspInfo>("CommThread::IspInfo");
    qRegisterMetaType<QList<char>>("QList<char>");
    qRegisterMetaType<CommThread::BatteryInfo>("CommThread::BatteryInfo");
    qRegisterMetaType<ComPort::ComState>("ComPort::ComState");

    connect(&commonDeal, &CommonDeal::readyRead, this, &CommThread::receiveWork);
    // A reply that failed its checksum ends the wait for it: the next request goes at once.
    connect(&commonDeal, &CommonDeal::replySpoiled, this, [this] {
        awaitingReply = false;
        maySend = true;
    });

    linkTimer = new QTimer;
    pollTimer = new QTimer;
    connect(linkTimer, &QTimer::timeout, this, &CommThread::checkLinkTimerOut);
    connect(pollTimer, &QTimer::timeout, this, &CommThread::timerOut);
    pollTimer->start(firstPollMs);
}

CommThread::~CommThread()
{
    // The engine thread uses every member until its run ends.
    running = false;
    connected = false;
    maySend.wake();
    wait();
    delete linkTimer;
    delete pollTimer;
}

// ---------------------------------------------------------------- slots

void CommThread::comState(ComPort::ComState state)
{
    // A frame written, or bytes read, do not show that the board is there:
    // only a valid reply does (receiveWork).
    PortInfo info = PortOpenError;
    switch (state) {
    case ComPort::PortOpenOk: info = PortOpened; break;
    case ComPort::PortOpenFailed: info = PortOpenError; break;
    case ComPort::DataWritten: return;
    case ComPort::WriteTimeout: info = LinkError; break;
    case ComPort::DataRead: return;
    case ComPort::ReadTimeout: info = LinkError; break;
    }
    // The port thread reports late: what it says about a transfer after the
    // board was disconnected or the port closed would mark the link failed
    // again.
    if (info == LinkError && (!running || !connected))
        return;
    reportPortInfo(info);
}

void CommThread::reportPortInfo(PortInfo info)
{
    if (info == BmsConnected)
        boardAnswerShown = true;
    else if (info != PortOpened && info != SleepSent)
        boardAnswerShown = false;
    emit setPortInfo(info);
}

void CommThread::setIdentityText(int field, const QList<char> &text)
{
    QMutexLocker lock(&stateLock);
    this->*identityFields[field].text = text;
    this->*identityFields[field].writeFlag = true;
}

void CommThread::setBatteryInfoManufacturer(const QList<char> &text) { setIdentityText(0, text); }
void CommThread::setBatteryInfoModel(const QList<char> &text) { setIdentityText(1, text); }
void CommThread::setBatteryInfoProductionTime(const QList<char> &text) { setIdentityText(2, text); }
void CommThread::setBatteryBmsModelNumber(const QList<char> &text) { setIdentityText(3, text); }

void CommThread::getBatteryInfo()
{
    QMutexLocker lock(&stateLock);
    readBatteryInfoFlag = true;
}

void CommThread::setWatchdogIntervals(int connectMs, int repeatMs)
{
    connectWatchdog = connectMs;
    watchdog = repeatMs;
}

void CommThread::checkLinkTimerOut()
{
    receiveWork(char(CommonDeal::NoReply));
}

void CommThread::timerOut()
{
    maySend = true;
}

void CommThread::getSleep()
{
    QMutexLocker lock(&stateLock);
    sleepFlag = true;
}

void CommThread::getMcuSleep()
{
    getSleep();
}

void CommThread::getConfigUpload(quint32 start_address, quint16 len)
{
    // A length of 0 is what 65536 bytes become in the 16-bit argument; an
    // image past the end of the 16-bit memory would wrap to its start.
    if (len == 0 || !fitsConfigMemory(start_address, len)) {
        emit setConfigResetInfo(ConfigUploadFailed);
        return;
    }
    QMutexLocker lock(&stateLock);
    configStartAddress = start_address;
    uploadLength = len;
    configProgress = 0;
    uploadBuffer.clear();
    configUploadFlag = true;
}

void CommThread::getConfigDownload(quint32 start_address, const QByteArray &data)
{
    if (!fitsConfigMemory(start_address, quint32(data.size()))) {
        emit setConfigResetInfo(ConfigDownloadFailed);
        return;
    }
    QMutexLocker lock(&stateLock);
    configStartAddress = start_address;
    downloadData = data;
    configProgress = 0;
    configDownloadFlag = true;
}

void CommThread::parseSerialBaud(const QString &text)
{
    static const QStringList rates = {QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                                      QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                                      QStringLiteral("115200")};
    if (rates.contains(text))
        baudRate = text.toUInt();
    portKind = SerialPortKind;
}

void CommThread::parseCanBitRate(const QString &text)
{
    static const QStringList rates = {
        QStringLiteral("5K"), QStringLiteral("10K"), QStringLiteral("20K"), QStringLiteral("40K"),
        QStringLiteral("50K"), QStringLiteral("80K"), QStringLiteral("100K"), QStringLiteral("125K"),
        QStringLiteral("200K"), QStringLiteral("250K"), QStringLiteral("400K"), QStringLiteral("500K"),
        QStringLiteral("666K"), QStringLiteral("800K"), QStringLiteral("1000K")};
    const int index = rates.indexOf(text);
    if (index >= 0)
        canTimingIndex = quint32(index);
}

void CommThread::parseAdapterBitRate(const QString &text)
{
    adapterBitRate = text.left(text.size() - 1).toUInt() * 1000;
}

void CommThread::getPortBaudSignal(const QString &baud)
{
    QMutexLocker lock(&stateLock);
    if (baud.contains(QLatin1Char('K'))) {
        parseCanBitRate(baud);
        parseAdapterBitRate(baud);
    } else {
        parseSerialBaud(baud);
    }
}

void CommThread::getComNameBaudSignal(const QString &name, const QString &baud)
{
    QMutexLocker lock(&stateLock);
    portName = name;
    portKind = SerialPortKind;
    parseSerialBaud(baud);
}

void CommThread::getGC_CanNameBaudSignal(const QString &name, const QString &baud)
{
    QMutexLocker lock(&stateLock);
    if (name == QLatin1String("GC_CAN1"))
        canChannel = 0;
    else if (name == QLatin1String("GC_CAN2"))
        canChannel = 1;
    parseCanBitRate(baud);
    portKind = ECanPortKind;
}

void CommThread::getKQ_CanNameBaudSignal(const QString &baud)
{
    QMutexLocker lock(&stateLock);
    parseAdapterBitRate(baud);
    portKind = AdapterPortKind;
}

void CommThread::getPortHandle(CommThread::PortHandle handle)
{
    switch (handle) {
    case OpenPort:
    case OpenCanPort:
        running = true;
        break;
    case ClosePort:
    case CloseCanPort:
        running = false;
        connected = false;
        linkTimer->stop();
        break;
    case ConnectBms:
        connected = true;
        linkTimer->start(connectWatchdog);
        break;
    case DisconnectBms:
        connected = false;
        linkTimer->stop();
        break;
    }
    maySend.wake();
}

void CommThread::getCellVoltage(const QList<quint16> &millivolts)
{
    QMutexLocker lock(&stateLock);
    calibrationCellVoltages = millivolts;
    voltageCalibrationFlag = true;
}

void CommThread::getCurrent(qint32 value)
{
    QMutexLocker lock(&stateLock);
    calibrationCurrent = value;
    currentCalibrationFlag = true;
}

void CommThread::getTime(quint64 secondsSinceEpoch)
{
    QMutexLocker lock(&stateLock);
    calibrationTime = secondsSinceEpoch;
    timeCalibrationFlag = true;
}

void CommThread::getSerialNumber(const QString &prefix, quint32 number)
{
    QMutexLocker lock(&stateLock);
    calibrationPrefix = prefix;
    calibrationSerialNumber = number;
    serialNumberCalibrationFlag = true;
}

void CommThread::getReadLog(quint32 index, quint32 count)
{
    QMutexLocker lock(&stateLock);
    nextLogIndex = index;
    lastLogIndex = count;
    readLogFlag = true;
}

void CommThread::getReadLogStop()
{
    emit setLogInfo(ReadLogDone);
    QMutexLocker lock(&stateLock);
    readLogFlag = false;
}

void CommThread::getClearLog()
{
    QMutexLocker lock(&stateLock);
    clearLogFlag = true;
}

void CommThread::getMcuReset()
{
    QMutexLocker lock(&stateLock);
    rebootFlag = true;
}

void CommThread::getFactoryReset()
{
    QMutexLocker lock(&stateLock);
    factoryResetFlag = true;
}

void CommThread::getSaveCalibrationToRom()
{
    QMutexLocker lock(&stateLock);
    saveCalibrationFlag = true;
}

void CommThread::gotoBootLoader()
{
    QMutexLocker lock(&stateLock);
    gotoBootLoaderFlag = true;
}

void CommThread::clearFlash(quint32 start_address, quint32 flash_clear_length, quint32 flash_address_page_length)
{
    QMutexLocker lock(&stateLock);
    flashStartAddress = start_address;
    flashClearLength = flash_clear_length;
    flashPageLength = flash_address_page_length;
    flashProgress = 0;
    flashClearFlag = true;
}

void CommThread::writeFlash(quint32 start_address, const QByteArray &data, quint32 flash_write_packet_length)
{
    QMutexLocker lock(&stateLock);
    flashStartAddress = start_address;
    flashImage = data;
    flashWritePacketLength = flash_write_packet_length;
    flashProgress = 0;
    flashWriteFlag = true;
}

void CommThread::flashDone(quint32 hardware_version, quint32 software_version, quint32 start_address,
                           quint32 end_address, quint32 data_length, quint32 crc32)
{
    QMutexLocker lock(&stateLock);
    exitHardwareVersion = hardware_version;
    exitSoftwareVersion = software_version;
    exitStartAddress = start_address;
    exitEndAddress = end_address;
    exitDataLength = data_length;
    exitCrc32 = crc32;
    exitBootLoaderFlag = true;
}

// ---------------------------------------------------------------- scheduler

void CommThread::bindCodec()
{
    // The counter slots only store into atomics: run them in the transport
    // thread rather than posting two events per frame to the GUI thread.
    constexpr auto countConnection = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    QMutexLocker lock(&stateLock);
    // A run has one transport; its kind holds even if a slot changes the
    // port setting while the link is open.
    const PortKind kind = canPort ? ECanPortKind : quarnvaleCan ? AdapterPortKind : comPort ? SerialPortKind : portKind;
    LinkTransport *transport = kind == ECanPortKind ? static_cast<LinkTransport *>(canPort)
        : kind == AdapterPortKind                   ? static_cast<LinkTransport *>(quarnvaleCan)
        : kind == SerialPortKind                    ? static_cast<LinkTransport *>(comPort)
                                                    : nullptr;
    if (transport) {
        connect(transport, &LinkTransport::writePackageCount, &commonDeal, &CommonDeal::writePackageCount, countConnection);
        connect(transport, &LinkTransport::readPackageCount, &commonDeal, &CommonDeal::readPackageCount, countConnection);
    }
    if (kind == SerialPortKind || kind == ECanPortKind || kind == AdapterPortKind)
        commonDeal.setBinding(kind, comPort, canPort, quarnvaleCan);
}

// Called with the state lock held.
const CommThread::Operation *CommThread::nextOperation() const
{
    static_assert(Operations::wellFormed(), "every operation given up has a place in the fail order");
    for (const Operation &row : Operations::rows) {
        if (this->*row.flag)
            return &row;
    }
    return nullptr;
}

// Called with the state lock held: picks the step's request, copies what it
// needs and updates the counters. No request goes out while an earlier one
// that could get the same kind of answer is live: the answer would not tell
// the two apart.
CommThread::Request CommThread::prepareRequest(qint64 nowMs)
{
    ledger.retire(liveLimitMs, nowMs);
    Request r;
    const Operation *pending = nextOperation();
    const quint8 kind = pending ? RequestLedger::replyKind(pending->command) : 0;
    const bool overlaps = kind != 0 && ledger.isLive(kind);
    if (overlaps && pending->bootLoader) {
        // Nothing else answers in the boot loader: the old request's
        // answer time is waited out before it counts as lost.
        const qint64 left = bootAnswerMs() - ledger.oldestAge(kind, nowMs);
        if (left > 0) {
            r.holdMs = left;
            r.holdKind = kind;
            return r;
        }
        ledger.expire(kind, bootAnswerMs(), nowMs);
    }
    if (pending && !(overlaps && !pending->bootLoader)) {
        r.row = pending;
        (this->*pending->build)(r);
    } else if (!buildPoll(r)) {
        // Every poll would overlap a live request (the board stopped
        // answering): wait for an answer.
        r.holdMs = holdRetryMs;
        return r;
    }
    // A poll sent while an operation waits settles the operation's last
    // request: its answer, or the poll's, comes first.
    if (r.counts && !r.payload.isEmpty())
        ++sendCount;
    return r;
}

QByteArray CommThread::flashClearRequest() const
{
    QByteArray data;
    appendBe32(data, flashStartAddress + flashProgress);
    return makePayload(CmdClearFlash, data);
}

QByteArray CommThread::flashWriteRequest() const
{
    return CommonDeal::writeFlashPayload(flashStartAddress + flashProgress,
                                         flashImage.mid(int(flashProgress), int(flashWritePacketLength)));
}

QByteArray CommThread::configDownloadRequest() const
{
    return CommonDeal::writeRamPayload(configStartAddress + configProgress, downloadData.mid(int(configProgress), ramChunkSize));
}

QByteArray CommThread::voltageCalibrationRequest() const
{
    return CommonDeal::voltageCalibrationPayload(calibrationCellVoltages);
}

QByteArray CommThread::currentCalibrationRequest() const
{
    return CommonDeal::currentCalibrationPayload(calibrationCurrent);
}

QByteArray CommThread::configUploadRequest() const
{
    return CommonDeal::readRamPayload(configStartAddress + configProgress);
}

void CommThread::buildGotoBootLoader(Request &r)
{
    r.text = QStringLiteral("logic send: goto boot loader");
    r.payload = makePayload(CmdGotoBootLoader, QByteArray(4, '\0'));
    r.after = [this] { emit setIspInfo(GotoBootLoaderSent); };
}

void CommThread::buildFlashClear(Request &r)
{
    if (flashProgress >= flashClearLength * flashPageLength) {
        sendCount = 0;
        flashClearFlag = false;
        r.text = QStringLiteral("logic receive: get flash clear over");
        r.before = [this] { emit setIspInfo(FlashClearDone); };
        r.endsCall = true;
        return;
    }
    const quint32 page = flashStartAddress + flashProgress;
    r.text = QStringLiteral("logic send: clear flash : ") + QStringLiteral("address : ") + address(page) + QLatin1Char(' ');
    r.payload = flashClearRequest();
    r.after = [this] { emit setIspInfo(FlashClearBusy); };
}

void CommThread::buildFlashWrite(Request &r)
{
    const QByteArray packet = flashImage.mid(int(flashProgress), int(flashWritePacketLength));
    const quint32 at = flashStartAddress + flashProgress;
    r.text = QStringLiteral("logic send: write flash : ") + QStringLiteral("address: ") + address(at) + QLatin1Char(' ')
        + QStringLiteral("data: ") + hex(packet);
    r.payload = flashWriteRequest();
}

void CommThread::buildExitBootLoader(Request &r)
{
    r.text = QStringLiteral("logic send: exit boot loader ");
    QByteArray data;
    for (quint32 v : {exitHardwareVersion, exitSoftwareVersion, exitStartAddress, exitEndAddress, exitDataLength, exitCrc32})
        appendBe32(data, v);
    r.payload = makePayload(CmdExitBootLoader, data);
    r.before = [this] { emit setIspInfo(ExitBootLoaderSent); };
}

void CommThread::buildSleep(Request &r)
{
    r.counts = false;
    sleepFlag = false;
    r.text = QStringLiteral("logic send: sleep : ");
    r.payload = CommonDeal::guardedPayload(CmdSleep);
    r.before = [this] { reportPortInfo(SleepSent); };
}

void CommThread::buildConfigDownload(Request &r)
{
    const QByteArray chunk = downloadData.mid(int(configProgress), ramChunkSize);
    const quint32 at = configStartAddress + configProgress;
    r.text = QStringLiteral("logic send: download config : ") + QStringLiteral("address : ") + address(at) + QLatin1Char(' ')
        + QStringLiteral("data:") + hex(chunk);
    r.payload = configDownloadRequest();
    r.before = [this] { emit setConfigResetInfo(ConfigDownloadBusy); };
}

void CommThread::buildConfigUpload(Request &r)
{
    const quint32 at = configStartAddress + configProgress;
    r.text = QStringLiteral("logic send: upload config : ") + QStringLiteral("address:") + address(at) + QLatin1Char(' ');
    r.payload = configUploadRequest();
    r.before = [this] { emit setConfigResetInfo(ConfigUploadBusy); };
}

void CommThread::buildReboot(Request &r)
{
    r.text = QStringLiteral("logic send: reboot : ");
    r.payload = CommonDeal::guardedPayload(CmdReboot);
    r.before = [this] { emit setConfigResetInfo(RebootSent); };
}

void CommThread::buildSaveCalibration(Request &r)
{
    r.text = QStringLiteral("logic send: save config : ");
    r.payload = CommonDeal::guardedPayload(CmdSaveCalibration);
    r.before = [this] { emit setCalibrationInfo(SaveCalibrationSent); };
}

void CommThread::buildFactoryReset(Request &r)
{
    r.text = QStringLiteral("logic send: factory : ");
    r.payload = makePayload(CmdFactoryReset);
    r.before = [this] { emit setLogInfo(FactoryResetSent); };
}

void CommThread::buildClearLog(Request &r)
{
    r.text = QStringLiteral("logic send: clear bms log : ");
    QByteArray data;
    appendBe16(data, logClearGuard);
    r.payload = makePayload(CmdClearLog, data);
    r.before = [this] { emit setLogInfo(ClearLogSent); };
}

void CommThread::buildReadLog(Request &r)
{
    // The index moves on when the record arrives, so a lost reply asks
    // for the same record again.
    r.text = QStringLiteral("logic send: read bms log : ");
    r.payload = CommonDeal::logRecordPayload(nextLogIndex);
    // Nothing about a read is reported after its end.
    r.before = [this] {
        bool reading;
        {
            QMutexLocker lock(&stateLock);
            reading = readLogFlag;
        }
        if (reading)
            emit setLogInfo(ReadLogBusy);
    };
}

void CommThread::buildVoltageCalibration(Request &r)
{
    r.text = QStringLiteral("logic send: voltage calibration : ");
    for (quint16 mv : calibrationCellVoltages)
        r.text += QLatin1Char(' ') + QString::number(mv);
    r.payload = voltageCalibrationRequest();
    r.before = [this] { emit setCalibrationInfo(VoltageCalibrationSent); };
}

void CommThread::buildCurrentCalibration(Request &r)
{
    r.text = QStringLiteral("logic send: current calibration : ") + QString::number(calibrationCurrent);
    r.payload = currentCalibrationRequest();
    r.before = [this] { emit setCalibrationInfo(CurrentCalibrationSent); };
}

void CommThread::buildTimeCalibration(Request &r)
{
    r.text = QStringLiteral("logic send: time calibration : ")
        + QDateTime::fromSecsSinceEpoch(qint64(calibrationTime), Qt::LocalTime).toString(QStringLiteral(" yyyy-MM-dd  HH:mm:ss "));
    r.payload = CommonDeal::timeCalibrationPayload(calibrationTime);
    r.before = [this] { emit setCalibrationInfo(TimeCalibrationSent); };
}

void CommThread::buildSerialNumberCalibration(Request &r)
{
    r.text = QStringLiteral("logic send: serial number calibration : ") + QStringLiteral("prefix :") + calibrationPrefix
        + QLatin1Char(' ') + QStringLiteral("number :") + QString::number(calibrationSerialNumber);
    r.payload = CommonDeal::serialNumberPayload(calibrationPrefix, calibrationSerialNumber);
    r.before = [this] { emit setCalibrationInfo(SerialNumberCalibrationSent); };
}

void CommThread::expandBatteryInfo(Request &r)
{
    readBatteryInfoFlag = false;
    for (const IdentityField &f : identityFields)
        this->*f.readFlag = true;
    r.before = [this] { emit setBatteryInfoState(BatteryInfoReadBusy); };
}

bool CommThread::buildPoll(Request &r)
{
    static const struct { quint8 command; const char *text; } steps[] = {
        {CmdBaseInfo, "logic send: get base info "},
        {CmdCellVoltage, "logic send: get cell voltage "},
        {CmdTime, "logic send: get time "},
        {CmdEqualization, "logic send: get equalization "},
        {CmdVersion, "logic send: get version "},
        {CmdSerialNumber, "logic send: get serial number "},
        {CmdTemperature, "logic send: get temperature "},
    };
    // The next step whose answer no live request could get.
    for (int skip = 1; skip <= int(std::size(steps)); ++skip) {
        const int step = (pollStep + skip) % int(std::size(steps));
        if (ledger.isLive(RequestLedger::replyKind(steps[step].command)))
            continue;
        pollStep = quint8(step);
        r.text = QLatin1String(steps[step].text);
        r.payload = makePayload(steps[step].command);
        return true;
    }
    return false;
}

void CommThread::emitInOwnThread(std::function<void()> emitSignal, Delivery delivery)
{
    if (QThread::currentThread() == thread()) {
        emitSignal();
        return;
    }
    // One posted event per batch: the GUI thread wakes once for a request's
    // reports and its reply, not once for each.
    {
        QMutexLocker lock(&reportLock);
        reports.append(std::move(emitSignal));
    }
    if (delivery == Delivery::Now)
        postReports();
}

void CommThread::postReports()
{
    {
        QMutexLocker lock(&reportLock);
        if (reportsPosted || reports.isEmpty())
            return;
        reportsPosted = true;
    }
    QMetaObject::invokeMethod(this, [this] { deliverReports(); }, Qt::QueuedConnection);
}

void CommThread::deliverReports()
{
    QVector<std::function<void()>> taken;
    {
        QMutexLocker lock(&reportLock);
        taken.swap(reports);
        reportsPosted = false;
    }
    for (const auto &report : qAsConst(taken))
        report();
}

template <class Port>
void CommThread::relayTransport(Port *port, void (Port::*readyRead)(bool), Delivery logs)
{
    // Direct: these run in the transport's thread and only queue the report.
    if (log)
        connect(port, &Port::addLog, this, [this, logs](const QString &line) { relayLog(line, logs); },
                Qt::DirectConnection);
    connect(port, readyRead, this, [this] { emitInOwnThread([this] { commonDeal.decodeData(true); }); },
            Qt::DirectConnection);
}

void CommThread::relayLog(const QString &line, Delivery delivery)
{
    emitInOwnThread([this, line] {
        if (logReceiver)
            logSlot.invoke(logReceiver, Qt::DirectConnection, Q_ARG(QString, line));
    }, delivery);
}

int CommThread::sendRequest(const Request &r)
{
    // Handed to a transport, the request is reported with what the
    // transport reports of it.
    const Delivery delivery = r.payload.isEmpty() ? Delivery::Now : Delivery::WithNext;
    emitInOwnThread([this] { reportPortInfo(PortOpened); }, delivery);
    if (!r.text.isEmpty()) {
        const QString text = r.text;
        emitInOwnThread([this, text] { emit addLog(text); }, delivery);
    }
    if (r.before)
        emitInOwnThread(r.before, delivery);
    if (r.payload.isEmpty())
        return 1;
    const int result = commonDeal.sendPayload(r.payload);
    // The GUI thread wakes for the request's own reports once the transport
    // has it, so their work does not hold the request back.
    if (r.after)
        emitInOwnThread(r.after);
    else if (r.before)
        postReports();
    return result;
}

void CommThread::sendNextRequest()
{
    bindCodec();

    const qint64 now = linkClock.elapsed();
    Request r;
    {
        QMutexLocker lock(&stateLock);
        r = prepareRequest(now);
        // Noted before the transport has it, so its answer cannot come first.
        ledger.written(r.payload, now);
    }
    // A board that answers nothing at all is given up on after a while,
    // however slowly it used to answer and whether or not anything could go.
    const bool silent = now - lastAnswerMs >= giveUpSilenceMs;
    if (r.holdMs > 0) {
        holdUntilMs = now + r.holdMs;
        holdKind = r.holdKind;
        maySend = true;
        if (silent)
            giveUp();
        return;
    }
    const int result = sendRequest(r);
    // A step that sent nothing (an expansion, an erase found complete) leaves
    // the link free: the next step goes now, not at the next poll tick.
    if (r.payload.isEmpty())
        maySend = true;
    if (r.endsCall)
        return;
    const bool awaited = !r.payload.isEmpty() && RequestLedger::replyKind(quint8(r.payload.at(0))) != 0;
    if (r.row && !awaited) {
        QMutexLocker lock(&stateLock);
        this->*r.row->flag = false; // no reply is awaited
    }
    if (result < 1) {
        ledger.withdraw(r.payload);
        stopCanReceiver();
        emitPortInfo(LinkError);
        return;
    }
    if (awaited)
        awaitingReply = true;
    bool due;
    {
        QMutexLocker lock(&stateLock);
        due = sendCount >= giveUpCount;
    }
    if (due || silent)
        giveUp();
}

qint64 CommThread::bootAnswerMs() const
{
    return qBound<qint64>(minBootAnswerMs, 2 * qint64(replyWaitMs), maxReplyWaitMs);
}

// Clearing the CAN transport's run flag makes the engine thread repeat the
// connect handshake.
void CommThread::stopCanReceiver()
{
    QMutexLocker lock(&stateLock);
    if (canPort)
        canPort->setRunFlag(false);
    else if (quarnvaleCan)
        quarnvaleCan->setRunFlag(false);
}

void CommThread::giveUp()
{
    stopCanReceiver();
    lastAnswerMs = linkClock.elapsed();
    Report report = nullptr;
    {
        QMutexLocker lock(&stateLock);
        sendCount = 0;
        // Only the first pending operation in the fail order is given up,
        // whichever request went out last.
        const Operation *first = nullptr;
        for (const Operation &row : Operations::rows) {
            if (row.giveUp != GiveUp::Never && this->*row.flag && (!first || row.failOrder < first->failOrder))
                first = &row;
        }
        if (first) {
            for (const Operation &row : Operations::rows) {
                if (row.giveUp != GiveUp::Never && row.failOrder == first->failOrder)
                    this->*row.flag = false;
            }
            if (first->giveUp == GiveUp::Restart)
                configProgress = 0;
            report = first->failed;
        }
    }
    if (report)
        emitInOwnThread([this, report] { report(this); });
}

// Not connected: every pending operation is dropped. Those with a failure
// code report it, so no page waits for an answer that cannot come.
void CommThread::dropPendingOperations()
{
    QList<Report> reports;
    {
        QMutexLocker lock(&stateLock);
        for (int order = 1; order <= Operations::lastFailOrder; ++order) {
            bool pending = false;
            Report failed = nullptr;
            for (const Operation &row : Operations::rows) {
                if (row.failOrder == order) {
                    pending = pending || this->*row.flag;
                    failed = row.failed;
                }
            }
            if (pending && failed)
                reports.append(failed);
        }
        for (const Operation &row : Operations::rows)
            this->*row.flag = false;
    }
    for (Report report : qAsConst(reports))
        emitInOwnThread([this, report] { report(this); });
}

// ---------------------------------------------------------------- engine thread

CanPort *CommThread::openCanPort(quint32 channel, quint32 timingIndex)
{
    auto *can = new CanPort(channel);
    relayTransport(can, &CanPort::canReadyRead);
    {
        QMutexLocker lock(&stateLock);
        canPort = can;
    }
    bool opened = can->openDevice();
    if (opened) {
        msleep(canSetUpPauseMs);
        opened = timingIndex < quint32(ECanVci::busTimingCount)
            && can->initChannel(ECanVci::busTimings[timingIndex].timing0, ECanVci::busTimings[timingIndex].timing1);
    }
    if (opened) {
        msleep(canSetUpPauseMs);
        opened = can->startChannel();
    }
    if (opened) {
        can->readBoardInfo();
        msleep(canSetUpPauseMs);
        return can;
    }
    // Only what was opened is closed, once: the notice needs a started
    // channel and the destructor finds the device closed.
    can->sendDisconnectNotice();
    can->closeDevice();
    {
        QMutexLocker lock(&stateLock);
        canPort = nullptr;
    }
    delete can;
    return nullptr;
}

QuarnvaleCan *CommThread::openAdapter(quint32 bitRate)
{
    auto *adapter = new QuarnvaleCan;
    adapter->setTransferTimeout(adapterTransferMs);
    relayTransport(adapter, &QuarnvaleCan::canReadyRead);
    {
        QMutexLocker lock(&stateLock);
        quarnvaleCan = adapter;
    }
    if (adapter->setUp(bitRate))
        return adapter;
    adapter->closeDevice();
    {
        QMutexLocker lock(&stateLock);
        quarnvaleCan = nullptr;
    }
    delete adapter;
    return nullptr;
}

// Connect request until the board answers: its connect reply, or any reply
// with data that shows it is listening.
bool CommThread::canHandshake(CanPort *can)
{
    can->clearBuffer();
    for (int attempt = 0; attempt < handshakeTries; ++attempt) {
        const int sent = can->transmitCanFrame(CanFrameId::toBoard(CanFunction::ConnectRequest), QByteArray(1, '\x01'));
        msleep(handshakeWaitMs);
        if (sent >= 1 && !can->readCanFrames().isEmpty())
            return true;
    }
    return false;
}

void CommThread::leaveCan(CanPort *can)
{
    disconnect(can, &CanPort::addLog, this, nullptr);
    can->setRunFlag(false);
    can->wait();
    delete can; // sends the disconnect notice and closes the device
}

void CommThread::leaveAdapter(QuarnvaleCan *adapter)
{
    disconnect(adapter, &QuarnvaleCan::addLog, this, nullptr);
    adapter->setRunFlag(false);
    adapter->wait();
    msleep(adapterLeavePauseMs);
    delete adapter;
}

void CommThread::run()
{
    PortKind kind;
    QString name;
    quint32 baud;
    quint32 channel;
    quint32 timingIndex;
    quint32 bitRate;
    {
        QMutexLocker lock(&stateLock);
        kind = portKind;
        name = portName;
        baud = baudRate;
        channel = canChannel;
        timingIndex = canTimingIndex;
        bitRate = adapterBitRate;
    }

    ComPort *serial = nullptr;
    CanPort *can = nullptr;
    QuarnvaleCan *adapter = nullptr;
    if (kind == SerialPortKind) {
        serial = new ComPort;
        // Every serial log line is followed by a state or a reply report.
        relayTransport(serial, &ComPort::comReadyRead, Delivery::WithNext);
        connect(serial, &ComPort::comState, this, [this, serial](ComPort::ComState state) {
            // A frame written or bytes read show nothing (comState): no report
            // for the GUI thread to run twice a request. The write still sends
            // on what waited for the transport's next report, unless a reply
            // in hand follows at once and takes it along: posted apart, the
            // GUI thread would often wake for each.
            if (state == ComPort::DataWritten) {
                if (!serial->holdsReply())
                    postReports();
            } else if (state != ComPort::DataRead) {
                emitInOwnThread([this, state] { comState(state); });
            }
        }, Qt::DirectConnection);
        serial->setPortSettings(name, qint32(baud), 1000);
        {
            QMutexLocker lock(&stateLock);
            comPort = serial;
        }
        serial->queueRequest(QByteArray());
    } else if (kind == ECanPortKind || kind == AdapterPortKind) {
        if (kind == ECanPortKind)
            can = openCanPort(channel, timingIndex);
        else
            adapter = openAdapter(bitRate);
        if (!can && !adapter) {
            emitPortInfo(PortOpenError);
            return;
        }
        // A receiver that stops means a new handshake: wake the loop for it.
        QThread *receiver = can ? static_cast<QThread *>(can) : adapter;
        connect(receiver, &QThread::finished, this, [this] { maySend.wake(); }, Qt::DirectConnection);
        emitPortInfo(PortOpened);
    }

    quint64 sends = 0;
    QElapsedTimer sinceSend;
    ledger.clear();
    while (running) {
        lastAnswerMs = linkClock.elapsed();
        // Until the board has answered, a request is given the serial read wait.
        replyWaitMs = firstReplyWaitMs;
        while (connected) {
            if (can && !can->isRunning()) {
                if (!canHandshake(can)) {
                    can->sendDisconnectNotice();
                    emitPortInfo(LinkError);
                    break;
                }
                // The handshake read what the board still had to say: the
                // requests before it are answered or lost.
                ledger.clear();
                awaitingReply = false;
                can->setRunFlag(true);
                can->start(QThread::InheritPriority);
                maySend = true;
            }
            if (adapter && !adapter->isRunning()) {
                if (adapter->sendConnectRequest() != 0) {
                    emitPortInfo(LinkError);
                    msleep(adapterRetryPauseMs);
                    break;
                }
                ledger.clear();
                awaitingReply = false;
                adapter->setRunFlag(true);
                adapter->start(QThread::InheritPriority);
                maySend = true;
            }
            if (maySend && awaitingReply && sinceSend.isValid()) {
                const qint64 left = replyWaitMs - sinceSend.elapsed();
                if (left > 0) {
                    maySend.waitWhile(std::chrono::milliseconds(left), [this] { return awaitingReply.load(); });
                    continue;
                }
            }
            if (maySend && holdUntilMs > linkClock.elapsed()) {
                const quint8 kind = holdKind;
                maySend.waitWhile(std::chrono::milliseconds(holdUntilMs - linkClock.elapsed()),
                                  [this, kind] { return kind == 0 || ledger.isLive(kind); });
                holdUntilMs = 0;
                continue;
            }
            // The pause after a send is taken only when the next send is
            // due, so the thread wakes once per request, not three times.
            if (maySend && sinceSend.isValid()) {
                const qint64 leftUs = sendPauseUs - sinceSend.nsecsElapsed() / 1000;
                if (leftUs > 0) {
                    usleep(quint64(leftUs));
                    continue;
                }
            }
            if (maySend.exchange(false)) {
                sendNextRequest();
                sinceSend.start();
                qCDebug(lcEngine).nospace() << "send ok " << sends++;
            } else {
                // Replies, the poll tick and the link commands set or wake the
                // flag; a CAN receiver that stops wakes it too.
                maySend.waitFor(serial ? serialIdleWaitLimit : idleWaitLimit);
            }
        }
        msleep(notConnectedPassMs);
        emitPortInfo(BmsDisconnected);
        dropPendingOperations();
        ledger.clear();
        if (can && can->isRunning()) {
            can->setRunFlag(false);
            can->sendDisconnectNotice();
        }
        while (adapter && adapter->isRunning()) {
            adapter->setRunFlag(false);
            adapter->sendDisconnectNotice();
            msleep(adapterStopPauseMs);
        }
    }

    {
        QMutexLocker lock(&stateLock);
        comPort = nullptr;
        canPort = nullptr;
        quarnvaleCan = nullptr;
        commonDeal.setBinding(commonDeal.boundKind(), nullptr, nullptr, nullptr);
    }
    if (adapter)
        leaveAdapter(adapter);
    if (can)
        leaveCan(can);
    if (serial) {
        disconnect(serial, &ComPort::addLog, this, nullptr);
        delete serial;
    }
    emitPortInfo(PortClosed);
}
