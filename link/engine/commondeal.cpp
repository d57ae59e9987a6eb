/*
 * Translates between the engine's values and the payload bytes of the board link. Outgoing, a
 * request method builds a payload of command, 16-bit length and data, and sendPayload() passes it
 * to the transport chosen by the binding. Incoming, decodeData() fetches the waiting replies under
 * the binding lock, matches each to its request through the ledger, and decodePayload() stores the
 * values before emitting readyRead(). The two directions share the binding, which may change only
 * under the engine's state lock. Base info depends on an earlier version reply, because the memory
 * map version selects its layout.
 */
#include "commondeal.h"

#include "boardprotocol.h"
#include "canport.h"
#include "charlist.h"
#include "comport.h"
#include "quarnvalecan.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>

using namespace BoardProtocol;

namespace {

// Live temperatures travel as 0.1 K.
float kelvinTenthsToCelsius(quint16 value)
{
    // A raw 2981 is 298.1 K and gives 24.95 °C; a raw 0 gives -273.15.
    return float(value * 0.1 - 273.15);
}

// Appends at most `width` bytes of `bytes` without splitting a UTF-8
// character, then zero bytes up to `width`.
void appendField(QByteArray &out, const QByteArray &bytes, int width)
{
    int cut = qMin(width, int(bytes.size()));
    if (cut < bytes.size()) {
        // A byte of the form 10xxxxxx continues a character, so the cut moves back to that
        // character's first byte. With width 4 and "abcé" (5 bytes), byte 4 is a continuation: the
        // cut becomes 3 and one zero byte follows. Text that fills the width exactly gets no
        // terminating zero.
        while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
    }
    out.append(bytes.constData(), cut);
    out.append(QByteArray(width - cut, '\0'));
}

} // namespace

CommonDeal::CommonDeal(QObject *parent)
    : QObject(parent)
{
}

// The pointers are borrowed. At the end of a run the engine binds nulls under the lock and only
// then deletes the transports, so takeReplies() cannot reach a deleted one.
void CommonDeal::setBinding(PortKind kind, ComPort *com, CanPort *can, QuarnvaleCan *adapter)
{
    portKind = kind;
    comPort = com;
    canPort = can;
    quarnvaleCan = adapter;
}

// Reads the binding without the lock, which holds only because the engine thread, its caller, is
// also the one that writes it. With no transport bound the result is 0, which the engine treats as
// a failed send and reports as a link error.
int CommonDeal::sendPayload(const QByteArray &payload)
{
    switch (portKind) {
    case SerialPortKind:
        return comPort ? comPort->queueRequest(payload) : 0;
    case ECanPortKind:
        return canPort ? canPort->writePayload(payload) : 0;
    case AdapterPortKind:
        return quarnvaleCan ? quarnvaleCan->writePayload(payload) : 0;
    default:
        return 0;
    }
}

QByteArray CommonDeal::voltageCalibrationPayload(const QList<quint16> &cells)
{
    QByteArray data;
    for (quint16 mv : cells)
        appendBe16(data, mv);
    // The length field counts bytes, not cells: 16 cells give 32.
    return makePayload(CmdCellVoltage, quint16(cells.size() * 2), data);
}

// Sends local time as six single bytes, the same fields that the CmdTime case of decodePayload()
// reads back.
QByteArray CommonDeal::timeCalibrationPayload(quint64 secondsSinceEpoch)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(secondsSinceEpoch), Qt::LocalTime);
    const QDate d = t.date();
    const QTime h = t.time();
    QByteArray data;
    // The year travels as an offset from 2000 in one byte, so 2024 is sent as 24 and only 2000 to
    // 2255 can be represented.
    data.append(char(quint8(d.year() - 2000)));
    data.append(char(d.month()));
    data.append(char(d.day()));
    data.append(char(h.hour()));
    data.append(char(h.minute()));
    data.append(char(h.second()));
    return makePayload(CmdTime, data);
}

// The number comes first at a fixed four bytes, so the decoder can take everything after it as the
// prefix.
QByteArray CommonDeal::serialNumberPayload(const QString &prefix, quint32 number)
{
    QByteArray data;
    appendBe32(data, number);
    appendField(data, prefix.toUtf8(), serialPrefixWidth);
    return makePayload(CmdSerialNumber, data);
}

