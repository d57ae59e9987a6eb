#include "commthread.h"

#include "boardprotocol.h"
#include "canport.h"
#include "quarnvalecan.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTimer>

#include <functional>

Q_LOGGING_CATEGORY(lcEngine, "voltaro.engine")

using namespace BoardProtocol;

namespace {
constexpr int giveUpCount = 11;
constexpr int firstPollMs = 100;
constexpr int pollMs = 500;
constexpr int notConnectedPassMs = 20;
// The longest the connected loop waits without a wake: a stopped CAN receiver
// that was not seen to stop is found after this at the latest. The serial
// link has no receiver to watch; every change it waits for wakes it.
constexpr std::chrono::milliseconds idleWaitLimit{20};
constexpr std::chrono::milliseconds serialIdleWaitLimit{1000};
// Sends stay this far apart: the two 1 ms pauses of a pass that sent.
constexpr qint64 sendPauseMs = 2;
constexpr quint64 timeCalibrationWindow = 20; // seconds either side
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

// Pending operations in the order the scheduler serves them.
enum class CommThread::Op {
    None,
    GotoBootLoader,
    FlashClear,
    FlashWrite,
    ExitBootLoader,
    Sleep,
    ConfigDownload,
    ConfigUpload,
    Reboot,
    SaveCalibration,
    FactoryReset,
    ClearLog,
    ReadLog,
    VoltageCalibration,
    CurrentCalibration,
    TimeCalibration,
    SerialNumberCalibration,
    ReadBatteryInfo,
    ReadManufacturer,
    ReadModel,
    ReadProductionTime,
    ReadBmsModelNumber,
    WriteManufacturer,
    WriteModel,
    WriteProductionTime,
    WriteBmsModelNumber,
    Poll,
};

// One scheduler step, prepared under the state lock and carried out after it.
struct CommThread::Request
{
    Op op = Op::None;
    QByteArray payload;           // empty: nothing goes out
    QString text;                 // addLog line, empty for none
    std::function<void()> before; // status report before the send
    std::function<void()> after;  // status report after the send
    bool endsCall = false;        // nothing more happens in this call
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

void CommThread::setBatteryInfoManufacturer(const QList<char> &text)
{
    QMutexLocker lock(&stateLock);
    manufacturerText = text;
    writeManufacturerFlag = true;
}

void CommThread::setBatteryInfoModel(const QList<char> &text)
{
    QMutexLocker lock(&stateLock);
    modelText = text;
    writeModelFlag = true;
}

void CommThread::setBatteryInfoProductionTime(const QList<char> &text)
{
    QMutexLocker lock(&stateLock);
    productionTimeText = text;
    writeProductionTimeFlag = true;
}

void CommThread::setBatteryBmsModelNumber(const QList<char> &text)
{
    QMutexLocker lock(&stateLock);
    bmsModelNumberText = text;
    writeBmsModelNumberFlag = true;
}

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
    logRowTaken = false;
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
    switch (kind) {
    case SerialPortKind:
        if (comPort) {
            connect(comPort, &ComPort::writePackageCount, &commonDeal, &CommonDeal::writePackageCount, countConnection);
            connect(comPort, &ComPort::readPackageCount, &commonDeal, &CommonDeal::readPackageCount, countConnection);
        }
        commonDeal.setBinding(SerialPortKind, comPort, canPort, quarnvaleCan);
        break;
    case ECanPortKind:
        if (canPort) {
            connect(canPort, &CanPort::writePackageCount, &commonDeal, &CommonDeal::writePackageCount, countConnection);
            connect(canPort, &CanPort::readPackageCount, &commonDeal, &CommonDeal::readPackageCount, countConnection);
        }
        commonDeal.setBinding(ECanPortKind, comPort, canPort, quarnvaleCan);
        break;
    case AdapterPortKind:
        if (quarnvaleCan) {
            connect(quarnvaleCan, &QuarnvaleCan::writePackageCount, &commonDeal, &CommonDeal::writePackageCount, countConnection);
            connect(quarnvaleCan, &QuarnvaleCan::readPackageCount, &commonDeal, &CommonDeal::readPackageCount, countConnection);
        }
        commonDeal.setBinding(AdapterPortKind, comPort, canPort, quarnvaleCan);
        break;
    default:
        break;
    }
}

CommThread::Op CommThread::nextOperation() const
{
    if (gotoBootLoaderFlag) return Op::GotoBootLoader;
    if (flashClearFlag) return Op::FlashClear;
    if (flashWriteFlag) return Op::FlashWrite;
    if (exitBootLoaderFlag) return Op::ExitBootLoader;
    if (sleepFlag) return Op::Sleep;
    if (configDownloadFlag) return Op::ConfigDownload;
    if (configUploadFlag) return Op::ConfigUpload;
    if (rebootFlag) return Op::Reboot;
    if (saveCalibrationFlag) return Op::SaveCalibration;
    if (factoryResetFlag) return Op::FactoryReset;
    if (clearLogFlag) return Op::ClearLog;
    if (readLogFlag) return Op::ReadLog;
    if (voltageCalibrationFlag) return Op::VoltageCalibration;
    if (currentCalibrationFlag) return Op::CurrentCalibration;
    if (timeCalibrationFlag) return Op::TimeCalibration;
    if (serialNumberCalibrationFlag) return Op::SerialNumberCalibration;
    if (readBatteryInfoFlag) return Op::ReadBatteryInfo;
    if (readManufacturerFlag) return Op::ReadManufacturer;
    if (readModelFlag) return Op::ReadModel;
    if (readProductionTimeFlag) return Op::ReadProductionTime;
    if (readBmsModelNumberFlag) return Op::ReadBmsModelNumber;
    if (writeManufacturerFlag) return Op::WriteManufacturer;
    if (writeModelFlag) return Op::WriteModel;
    if (writeProductionTimeFlag) return Op::WriteProductionTime;
    if (writeBmsModelNumberFlag) return Op::WriteBmsModelNumber;
    return Op::Poll;
}

// Called with the state lock held: picks the step's request, copies what it
// needs and updates the counters.
CommThread::Request CommThread::prepareRequest(Op op)
{
    Request r;
    r.op = op;
    bool counts = true;
    switch (op) {
    case Op::None:
        break;
    case Op::GotoBootLoader:
        r.text = QStringLiteral("logic send: goto boot loader");
        r.payload = makePayload(CmdGotoBootLoader, QByteArray(4, '\0'));
        r.after = [this] { emit setIspInfo(GotoBootLoaderSent); };
        break;
    case Op::FlashClear:
        if (flashProgress >= flashClearLength * flashPageLength) {
            counts = false;
            sendCount = 0;
            flashClearFlag = false;
            r.text = QStringLiteral("logic receive: get flash clear over");
            r.before = [this] { emit setIspInfo(FlashClearDone); };
            r.endsCall = true;
        } else {
            const quint32 page = flashStartAddress + flashProgress;
            r.text = QStringLiteral("logic send: clear flash : ") + QStringLiteral("address : ") + address(page) + QLatin1Char(' ');
            QByteArray data;
            appendBe32(data, page);
            r.payload = makePayload(CmdClearFlash, data);
            r.after = [this] { emit setIspInfo(FlashClearBusy); };
        }
        break;
    case Op::FlashWrite: {
        const QByteArray packet = flashImage.mid(int(flashProgress), int(flashWritePacketLength));
        const quint32 at = flashStartAddress + flashProgress;
        r.text = QStringLiteral("logic send: write flash : ") + QStringLiteral("address: ") + address(at) + QLatin1Char(' ')
            + QStringLiteral("data: ") + hex(packet);
        r.payload = CommonDeal::writeFlashPayload(at, packet);
        break;
    }
    case Op::ExitBootLoader: {
        r.text = QStringLiteral("logic send: exit boot loader ");
        QByteArray data;
        for (quint32 v : {exitHardwareVersion, exitSoftwareVersion, exitStartAddress, exitEndAddress, exitDataLength, exitCrc32})
            appendBe32(data, v);
        r.payload = makePayload(CmdExitBootLoader, data);
        r.before = [this] { emit setIspInfo(ExitBootLoaderSent); };
        break;
    }
    case Op::Sleep:
        counts = false;
        sleepFlag = false;
        r.text = QStringLiteral("logic send: sleep : ");
        r.payload = CommonDeal::guardedPayload(CmdSleep);
        r.before = [this] { reportPortInfo(SleepSent); };
        break;
    case Op::ConfigDownload: {
        const QByteArray chunk = downloadData.mid(int(configProgress), ramChunkSize);
        const quint32 at = configStartAddress + configProgress;
        r.text = QStringLiteral("logic send: download config : ") + QStringLiteral("address : ") + address(at) + QLatin1Char(' ')
            + QStringLiteral("data:") + hex(chunk);
        r.payload = CommonDeal::writeRamPayload(at, chunk);
        r.before = [this] { emit setConfigResetInfo(ConfigDownloadBusy); };
        break;
    }
    case Op::ConfigUpload: {
        const quint32 at = configStartAddress + configProgress;
        r.text = QStringLiteral("logic send: upload config : ") + QStringLiteral("address:") + address(at) + QLatin1Char(' ');
        r.payload = CommonDeal::readRamPayload(at);
        r.before = [this] { emit setConfigResetInfo(ConfigUploadBusy); };
        break;
    }
    case Op::Reboot:
        r.text = QStringLiteral("logic send: reboot : ");
        r.payload = CommonDeal::guardedPayload(CmdReboot);
        r.before = [this] { emit setConfigResetInfo(RebootSent); };
        break;
    case Op::SaveCalibration:
        r.text = QStringLiteral("logic send: save config : ");
        r.payload = CommonDeal::guardedPayload(CmdSaveCalibration);
        r.before = [this] { emit setCalibrationInfo(SaveCalibrationSent); };
        break;
    case Op::FactoryReset:
        r.text = QStringLiteral("logic send: factory : ");
        r.payload = makePayload(CmdFactoryReset);
        r.before = [this] { emit setLogInfo(FactoryResetSent); };
        break;
    case Op::ClearLog: {
        r.text = QStringLiteral("logic send: clear bms log : ");
        QByteArray data;
        appendBe16(data, logClearGuard);
        r.payload = makePayload(CmdClearLog, data);
        r.before = [this] { emit setLogInfo(ClearLogSent); };
        break;
    }
    case Op::ReadLog:
        // The index moves on when the record arrives, so a lost reply asks
        // for the same record again.
        r.text = QStringLiteral("logic send: read bms log : ");
        r.payload = CommonDeal::logRecordPayload(nextLogIndex);
        r.before = [this] { emit setLogInfo(ReadLogBusy); };
        break;
    case Op::VoltageCalibration:
        r.text = QStringLiteral("logic send: voltage calibration : ");
        for (quint16 mv : calibrationCellVoltages)
            r.text += QLatin1Char(' ') + QString::number(mv);
        r.payload = CommonDeal::voltageCalibrationPayload(calibrationCellVoltages);
        r.before = [this] { emit setCalibrationInfo(VoltageCalibrationSent); };
        break;
    case Op::CurrentCalibration: {
        r.text = QStringLiteral("logic send: current calibration : ") + QString::number(calibrationCurrent);
        QByteArray data;
        appendBe32(data, quint32(calibrationCurrent));
        r.payload = makePayload(CmdCurrent, data);
        r.before = [this] { emit setCalibrationInfo(CurrentCalibrationSent); };
        break;
    }
    case Op::TimeCalibration:
        r.text = QStringLiteral("logic send: time calibration : ")
            + QDateTime::fromSecsSinceEpoch(qint64(calibrationTime), Qt::LocalTime)
                  .toString(QStringLiteral(" yyyy-MM-dd  HH:mm:ss "));
        r.payload = CommonDeal::timeCalibrationPayload(calibrationTime);
        r.before = [this] { emit setCalibrationInfo(TimeCalibrationSent); };
        break;
    case Op::SerialNumberCalibration:
        r.text = QStringLiteral("logic send: serial number calibration : ") + QStringLiteral("prefix :") + calibrationPrefix
            + QLatin1Char(' ') + QStringLiteral("number :") + QString::number(calibrationSerialNumber);
        r.payload = CommonDeal::serialNumberPayload(calibrationPrefix, calibrationSerialNumber);
        r.before = [this] { emit setCalibrationInfo(SerialNumberCalibrationSent); };
        break;
    case Op::ReadBatteryInfo:
        counts = false;
        readBatteryInfoFlag = false;
        readManufacturerFlag = readModelFlag = readProductionTimeFlag = readBmsModelNumberFlag = true;
        r.before = [this] { emit setBatteryInfoState(BatteryInfoReadBusy); };
        break;
    case Op::ReadManufacturer:
        r.text = QStringLiteral("logic send: get battery manufacturer ");
        r.payload = makePayload(CmdManufacturer);
        break;
    case Op::ReadModel:
        r.text = QStringLiteral("logic send: get battery model ");
        r.payload = makePayload(CmdModel);
        break;
    case Op::ReadProductionTime:
        r.text = QStringLiteral("logic send: get battery production time ");
        r.payload = makePayload(CmdProductionTime);
        break;
    case Op::ReadBmsModelNumber:
        r.text = QStringLiteral("logic send: get bms model number ");
        r.payload = makePayload(CmdBmsModelNumber);
        break;
    case Op::WriteManufacturer:
        r.text = QStringLiteral("logic send: set_battery_info_manufacturer_flag ");
        r.payload = CommonDeal::textPayload(CmdManufacturer, manufacturerText, manufacturerWidth);
        break;
    case Op::WriteModel:
        r.text = QStringLiteral("logic send: set_battery_info_model_flag ");
        r.payload = CommonDeal::textPayload(CmdModel, modelText, modelWidth);
        break;
    case Op::WriteProductionTime:
        r.text = QStringLiteral("logic send: set_battery_info_production_time_flag ");
        r.payload = CommonDeal::textPayload(CmdProductionTime, productionTimeText, productionTimeWidth);
        break;
    case Op::WriteBmsModelNumber:
        r.text = QStringLiteral("logic send: set_battery_bms_model_number_flag ");
        r.payload = CommonDeal::textPayload(CmdBmsModelNumber, bmsModelNumberText, bmsModelNumberWidth);
        break;
    case Op::Poll: {
        if (++pollStep > 6)
            pollStep = 0;
        static const struct { quint8 command; const char *text; } steps[] = {
            {CmdBaseInfo, "logic send: get base info "},
            {CmdCellVoltage, "logic send: get cell voltage "},
            {CmdTime, "logic send: get time "},
            {CmdEqualization, "logic send: get equalization "},
            {CmdVersion, "logic send: get version "},
            {CmdSerialNumber, "logic send: get serial number "},
            {CmdTemperature, "logic send: get temperature "},
        };
        r.text = QLatin1String(steps[pollStep].text);
        r.payload = makePayload(steps[pollStep].command);
        break;
    }
    }
    if (counts && !r.payload.isEmpty())
        ++sendCount;
    return r;
}

void CommThread::emitInOwnThread(std::function<void()> emitSignal, Delivery delivery)
{
    if (QThread::currentThread() == thread()) {
        emitSignal();
        return;
    }
    // One posted event per batch: the GUI thread wakes once for a request's
    // reports and its reply, not once for each.
    QMutexLocker lock(&reportLock);
    reports.append(std::move(emitSignal));
    if (reportsPosted || delivery == Delivery::WithNext)
        return;
    reportsPosted = true;
    lock.unlock();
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
void CommThread::relayTransport(Port *port, void (Port::*readyRead)(bool))
{
    // Direct: these run in the transport's thread and only queue the report.
    if (log)
        connect(port, &Port::addLog, this, &CommThread::relayLog, Qt::DirectConnection);
    connect(port, readyRead, this, [this] { emitInOwnThread([this] { commonDeal.decodeData(true); }); },
            Qt::DirectConnection);
}

void CommThread::relayLog(const QString &line)
{
    emitInOwnThread([this, line] {
        if (logReceiver)
            logSlot.invoke(logReceiver, Qt::DirectConnection, Q_ARG(QString, line));
    });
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
        emitInOwnThread(r.before);
    if (r.payload.isEmpty())
        return 1;
    const int result = commonDeal.sendPayload(r.payload);
    if (r.after)
        emitInOwnThread(r.after);
    return result;
}

void CommThread::sendNextRequest()
{
    bindCodec();

    Request r;
    {
        QMutexLocker lock(&stateLock);
        r = prepareRequest(nextOperation());
    }
    const int result = sendRequest(r);
    // A step that sent nothing (an expansion, an erase found complete) leaves
    // the link free: the next step goes now, not at the next poll tick.
    if (r.payload.isEmpty())
        maySend = true;
    if (r.endsCall)
        return;
    if (r.op == Op::GotoBootLoader) {
        QMutexLocker lock(&stateLock);
        gotoBootLoaderFlag = false; // no reply is awaited
    }
    if (result < 1) {
        stopCanReceiver();
        emitPortInfo(LinkError);
        return;
    }
    bool due;
    {
        QMutexLocker lock(&stateLock);
        due = sendCount >= giveUpCount;
    }
    if (due)
        giveUp();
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
    std::function<void()> report;
    {
        QMutexLocker lock(&stateLock);
        sendCount = 0;
        // The boot-loader steps are never given up: an unanswered exit is no
        // failed check (the board may hold a good image and only its answer
        // was lost), so it is asked again until answered or the link closes.
        if (voltageCalibrationFlag) {
            voltageCalibrationFlag = false;
            report = [this] { emit setCalibrationInfo(VoltageCalibrationFailed); };
        } else if (currentCalibrationFlag) {
            currentCalibrationFlag = false;
            report = [this] { emit setCalibrationInfo(CurrentCalibrationFailed); };
        } else if (timeCalibrationFlag) {
            timeCalibrationFlag = false;
            report = [this] { emit setCalibrationInfo(TimeCalibrationFailed); };
        } else if (readLogFlag) {
            readLogFlag = false;
            report = [this] { emit setLogInfo(ReadLogFailed); };
        } else if (clearLogFlag) {
            clearLogFlag = false;
            report = [this] { emit setLogInfo(ClearLogFailed); };
        } else if (factoryResetFlag) {
            factoryResetFlag = false;
            report = [this] { emit setLogInfo(FactoryResetFailed); };
        } else if (saveCalibrationFlag) {
            saveCalibrationFlag = false;
            report = [this] { emit setCalibrationInfo(SaveCalibrationFailed); };
        } else if (rebootFlag) {
            rebootFlag = false;
            report = [this] { emit setConfigResetInfo(RebootFailed); };
        } else if (sleepFlag) {
            sleepFlag = false;
        } else if (serialNumberCalibrationFlag) {
            serialNumberCalibrationFlag = false;
            report = [this] { emit setCalibrationInfo(SerialNumberCalibrationFailed); };
        } else if (configUploadFlag) {
            configUploadFlag = false;
            configProgress = 0;
            report = [this] { emit setConfigResetInfo(ConfigUploadFailed); };
        } else if (configDownloadFlag) {
            configDownloadFlag = false;
            configProgress = 0;
            report = [this] { emit setConfigResetInfo(ConfigDownloadFailed); };
        } else if (readManufacturerFlag || readModelFlag || readProductionTimeFlag || readBmsModelNumberFlag) {
            readManufacturerFlag = readModelFlag = readProductionTimeFlag = readBmsModelNumberFlag = false;
            report = [this] { emit setBatteryInfoState(BatteryInfoReadFailed); };
        }
    }
    if (report)
        emitInOwnThread(report);
}

// Not connected: every pending operation is dropped. Those with a failure
// code report it, so no page waits for an answer that cannot come.
void CommThread::dropPendingOperations()
{
    QList<std::function<void()>> reports;
    {
        QMutexLocker lock(&stateLock);
        const auto drop = [&reports](bool &flag, std::function<void()> report) {
            if (flag && report)
                reports.append(report);
            flag = false;
        };
        drop(voltageCalibrationFlag, [this] { emit setCalibrationInfo(VoltageCalibrationFailed); });
        drop(currentCalibrationFlag, [this] { emit setCalibrationInfo(CurrentCalibrationFailed); });
        drop(timeCalibrationFlag, [this] { emit setCalibrationInfo(TimeCalibrationFailed); });
        drop(readLogFlag, [this] { emit setLogInfo(ReadLogFailed); });
        drop(clearLogFlag, [this] { emit setLogInfo(ClearLogFailed); });
        drop(factoryResetFlag, [this] { emit setLogInfo(FactoryResetFailed); });
        drop(saveCalibrationFlag, [this] { emit setCalibrationInfo(SaveCalibrationFailed); });
        drop(rebootFlag, [this] { emit setConfigResetInfo(RebootFailed); });
        drop(sleepFlag, nullptr);
        drop(serialNumberCalibrationFlag, [this] { emit setCalibrationInfo(SerialNumberCalibrationFailed); });
        drop(configUploadFlag, [this] { emit setConfigResetInfo(ConfigUploadFailed); });
        drop(configDownloadFlag, [this] { emit setConfigResetInfo(ConfigDownloadFailed); });
        const bool reading = readBatteryInfoFlag || readManufacturerFlag || readModelFlag || readProductionTimeFlag
            || readBmsModelNumberFlag;
        if (reading)
            reports.append([this] { emit setBatteryInfoState(BatteryInfoReadFailed); });
        readBatteryInfoFlag = readManufacturerFlag = readModelFlag = readProductionTimeFlag = readBmsModelNumberFlag = false;
        gotoBootLoaderFlag = flashClearFlag = flashWriteFlag = exitBootLoaderFlag = false;
        writeManufacturerFlag = writeModelFlag = writeProductionTimeFlag = writeBmsModelNumberFlag = false;
    }
    for (const auto &report : reports)
        emitInOwnThread(report);
}

// ---------------------------------------------------------------- reply handler

void CommThread::receiveWork(char code)
{
    linkTimer->setInterval(watchdog);
    pollTimer->setInterval(pollMs);
    emit setWritePackageCount(commonDeal.writeFrameCount);
    emit setReadPackageCount(commonDeal.readFrameCount);

    const CommonDeal &c = commonDeal;
    const auto reset = [this] {
        QMutexLocker lock(&stateLock);
        sendCount = 0;
    };

    // A valid reply shows the board connected: every base-information reply,
    // and any other after something else was shown. A late reply after a
    // disconnect shows nothing.
    if (code != char(CommonDeal::NoReply) && running && connected
        && (quint8(code) == CmdBaseInfo || !boardAnswerShown))
        reportPortInfo(BmsConnected);

    switch (quint8(code)) {
    case CmdBaseInfo:
        emit setTotalVoltage(c.totalVoltage);
        emit setCurrent(c.current);
        emit getBatteryState(c.batteryState);
        emit setCapacityPercent(c.capacityPercent);
        emit setCapacitySurplus(c.remainingCapacity);
        emit setCapacityFull(c.fullCapacity);
        emit setCapacityDesign(c.designCapacity);
        emit setTemperatureHigh(c.highTemperature);
        emit setTemperatureLow(c.lowTemperature);
        emit setTemperatureMos(c.mosTemperature);
        emit setShellToBatteryGndRes(c.shellToBatteryGndRes);
        emit setShellToBatteryVccRes(c.shellToBatteryVccRes);
        emit setBatteryCycles(quint16(c.batteryCycles));
        emit setBatteryMaxUnChangeTime(quint16(c.maxUnchangedTime));
        emit addLog(QStringLiteral("logic receive: get base info "));
        reset();
        maySend = true;
        break;
    case CmdCellVoltage:
        emit setCellNum(c.cellCount);
        emit setCellVoltage(c.cellVoltages);
        emit addLog(QStringLiteral("logic receive: get cell voltage "));
        reset();
        maySend = true;
        break;
    case CmdTemperature:
        emit setTemperatureNumber(c.temperatureCount);
        emit setTemperature(c.temperatures);
        emit addLog(QStringLiteral("logic receive: get temperature "));
        reset();
        maySend = true;
        break;
    case CommonDeal::VoltageCalibrationAck: {
        {
            QMutexLocker lock(&stateLock);
            voltageCalibrationFlag = false;
            sendCount = 0;
        }
        emit setCalibrationInfo(VoltageCalibrationOk);
        emit addLog(QStringLiteral("logic receive: get voltage calibration "));
        maySend = true;
        break;
    }
    case CmdCurrent: {
        {
            QMutexLocker lock(&stateLock);
            currentCalibrationFlag = false;
            sendCount = 0;
        }
        emit setCalibrationInfo(CurrentCalibrationOk);
        emit addLog(QStringLiteral("logic receive: get current calibration "));
        maySend = true;
        break;
    }
    case CmdTime: {
        enum { Pass, Calibrated, Outside } outcome = Pass;
        {
            QMutexLocker lock(&stateLock);
            if (timeCalibrationFlag) {
                const bool inside = c.boardTime >= calibrationTime - timeCalibrationWindow
                    && c.boardTime <= calibrationTime + timeCalibrationWindow;
                outcome = inside ? Calibrated : Outside;
                if (inside) {
                    timeCalibrationFlag = false;
                    sendCount = 0;
                }
            }
        }
        if (outcome == Calibrated) {
            emit setCalibrationInfo(TimeCalibrationOk);
            emit addLog(QStringLiteral("logic receive: get time calibration "));
        } else if (outcome == Pass) {
            emit setTime(c.boardTime);
            emit addLog(QStringLiteral("logic receive: get time "));
        }
        maySend = true;
        break;
    }
    case CmdSerialNumber: {
        bool matched;
        {
            QMutexLocker lock(&stateLock);
            matched = c.serialPrefix == calibrationPrefix && c.serialNumber == calibrationSerialNumber;
            if (matched) {
                serialNumberCalibrationFlag = false;
                sendCount = 0;
            }
        }
        if (matched) {
            emit setCalibrationInfo(SerialNumberCalibrationOk);
            emit addLog(QStringLiteral("logic receive: get serial number calibration "));
        }
        emit setSerialNumber(c.serialPrefix, c.serialNumber);
        emit addLog(QStringLiteral("logic receive: get serial number "));
        maySend = true;
        break;
    }
    case CmdReadLog: {
        bool done;
        {
            QMutexLocker lock(&stateLock);
            // An answer to a read that was stopped (or given up) never becomes a row.
            if (!readLogFlag)
            break;
            // A second answer to the record taken last (its request went
            // out again before the first answer came) is not taken again,
            // nor does it send the next request once more.
            // The board answers in order, so a reply that does not answer
            // the record asked for now can only repeat the last one; its
            // contents tell, as two neighbouring records rarely match.
            const bool answersNow = c.lastRequest == CommonDeal::logRecordPayload(nextLogIndex);
            if (!answersNow && logRowTaken && c.logRow == lastTakenLogRow)
                break; // the request for the next record is on its way

            logRowTaken = true;
            lastTakenLogRow = c.logRow;
            ++nextLogIndex;
            sendCount = 0;
            done = nextLogIndex > lastLogIndex;
            if (done)
                readLogFlag = false;
        }
        emit setLogInfo(ReadLogBusy);
        emit setLog(c.logRow);
        emit addLog(QStringLiteral("logic receive: get log "));
        if (done) {
            emit setLogInfo(ReadLogDone);
            emit addLog(QStringLiteral("logic receive: get log over"));
        }
        maySend = true;
        break;
    }
    case CommonDeal::LogEnd: {
        {
            QMutexLocker lock(&stateLock);
            readLogFlag = false;
            sendCount = 0;
        }
        emit setLogInfo(ReadLogDone);
        emit addLog(QStringLiteral("logic receive: get log over"));
        maySend = true;
        break;
    }
    case CmdEqualization:
        emit setCellEqualization(c.cellEqualization);
        emit addLog(QStringLiteral("logic receive: get equalization"));
        maySend = true;
        break;
    case CmdClearLog:
        { QMutexLocker lock(&stateLock); clearLogFlag = false; }
        emit addLog(QStringLiteral("logic receive: get log clear"));
        emit setLogInfo(ClearLogOk);
        maySend = true;
        break;
    case CommonDeal::FactoryResetAck:
        { QMutexLocker lock(&stateLock); factoryResetFlag = false; }
        emit addLog(QStringLiteral("logic receive: get factory"));
        emit setLogInfo(FactoryResetOk);
        maySend = true;
        break;
    case CmdSaveCalibration:
        { QMutexLocker lock(&stateLock); saveCalibrationFlag = false; }
        emit addLog(QStringLiteral("logic receive: get save calibration"));
        emit setCalibrationInfo(SaveCalibrationOk);
        maySend = true;
        break;
    case CmdReboot:
        { QMutexLocker lock(&stateLock); rebootFlag = false; }
        emit addLog(QStringLiteral("logic receive: get bms reboot"));
        emit setConfigResetInfo(RebootOk);
        maySend = true;
        break;
    case CmdVersion:
        emit addLog(QStringLiteral("logic receive: get version"));
        emit setVersion(c.hardwareVersion, c.softwareVersion, c.memoryMapVersion);
        maySend = true;
        break;
    case CmdSleep:
        break;
    case CommonDeal::RamReadData:
        handleRamRead();
        break;
    case CommonDeal::RamWriteAck:
        handleRamWrite();
        break;
    case CommonDeal::FlashWriteAck:
        handleFlashWrite();
        break;
    case CommonDeal::ExitResult: {
        { QMutexLocker lock(&stateLock); exitBootLoaderFlag = false; }
        const bool accepted = commonDeal.exitResult;
        commonDeal.exitResult = false;
        emit setIspInfo(accepted ? ExitBootLoaderOk : ExitBootLoaderFailed);
        emit addLog(QStringLiteral("logic receive: get exit boot loader"));
        maySend = true;
        break;
    }
    case CmdManufacturer:
    case CmdModel:
    case CmdProductionTime:
    case CmdBmsModelNumber:
        handleBatteryText(code);
        break;
    default:
        reportPortInfo(LinkError);
        break;
    }
}

void CommThread::handleRamRead()
{
    enum { Idle, Ignored, Appended, Finished } outcome = Idle;
    QByteArray data;
    {
        QMutexLocker lock(&stateLock);
        if (!configUploadFlag) {
            outcome = Idle;
        } else {
            // Only a whole chunk from the expected address is taken, or the
            // last one when it holds exactly the bytes still wanted (fewer than
            // a chunk at the end of the memory); anything else is asked for again.
            const int wanted = qMin(ramChunkSize, uploadLength - int(uploadBuffer.size()));
            const int got = commonDeal.ramReadData.size();
            if (commonDeal.ramReadAddress == ((configStartAddress + configProgress) & 0xFFFF)
                && (got == ramChunkSize || got == wanted)) {
                uploadBuffer.append(commonDeal.ramReadData);
                configProgress += ramChunkSize;
                sendCount = 0;
                outcome = Appended;
            } else {
                outcome = Ignored;
            }
            // The chunk that completes the image ends the upload: a read
            // beyond it could lie past the end of the memory.
            if (outcome == Appended && uploadBuffer.size() >= uploadLength) {
                configUploadFlag = false;
                uploadBuffer.truncate(uploadLength);
                data = uploadBuffer;
                configProgress = 0;
                uploadBuffer.clear();
                outcome = Finished;
            }
        }
    }
    if (outcome == Appended || outcome == Finished) {
        emit setConfigResetInfo(ConfigUploadBusy);
        emit addLog(QStringLiteral("logic receive: get ram read"));
    }
    if (outcome == Finished) {
        emit addLog(QStringLiteral("logic receive: get ram over"));
        emit setConfigResetInfo(ConfigUploadDone);
        emit setUploadConfigData(data);
    }
    maySend = true;
}

void CommThread::handleRamWrite()
{
    enum { Idle, Advanced, Finished, OtherAddress } download = Idle;
    enum { NoErase, Erased, EraseFinished } erase = NoErase;
    quint32 downloadProgress = 0;
    quint32 eraseProgress = 0;
    {
        QMutexLocker lock(&stateLock);
        if (configDownloadFlag) {
            if (configProgress < quint32(downloadData.size())) {
                if (commonDeal.ramWriteAddress == ((configStartAddress + configProgress) & 0xFFFF)) {
                    // A short last chunk ends the data, so the empty request
                    // that closes the transfer goes to start + size.
                    configProgress = qMin(configProgress + ramChunkSize, quint32(downloadData.size()));
                    sendCount = 0;
                    downloadProgress = configProgress;
                    download = Advanced;
                } else {
                    download = OtherAddress;
                }
            } else {
                downloadProgress = quint32(downloadData.size());
                configProgress = 0;
                downloadData.clear();
                sendCount = 0;
                configDownloadFlag = false;
                download = Finished;
            }
        }
        if (flashClearFlag) {
            if (flashProgress < flashClearLength * flashPageLength) {
                flashProgress += flashPageLength;
                eraseProgress = flashProgress;
                erase = Erased;
            } else {
                flashClearFlag = false;
                erase = EraseFinished;
            }
            sendCount = 0;
        }
    }
    if (download == Advanced) {
        emit setConfigResetInfo(ConfigDownloadBusy);
        emit setDownloadConfigProgress(downloadProgress);
        emit addLog(QStringLiteral("logic receive: get ram write"));
    } else if (download == Finished) {
        emit setDownloadConfigProgress(downloadProgress);
        emit addLog(QStringLiteral("logic receive: get ram write over"));
        emit setConfigResetInfo(ConfigDownloadDone);
    } else if (download == OtherAddress) {
        msleep(1); // the same chunk goes out again
    }
    if (erase == Erased) {
        emit addLog(QStringLiteral("logic receive: get flash clear"));
        emit setIspInfo(FlashClearBusy);
        emit setIspProgress(eraseProgress);
    } else if (erase == EraseFinished) {
        emit addLog(QStringLiteral("logic receive: get flash clear over"));
        emit setIspInfo(FlashClearDone);
    }
    maySend = true;
}

void CommThread::handleFlashWrite()
{
    enum { Idle, Advanced, Finished } outcome = Idle;
    quint32 progress = 0;
    {
        QMutexLocker lock(&stateLock);
        if (flashWriteFlag) {
            if (flashProgress < quint32(flashImage.size())) {
                flashProgress += flashWritePacketLength;
                outcome = Advanced;
            } else {
                flashWriteFlag = false;
                outcome = Finished;
            }
            sendCount = 0;
            progress = flashProgress;
        }
    }
    if (outcome == Idle)
        return;
    if (outcome == Advanced) {
        emit addLog(QStringLiteral("logic receive: get flash write"));
        emit setIspInfo(FlashWriteBusy);
    } else {
        emit addLog(QStringLiteral("logic receive: get flash write over"));
        emit setIspInfo(FlashWriteDone);
    }
    emit setIspProgress(progress);
    maySend = true;
}

void CommThread::handleBatteryText(char code)
{
    const quint8 command = quint8(code);
    bool written = false;
    bool allRead = false;
    {
        QMutexLocker lock(&stateLock);
        bool &writeFlag = command == CmdManufacturer ? writeManufacturerFlag
            : command == CmdModel                    ? writeModelFlag
            : command == CmdProductionTime           ? writeProductionTimeFlag
                                                     : writeBmsModelNumberFlag;
        bool &readFlag = command == CmdManufacturer ? readManufacturerFlag
            : command == CmdModel                   ? readModelFlag
            : command == CmdProductionTime          ? readProductionTimeFlag
                                                    : readBmsModelNumberFlag;
        // Read and write replies look alike: only a reply to a request that
        // carried the text acknowledges the write.
        written = writeFlag && commonDeal.lastRequest.size() > headerSize
            && quint8(commonDeal.lastRequest.at(0)) == command;
        if (written)
            writeFlag = false;
        else
            readFlag = false;
        sendCount = 0;
        allRead = !(readManufacturerFlag || readModelFlag || readProductionTimeFlag || readBmsModelNumberFlag);
    }
    const CommonDeal &c = commonDeal;
    if (written) {
        emit setBatteryInfoState(command == CmdManufacturer ? ManufacturerWritten
                                 : command == CmdModel      ? ModelWritten
                                 : command == CmdProductionTime ? ProductionTimeWritten
                                                                : BmsModelNumberWritten);
        return;
    }
    switch (command) {
    case CmdManufacturer:
        emit setBatteryManufacturer(c.batteryManufacturer);
        emit addLog(QStringLiteral("logic receive: get BATTERY MANUFACTURER"));
        break;
    case CmdModel:
        emit setBatteryModel(c.batteryModel);
        emit addLog(QStringLiteral("logic receive: get BATTERY MODEL"));
        break;
    case CmdProductionTime:
        emit setBatteryProductionTime(c.productionTime);
        emit addLog(QStringLiteral("logic receive: get BATTERY PRODUCTION TIME"));
        break;
    default:
        emit setBmsModelNumber(c.bmsModelNumber);
        emit addLog(QStringLiteral("logic receive: get BMS MODEL NUMBER"));
        break;
    }
    maySend = true;
    if (allRead)
        emit setBatteryInfoState(BatteryInfoReadDone);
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
        relayTransport(serial, &ComPort::comReadyRead);
        connect(serial, &ComPort::comState, this,
                [this](ComPort::ComState state) { emitInOwnThread([this, state] { comState(state); }); },
                Qt::DirectConnection);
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
    while (running) {
        while (connected) {
            if (can && !can->isRunning()) {
                if (!canHandshake(can)) {
                    can->sendDisconnectNotice();
                    emitPortInfo(LinkError);
                    break;
                }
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
                adapter->setRunFlag(true);
                adapter->start(QThread::InheritPriority);
                maySend = true;
            }
            // The pause after a send is taken only when the next send is
            // due, so the thread wakes once per request, not three times.
            if (maySend && sinceSend.isValid()) {
                const qint64 left = sendPauseMs - sinceSend.elapsed();
                if (left > 0) {
                    msleep(quint64(left));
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
