#include "commthread.h"

#include "boardprotocol.h"

#include <QTimer>

using namespace BoardProtocol;

namespace {
constexpr int pollMs = 500;
constexpr quint64 timeCalibrationWindow = 20; // seconds either side
} // namespace

// The reply handler: runs in the GUI thread, changes the shared state under
// the state lock and emits after releasing it.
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

    if (code != char(CommonDeal::NoReply))
        noteReplyTiming();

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
        bool resyncNeeded = false;
        {
            QMutexLocker lock(&stateLock);
            // An answer to a read that was stopped (or given up) never becomes a row.
            if (!readLogFlag)
                break;
            // Only an answer to the record asked for now becomes a row. One
            // exception: after a lost reply the pairing runs one request
            // behind, so an answer paired with a copy of the request for the
            // record taken last answers the record asked for now, unless it
            // repeats that record (its request went out twice); the contents
            // tell, as two neighbouring records rarely match.
            const bool answersNow = c.lastReply.request == CommonDeal::logRecordPayload(nextLogIndex);
            const bool answersLast = logRowTaken && nextLogIndex > 0
                && c.lastReply.request == CommonDeal::logRecordPayload(nextLogIndex - 1);
            if (!answersNow && !(answersLast && c.logRow != lastTakenLogRow))
                break; // the request for the record asked for now is on its way

            if (!answersNow)
                resyncNeeded = true;
            logRowTaken = true;
            lastTakenLogRow = c.logRow;
            ++nextLogIndex;
            sendCount = 0;
            done = nextLogIndex > lastLogIndex;
            if (done)
                readLogFlag = false;
        }
        if (resyncNeeded)
            resyncReplies();
        // The next request goes out while the page takes the row.
        maySend = true;
        emit setLogInfo(ReadLogBusy);
        emit setLog(c.logRow);
        emit addLog(QStringLiteral("logic receive: get log "));
        if (done) {
            emit setLogInfo(ReadLogDone);
            emit addLog(QStringLiteral("logic receive: get log over"));
        }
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
    bool resyncNeeded = false;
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
                resyncNeeded = commonDeal.lastReply.request != lastSentPayload;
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
    if (resyncNeeded)
        resyncReplies();
    // The next request goes out while the reports are taken.
    maySend = true;
    if (outcome == Appended || outcome == Finished) {
        emit setConfigResetInfo(ConfigUploadBusy);
        emit addLog(QStringLiteral("logic receive: get ram read"));
    }
    if (outcome == Finished) {
        emit addLog(QStringLiteral("logic receive: get ram over"));
        emit setConfigResetInfo(ConfigUploadDone);
        emit setUploadConfigData(data);
    }
}

// Called for every valid reply. A reply to the request sent last lets the
// next one go and sets the wait to half as long again as the board took. A
// reply to an equal copy sent earlier does the same, timed from the last copy
// (the first copy's answer may have been lost). A late reply to an older
// request only lengthens the wait.
void CommThread::noteReplyTiming()
{
    const CommonDeal &c = commonDeal;
    if (c.lastReply.waitedMs < 0)
        return;
    bool sameAsLast;
    {
        QMutexLocker lock(&stateLock);
        sameAsLast = c.lastReply.request == lastSentPayload;
    }
    if (c.lastReply.newest || sameAsLast) {
        setReplyWait(c.lastReply.newest ? c.lastReply.waitedMs : c.lastReply.sinceLastWriteMs);
        releaseNextRequest();
    } else if (c.lastReply.waitedMs * 3 / 2 > replyWaitMs) {
        setReplyWait(c.lastReply.waitedMs);
    }
}

void CommThread::setReplyWait(qint64 boardMs)
{
    replyWaitMs = int(qBound<qint64>(0, boardMs * 3 / 2, maxReplyWaitMs));
}

void CommThread::releaseNextRequest()
{
    awaitingReply = false;
    // Only a loop that may send waits on the reply; one waiting for the flag
    // is woken by the handler that sets it.
    if (maySend)
        maySend.wake();
}

void CommThread::resyncReplies()
{
    QByteArray last;
    {
        QMutexLocker lock(&stateLock);
        last = lastSentPayload;
    }
    commonDeal.forgetRequestsThrough(last);
    setReplyWait(commonDeal.lastReply.sinceLastWriteMs);
    releaseNextRequest();
}

// The configuration download and the flash erase share the RAM write
// acknowledgement; each takes it only while it runs.
void CommThread::handleRamWrite()
{
    if (handleConfigDownloadAck())
        return;
    handleFlashClearAck();
    maySend = true;
}

bool CommThread::handleConfigDownloadAck()
{
    enum { Advanced, Finished, OtherAddress } outcome;
    quint32 progress = 0;
    bool resyncNeeded = false;
    {
        QMutexLocker lock(&stateLock);
        if (!configDownloadFlag)
            return false;
        if (configProgress >= quint32(downloadData.size())) {
            progress = quint32(downloadData.size());
            configProgress = 0;
            downloadData.clear();
            sendCount = 0;
            configDownloadFlag = false;
            outcome = Finished;
        } else if (commonDeal.ramWriteAddress == ((configStartAddress + configProgress) & 0xFFFF)) {
            // A short last chunk ends the data, so the empty request that
            // closes the transfer goes to start + size.
            configProgress = qMin(configProgress + ramChunkSize, quint32(downloadData.size()));
            resyncNeeded = commonDeal.lastReply.request != lastSentPayload;
            sendCount = 0;
            progress = configProgress;
            outcome = Advanced;
        } else {
            outcome = OtherAddress;
        }
    }
    if (resyncNeeded)
        resyncReplies();
    if (outcome == OtherAddress) {
        msleep(1); // the same chunk goes out again
        return false;
    }
    // The next request goes out while the reports are taken.
    maySend = true;
    if (outcome == Advanced) {
        emit setConfigResetInfo(ConfigDownloadBusy);
        emit setDownloadConfigProgress(progress);
        emit addLog(QStringLiteral("logic receive: get ram write"));
    } else {
        emit setDownloadConfigProgress(progress);
        emit addLog(QStringLiteral("logic receive: get ram write over"));
        emit setConfigResetInfo(ConfigDownloadDone);
    }
    return true;
}

void CommThread::handleFlashClearAck()
{
    bool finished;
    quint32 progress = 0;
    {
        QMutexLocker lock(&stateLock);
        if (!flashClearFlag)
            return;
        finished = flashProgress >= flashClearLength * flashPageLength;
        if (finished) {
            flashClearFlag = false;
        } else {
            flashProgress += flashPageLength;
            progress = flashProgress;
        }
        sendCount = 0;
    }
    if (finished) {
        emit addLog(QStringLiteral("logic receive: get flash clear over"));
        emit setIspInfo(FlashClearDone);
    } else {
        emit addLog(QStringLiteral("logic receive: get flash clear"));
        emit setIspInfo(FlashClearBusy);
        emit setIspProgress(progress);
    }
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
        written = writeFlag && commonDeal.lastReply.request.size() > headerSize
            && quint8(commonDeal.lastReply.request.at(0)) == command;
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