QByteArray CommonDeal::textPayload(quint8 command, const QList<char> &text, int width)
{
    QByteArray data;
    appendField(data, fromCharList(text), width);
    return makePayload(command, data);
}

QByteArray CommonDeal::logRecordPayload(quint32 index)
{
    // Only the low 16 bits travel: index 70000 goes out as 4464, and 65536 becomes 0, which the
    // next step turns into 1.
    quint16 low = quint16(index & 0xFFFF);
    if (low == 0)
        low = 1; // records are numbered from 1
    QByteArray data;
    appendBe16(data, low);
    return makePayload(CmdReadLog, data);
}

// Six data bytes: four zeros, then the guard word. Saving, rebooting and sleeping share this form.
QByteArray CommonDeal::guardedPayload(quint8 command)
{
    QByteArray data(4, '\0');
    appendBe16(data, commandGuard);
    return makePayload(command, data);
}

// Asks for a full ramChunkSize block however few bytes the caller still needs. The address is cut
// to 16 bits, so 0x10000 would read from 0; the engine checks the range before it starts a
// transfer.
QByteArray CommonDeal::readRamPayload(quint32 address)
{
    QByteArray data;
    appendBe16(data, quint16(address));
    appendBe16(data, quint16(ramChunkSize));
    return makePayload(CmdReadRam, data);
}

QByteArray CommonDeal::writeRamPayload(quint32 address, const QByteArray &data)
{
    QByteArray body;
    appendBe16(body, quint16(address));
    appendBe16(body, quint16(data.size()));
    body.append(data);
    // The length also covers the address and count fields, two bytes each: 128 data bytes give
    // 132.
    return makePayload(CmdWriteRam, quint16(data.size() + 4), body);
}

// Unlike the RAM write, this carries a 32-bit address and no separate count; the data size is the
// length field less the four address bytes.
QByteArray CommonDeal::writeFlashPayload(quint32 address, const QByteArray &data)
{
    QByteArray body;
    appendBe32(body, address);
    body.append(data);
    return makePayload(CmdWriteFlash, quint16(data.size() + 4), body);
}

int CommonDeal::calibrateVoltage(const QList<quint16> &cells) { return sendPayload(voltageCalibrationPayload(cells)); }
int CommonDeal::requestTemperature() { return sendPayload(makePayload(CmdTemperature)); }

QByteArray CommonDeal::currentCalibrationPayload(qint32 current)
{
    QByteArray data;
    // The cast keeps the two's complement bits, so -1000 is sent as 0xFFFFFC18.
    appendBe32(data, quint32(current));
    return makePayload(CmdCurrent, data);
}

int CommonDeal::calibrateCurrent(qint32 current) { return sendPayload(currentCalibrationPayload(current)); }

// Reading and setting the clock use the same command; a request without data reads, one with the
// six time bytes sets.
int CommonDeal::requestTime() { return sendPayload(makePayload(CmdTime)); }
int CommonDeal::calibrateTime(quint64 secondsSinceEpoch) { return sendPayload(timeCalibrationPayload(secondsSinceEpoch)); }
int CommonDeal::requestEqualization() { return sendPayload(makePayload(CmdEqualization)); }
int CommonDeal::requestSerialNumber() { return sendPayload(makePayload(CmdSerialNumber)); }
int CommonDeal::writeSerialNumber(const QString &prefix, quint32 number) { return sendPayload(serialNumberPayload(prefix, number)); }
int CommonDeal::requestVersion() { return sendPayload(makePayload(CmdVersion)); }
int CommonDeal::writeBatteryManufacturer(const QList<char> &text) { return sendPayload(textPayload(CmdManufacturer, text, manufacturerWidth)); }
int CommonDeal::writeBatteryModel(const QList<char> &text) { return sendPayload(textPayload(CmdModel, text, modelWidth)); }
int CommonDeal::writeProductionTime(const QList<char> &text) { return sendPayload(textPayload(CmdProductionTime, text, productionTimeWidth)); }
int CommonDeal::writeBmsModelNumber(const QList<char> &text) { return sendPayload(textPayload(CmdBmsModelNumber, text, bmsModelNumberWidth)); }
int CommonDeal::requestLogRecord(quint32 index) { return sendPayload(logRecordPayload(index)); }

