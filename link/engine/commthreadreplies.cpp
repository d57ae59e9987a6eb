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
    // A poll answered while an operation waits is one sent to settle the
    // operation's last request: it does not count as the operation answered.
    const auto reset = [this] {
        QMutexLocker lock(&stateLock);
        if (!nextOperation())
            sendCount = 0;
    };

    // A valid reply shows the board connected: every base-information reply,
    // and any other after something else was shown. A late reply after a
    // disconnect shows nothing.
    if (code != char(CommonDeal::NoReply) && running && connected
        && (quint8(code) == CmdBaseInfo || !boardAnswerShown))
        reportPortInfo(BmsConnected);

    if (code != char(CommonDeal::NoReply)) {
        lastAnswerMs = linkClock.elapsed();
        noteReplyTiming();
    }

    if (const Acknowledgement *ack = acknowledgement(code)) {
        handleAcknowledgement(*ack);
        return;
    }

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
    case CmdTime: {
        enum { Pass, Calibrated, Outside } outcome = Pass;
        {
            QMutexLocker lock(&stateLock);
            if (timeCalibrationFlag && answers(CommonDeal::timeCalibrationPayload(calibrationTime))) {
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
            matched = serialNumberCalibrationFlag
                && answers(CommonDeal::serialNumberPayload(calibrationPrefix, calibrationSerialNumber))
                && c.serialPrefix == calibrationPrefix && c.serialNumber == calibrationSerialNumber;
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
        bool taken = false;
        bool done = false;
        {
            QMutexLocker lock(&stateLock);
            // Only the answer to the record asked for now becomes a row; an
            // answer to a read that was stopped (or given up) never does.
            taken = readLogFlag && answers(CommonDeal::logRecordPayload(nextLogIndex));
            if (taken) {
                ++nextLogIndex;
                sendCount = 0;
                done = nextLogIndex > lastLogIndex;
                if (done)
                    readLogFlag = false;
            }
        }
        // The next request goes out while the page takes the row.
        maySend = true;
        if (!taken)
            break;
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
        bool ended;
        {
            QMutexLocker lock(&stateLock);
            ended = readLogFlag && answers(CommonDeal::logRecordPayload(nextLogIndex));
            if (ended) {
                readLogFlag = false;
                sendCount = 0;
            }
        }
        maySend = true;
        if (ended) {
            emit setLogInfo(ReadLogDone);
            emit addLog(QStringLiteral("logic receive: get log over"));
        }
        break;
    }
    case CmdEqualization:
        emit setCellEqualization(c.cellEqualization);
        emit addLog(QStringLiteral("logic receive: get equalization"));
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
        const bool accepted = commonDeal.exitResult;
        commonDeal.exitResult = false;
        if (takeAck(&CommThread::exitBootLoaderFlag)) {
            emit setIspInfo(accepted ? ExitBootLoaderOk : ExitBootLoaderFailed);
            emit addLog(QStringLiteral("logic receive: get exit boot loader"));
        }
        maySend = true;
        break;
    }
    case CmdManufacturer:
    case CmdModel:
    case CmdProductionTime:
    case CmdBmsModelNumber:
        handleBatteryText(quint8(code));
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
            if (answers(configUploadRequest()) && commonDeal.ramReadAddress == ((configStartAddress + configProgress) & 0xFFFF)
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

// Called for every valid reply. An answer to the request sent last lets the
// next one go and sets the wait to half as long again as the board took; an
// answer to an older request only lengthens the wait.
void CommThread::noteReplyTiming()
{
    const RequestLedger::Answer &a = commonDeal.lastReply;
    if (a.waitedMs < 0)
        return;
    if (a.newest) {
        setReplyWait(a.waitedMs);
        releaseNextRequest();
    } else if (a.waitedMs * 3 / 2 > replyWaitMs) {
        setReplyWait(a.waitedMs);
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

// An operation that the board only acknowledges: its flag, the request the
// acknowledgement must answer and what is reported.
struct CommThread::Acknowledgement
{
    char code;
    bool CommThread::*flag;
    QByteArray (CommThread::*request)() const; // null: any request of its kind
    bool resetsSendCount;
    Report done;
    const char *text;
};

const CommThread::Acknowledgement *CommThread::acknowledgement(char code)
{
    static const Acknowledgement rows[] = {
        {char(CommonDeal::VoltageCalibrationAck), &CommThread::voltageCalibrationFlag, &CommThread::voltageCalibrationRequest,
         true, [](CommThread *e) { emit e->setCalibrationInfo(VoltageCalibrationOk); },
         "logic receive: get voltage calibration "},
        {char(CmdCurrent), &CommThread::currentCalibrationFlag, &CommThread::currentCalibrationRequest, true,
         [](CommThread *e) { emit e->setCalibrationInfo(CurrentCalibrationOk); }, "logic receive: get current calibration "},
        {char(CmdClearLog), &CommThread::clearLogFlag, nullptr, false,
         [](CommThread *e) { emit e->setLogInfo(ClearLogOk); }, "logic receive: get log clear"},
        {char(CommonDeal::FactoryResetAck), &CommThread::factoryResetFlag, nullptr, false,
         [](CommThread *e) { emit e->setLogInfo(FactoryResetOk); }, "logic receive: get factory"},
        {char(CmdSaveCalibration), &CommThread::saveCalibrationFlag, nullptr, false,
         [](CommThread *e) { emit e->setCalibrationInfo(SaveCalibrationOk); }, "logic receive: get save calibration"},
        {char(CmdReboot), &CommThread::rebootFlag, nullptr, false,
         [](CommThread *e) { emit e->setConfigResetInfo(RebootOk); }, "logic receive: get bms reboot"},
    };
    for (const Acknowledgement &row : rows)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Only the answer to the request asked for now (for a calibration: with the
// values asked for now) completes the operation.
void CommThread::handleAcknowledgement(const Acknowledgement &ack)
{
    bool done;
    {
        QMutexLocker lock(&stateLock);
        done = this->*ack.flag && !commonDeal.lastReply.request.isEmpty()
            && (!ack.request || answers((this->*ack.request)()));
        if (done) {
            this->*ack.flag = false;
            if (ack.resetsSendCount)
                sendCount = 0;
        }
    }
    maySend = true;
    if (done) {
        emit addLog(QLatin1String(ack.text));
        ack.done(this);
    }
}

bool CommThread::takeAck(bool CommThread::*flag)
{
    QMutexLocker lock(&stateLock);
    if (!(this->*flag) || commonDeal.lastReply.request.isEmpty())
        return false;
    this->*flag = false;
    return true;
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
    {
        QMutexLocker lock(&stateLock);
        if (!configDownloadFlag)
            return false;
        // Only the answer to the chunk in flight moves the download on.
        if (!answers(configDownloadRequest())) {
            outcome = OtherAddress;
        } else if (configProgress >= quint32(downloadData.size())) {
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
            sendCount = 0;
            progress = configProgress;
            outcome = Advanced;
        } else {
            outcome = OtherAddress;
        }
    }
    if (outcome == OtherAddress)
        return false; // the same chunk goes out again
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
        if (!flashClearFlag || !answers(flashClearRequest()))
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
        // Only the answer to the packet in flight moves the write on.
        if (flashWriteFlag && answers(flashWriteRequest())) {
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
    maySend = true;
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
}

void CommThread::handleBatteryText(quint8 command)
{
    const IdentityField &f = identityField(command);
    bool written = false;
    bool allRead = true;
    {
        QMutexLocker lock(&stateLock);
        // Read and write replies look alike: the request answered tells them
        // apart, and only the answer to the text asked for now completes a write.
        if (commonDeal.lastReply.request.size() > headerSize) {
            written = this->*f.writeFlag && answers(CommonDeal::textPayload(f.command, this->*f.text, f.width));
            if (!written) {
                maySend = true;
                return;
            }
            this->*f.writeFlag = false;
        } else {
            this->*f.readFlag = false;
        }
        sendCount = 0;
        for (const IdentityField &other : identityFields)
            allRead = allRead && !(this->*other.readFlag);
    }
    maySend = true;
    if (written) {
        emit setBatteryInfoState(f.written);
        return;
    }
    emit (this->*f.shown)(commonDeal.*f.readBack);
    emit addLog(QLatin1String(f.receivedText));
    if (allRead)
        emit setBatteryInfoState(BatteryInfoReadDone);
}