int CommonDeal::clearBmsLog()
{
    // The log guard stands alone here, without the four leading zeros that guardedPayload() would
    // add.
    QByteArray data;
    appendBe16(data, logClearGuard);
    return sendPayload(makePayload(CmdClearLog, data));
}

int CommonDeal::saveCalibration() { return sendPayload(guardedPayload(CmdSaveCalibration)); }
int CommonDeal::rebootBms() { return sendPayload(guardedPayload(CmdReboot)); }
int CommonDeal::sleepBms() { return sendPayload(guardedPayload(CmdSleep)); }
int CommonDeal::readRam(quint32 address) { return sendPayload(readRamPayload(address)); }
int CommonDeal::writeRam(quint32 address, const QByteArray &data) { return sendPayload(writeRamPayload(address, data)); }
int CommonDeal::sendGotoBootLoader() { return sendPayload(makePayload(CmdGotoBootLoader, QByteArray(4, '\0'))); }

int CommonDeal::sendClearFlash(quint32 pageAddress)
{
    QByteArray data;
    appendBe32(data, pageAddress);
    return sendPayload(makePayload(CmdClearFlash, data));
}

int CommonDeal::sendWriteFlash(quint32 address, const QByteArray &data) { return sendPayload(writeFlashPayload(address, data)); }

int CommonDeal::sendExitBootLoader(quint32 hardwareVersion, quint32 softwareVersion, quint32 startAddress,
                                   quint32 endAddress, quint32 dataLength, quint32 crc32)
{
    QByteArray data;
    // The list order is the wire order: six 32-bit values, 24 bytes in all.
    for (quint32 v : {hardwareVersion, softwareVersion, startAddress, endAddress, dataLength, crc32})
        appendBe32(data, v);
    return sendPayload(makePayload(CmdExitBootLoader, data));
}

// Both counter slots run in the emitting transport's thread, so they may touch nothing but their
// atomic.
void CommonDeal::readPackageCount(qulonglong count) { readFrameCount = count; }
void CommonDeal::writePackageCount(qulonglong count) { writeFrameCount = count; }

// Holds the lock only while fetching. That keeps the engine from deleting the transport during the
// call, yet leaves the lock free while the replies are decoded, so code reached through
// readyRead() can take it. The caller must not hold it already.
QList<QByteArray> CommonDeal::takeReplies()
{
    if (!bindingLock)
        return {};
    QMutexLocker lock(bindingLock);
    switch (portKind) {
    case SerialPortKind:
        return comPort ? comPort->takeReplies() : QList<QByteArray>();
    case ECanPortKind:
        return canPort ? canPort->takeReplies() : QList<QByteArray>();
    case AdapterPortKind:
        return quarnvaleCan ? quarnvaleCan->takeReplies() : QList<QByteArray>();
    default:
        return {};
    }
}

// Every reply waiting is decoded here, in order; the ready signals of the
// later ones then find none.
void CommonDeal::decodeData(bool ready)
{
    if (!ready)
        return;
    for (const QByteArray &reply : takeReplies()) {
        // Cleared for each reply, so a spoiled one is not credited with the request of the reply
        // before it.
        lastReply = RequestLedger::Answer();
        if (reply.isEmpty()) {
            // An empty entry stands for a reply that failed its checksum. Its command is unknown,
            // so the ledger charges it to the oldest request.
            if (ledger && ledgerClock)
                ledger->answerOldest(ledgerClock->elapsed());
            emit replySpoiled();
            continue;
        }
        // Must come before decoding: decodePayload() emits readyRead(), whose receivers may look
        // at lastReply.
        if (ledger && ledgerClock)
            lastReply = ledger->answer(quint8(reply.at(0)), ledgerClock->elapsed());
        decodePayload(reply);
    }
}

// Fills the live values from one of two layouts chosen by memoryMapVersion. A reply too short for
// its layout changes nothing, but the base info code is still returned and reported.
char CommonDeal::decodeBaseInfo(const QByteArray &p)
{
    const int n = p.size();
    const auto d = [&p](int k) { return quint8(p.at(k + headerSize)); };
    const auto be16 = [&p](int k) { return readBe16(p, k + headerSize); };
    const auto be32 = [&p](int k) { return readBe32(p, k + headerSize); };
    // The version stays 0 until a version reply sets it; before that the layout is unknown and the
    // data is ignored.
    if (memoryMapVersion == 0)
        return char(CmdBaseInfo);
    if (memoryMapVersion == 4) {
        // The last byte used is data byte 36, which with the 3-byte header requires 40 bytes. This
        // layout leaves the two shell resistances as they were.
        if (n < 40)
            return char(CmdBaseInfo);
        totalVoltage = be32(0);
        current = qint32(be32(4));
        capacityPercent = d(8);
        remainingCapacity = be32(9);
        fullCapacity = be32(13);
        designCapacity = be32(17);
        highTemperature = kelvinTenthsToCelsius(be16(21));
        lowTemperature = kelvinTenthsToCelsius(be16(23));
        mosTemperature = kelvinTenthsToCelsius(be16(25));
        batteryCycles = be16(27);
        maxUnchangedTime = be16(29);
        quint64 state = 0;
        // Runs from the highest byte down, unlike the big-endian fields around it: bytes 31 to 36
        // holding 01 00 00 00 00 80 give 0x800000000001.
        for (int k = 36; k >= 31; --k)
            state = (state << 8) | d(k); // little-endian, 48 bits
        batteryState = state;
        return char(CmdBaseInfo);
    }
    if (n < 34)
        return char(CmdBaseInfo);
    totalVoltage = be32(0);
    current = qint32(be32(4));
    batteryState = be32(8);
    capacityPercent = d(12);
    remainingCapacity = be32(13);
    fullCapacity = be32(17);
    designCapacity = be32(21);
    highTemperature = kelvinTenthsToCelsius(be16(25));
    lowTemperature = kelvinTenthsToCelsius(be16(27));
    mosTemperature = kelvinTenthsToCelsius(be16(29));
    // The tail is optional and comes in pairs: 38 bytes reach the cycle fields, 42 the
    // resistances. Missing fields are reset rather than left stale, and -1 cannot be mistaken for
    // a 16-bit reading.
    batteryCycles = n >= 38 ? be16(31) : 0;
    maxUnchangedTime = n >= 38 ? be16(33) : 0;
    shellToBatteryVccRes = n >= 42 ? be16(35) : -1;
    shellToBatteryGndRes = n >= 42 ? be16(37) : -1;
    return char(CmdBaseInfo);
}

// Stores what the reply carries, then reports it once. For most data replies, one that is too
// short keeps the old values and still reports its command; cell voltages and log records report
// NoReply instead, so a truncated one does not pass for data.
void CommonDeal::decodePayload(const QByteArray &p)
{
    const int n = p.size();
    if (n < headerSize)
        return;
    const quint8 command = quint8(p.at(0));
    // The length the board declares, as opposed to `n`, the bytes actually received. Zero marks an
    // acknowledgement or the end of the log in the cases below.
    const quint16 length = readBe16(p, 1);
    const auto d = [&p](int k) { return quint8(p.at(k + headerSize)); };
    const auto be16 = [&p](int k) { return readBe16(p, k + headerSize); };
    const auto be32 = [&p](int k) { return readBe32(p, k + headerSize); };

    char code = char(command);
    switch (command) {
    case CmdBaseInfo:
        code = decodeBaseInfo(p);
        break;
    case CmdCellVoltage: {
        if (length == 0) {
            code = char(VoltageCalibrationAck);
            break;
        }
        if (n >= 4 && d(0) == 0) {
            cellCount = 0; // a board that reports no cells has none
            cellVoltages.clear();
            code = char(VoltageCalibrationAck);
            break;
        }
        const int count = n >= 4 ? d(0) : 0;
        // A zero count from the board was handled above, so here it means the count byte itself is
        // missing. For 16 cells at least 36 bytes are needed: header, count byte and 32 data
        // bytes.
        if (count == 0 || n < 4 + 2 * count) {
            code = char(NoReply); // cut short: treated like a missing reply
            break;
        }
        cellCount = quint8(count);
        cellVoltages.clear();
        for (int i = 0; i < count; ++i)
            cellVoltages.append(be16(1 + 2 * i));
        break;
    }
    case CmdTemperature: {
        if (n < 4)
            break;
        const int count = d(0);
        // Checked before the list is cleared, so a truncated reply leaves the previous
        // temperatures intact.
        if (n < 4 + 2 * count)
            break;
        temperatureCount = quint8(count);
        temperatures.clear();
        for (int k = 0; k < count; ++k)
            temperatures.append(kelvinTenthsToCelsius(be16(1 + 2 * k)));
        break;
    }
    case CmdTime: {
        if (n < 9)
            break;
        const QByteArray fields = p.mid(headerSize, 6);
        // timeFields starts empty, so the first reply is always converted; later ones only when a
        // byte differs.
        if (fields != timeFields) {
            const QDate date(2000 + d(0), d(1), d(2));
            const QTime time(d(3), d(4), d(5));
            const QDateTime t(date, time, Qt::LocalTime);
            const qint64 secs = t.isValid() ? t.toSecsSinceEpoch() : -1;
            timeFields = fields;
            // An impossible date, such as month 13, or a time beyond 32 bits is stored as
            // 0xFFFFFFFF.
            timeFieldsSeconds = (secs < 0 || secs > 0xFFFFFFFFLL) ? 0xFFFFFFFFULL : quint64(secs);
        }
        boardTime = timeFieldsSeconds;
        break;
    }
    case CmdEqualization:
        if (n >= 12)
            cellEqualization = (quint64(be32(1)) << 32) | be32(5);
        break;
    case CmdSerialNumber:
        if (n >= 7) {
            serialNumber = be32(0);
            serialPrefix.clear();
            // Stops at the zero padding, or at the end of the reply when the prefix fills its
            // whole field.
            for (int i = headerSize + 4; i < n && p.at(i) != '\0'; ++i)
                serialPrefix.append(QChar(quint8(p.at(i))));
        }
        break;
    case CmdVersion:
        if (n >= 8) {
            hardwareVersion = be16(0);
            softwareVersion = be16(2);
            // From here on decodeBaseInfo() knows which layout to use.
            memoryMapVersion = d(4);
        }
        break;
    case CmdReadLog: {
        if (length == 0) {
            code = char(LogEnd);
            break;
        }
        if (n < 11) {
            code = char(NoReply); // cut short: asked for again
            break;
        }
        // A record carries the hour but no minutes, so its time is exact only to the hour. An
        // invalid date is stored as 0.
        const QDateTime t(QDate(2000 + d(0), d(1), d(2)), QTime(d(3), 0), Qt::LocalTime);
        logRow.time = t.isValid() ? t.toSecsSinceEpoch() : 0;
        logRow.eventCode = d(4);
        logRow.location = d(5);
        logRow.value = be16(6);
        break;
    }
    case CmdFactoryResetAlt:
    case CmdFactoryReset:
        code = char(FactoryResetAck);
        break;
    case CmdCurrent:
    case CmdClearLog:
    case CmdSaveCalibration:
    case CmdReboot:
    case CmdSleep:
        break;
    case CmdManufacturer:
    case CmdModel:
    case CmdBmsModelNumber:
        // Any other length leaves the stored text alone, though the command is still reported.
        if (length == 24 && n >= 27) {
            QList<char> &text = command == CmdManufacturer ? batteryManufacturer
                : command == CmdModel                      ? batteryModel
                                                           : bmsModelNumber;
            text = toCharList(p.mid(headerSize, 24));
        }
        break;
    case CmdProductionTime:
        if (length == 8 && n >= 11)
            productionTime = toCharList(p.mid(headerSize, 8));
        break;
    case CmdReadRamReply:
        code = char(RamReadData);
        if (n >= 5) {
            ramReadAddress = be16(0);
            // The data begins at byte 7, after the header, the address and two bytes not examined
            // here. A reply without data empties the buffer, so an earlier block is not taken for
            // this one.
            ramReadData = n > 7 ? p.mid(7) : QByteArray();
        }
        break;
    case CmdWriteRamReply:
        code = char(RamWriteAck);
        if (n >= 5)
            ramWriteAddress = be16(0);
        break;
    case CmdWriteFlashReply:
        code = char(FlashWriteAck);
        break;
    case CmdExitBootLoaderReply:
        code = char(ExitResult);
        // A bare header counts as success, and testing that first keeps d(0) from reading past the
        // end. Otherwise a status byte of 0 means success.
        exitResult = n == headerSize || d(0) == 0;
        break;
    default:
        // An unknown command is reported with the same code that the link watchdog passes on when
        // it times out.
        code = char(NoReply);
        break;
    }
    // Emitted last, when the members already hold this reply's values; the next reply may
    // overwrite them.
    emit readyRead(code);
}
