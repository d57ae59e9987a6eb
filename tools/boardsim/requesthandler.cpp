/*
 * Answers one request payload at a time as the simulated board would. handle() checks the length,
 * moves the live values on to the caller's time and passes the command to the normal or the
 * boot-loader switch, depending on which mode is active. Both switches work on the same live
 * values, so versions accepted on leaving the boot loader show up in later version replies. An
 * empty list means silence, which differs from a reply without data. Entering the boot loader also
 * starts a period in which requests are dropped.
 */
#include "requesthandler.h"

#include "boardprotocol.h"
#include "validconfig.h"

#include <QDateTime>

using namespace BoardProtocol;

namespace {

constexpr quint8 mapVersionWithoutResistance = 4;
constexpr int guardedDataSize = 6; // four zero bytes, then the guard
constexpr int exitDataSize = 24;   // six 32-bit values
constexpr int readRamDataSize = 4;
constexpr int logIndexSize = 2;
constexpr int clockFieldCount = 6;
constexpr int flashAddressSize = 4;
constexpr quint8 exitAccepted = 0;
constexpr quint8 exitRejected = 1;

// The size is tested first, which keeps the read at offset 4 inside the data. Four zero bytes
// followed by the guard pass; the guard alone, or with a non-zero byte before it, does not.
bool guardIs(const QByteArray &data, quint16 guard)
{
    return data.size() == guardedDataSize && data.startsWith(QByteArray(4, '\0')) && readBe16(data, 4) == guard;
}

// Up to the first zero byte, at most `width` bytes.
QByteArray untilZero(const QByteArray &bytes, int width)
{
    const QByteArray cut = bytes.left(width);
    const int zero = cut.indexOf('\0');
    return zero < 0 ? cut : cut.left(zero);
}

// Gives exactly `width` bytes: "AB" at width 4 becomes 41 42 00 00. Longer text is cut first, so
// the fill count cannot go negative. Text that fills the width has no closing zero.
QByteArray padded(const QByteArray &text, int width)
{
    QByteArray out = text.left(width);
    out.append(QByteArray(width - out.size(), '\0'));
    return out;
}

// The default stands for CmdBmsModelNumber, as handleNormal() asks only for the four text
// commands. A further text command needs a case both here and in textField(), or it would use the
// width and the field of the BMS model number.
int textWidth(quint8 command)
{
    switch (command) {
    case CmdManufacturer:
        return manufacturerWidth;
    case CmdModel:
        return modelWidth;
    case CmdProductionTime:
        return productionTimeWidth;
    default:
        return bmsModelNumberWidth;
    }
}

QList<QByteArray> one(const QByteArray &payload)
{
    return {payload};
}

} // namespace

// Members are initialised in the order the class declares them, and live_ has to come before
// eventLog_, because a generated log takes its time from the live clock. A log given in the
// options wins over a generated one, and eventLogLength then has no effect.
RequestHandler::RequestHandler(const BoardSimOptions &options, qint64 nowMs)
    : options_(options),
      live_(options, nowMs),
      eventLog_(options.eventLog.isEmpty() ? EventLog(options.eventLogLength, live_.state().clockSeconds)
                                           : EventLog(options.eventLog)),
      configMemory_(options.configMemorySize,
                    options.validConfig
                        ? ValidConfig::placedIn(ConfigMemory::fillPattern(options.configMemorySize),
                                                options.memoryMapVersion)
                        : QByteArray()),
      bootLoader_(options.flashStart, options.flashSize, options.flashPageSize, options.flashNeedsErase)
{
}

// Returns a copy. The boot loader holds the current mode, so bootMode is filled in here, on the
// copy.
PackState RequestHandler::state(qint64 nowMs)
{
    live_.advance(nowMs);
    PackState out = live_.state();
    out.bootMode = bootLoader_.active();
    return out;
}

QList<QByteArray> RequestHandler::handle(const QByteArray &payload, qint64 nowMs)
{
    if (payload.size() < headerSize)
        return {};
    // Byte 0 is the command and bytes 1 and 2 the data length. A payload shorter than it declares
    // is dropped; surplus bytes behind the declared data are ignored.
    const int length = readBe16(payload, 1);
    if (payload.size() - headerSize < length)
        return {};
    const quint8 command = quint8(payload.at(0));
    const QByteArray data = payload.mid(headerSize, length);
    // This comes before the checks below so that the live values also move on for requests that
    // get no answer.
    live_.advance(nowMs);
    // If the boot loader was entered at 5000 with a restart time of 300, a request at 5299 is
    // dropped and one at 5300 is handled.
    if (nowMs < deafUntilMs_)
        return {};
    if (bootLoader_.active())
        return handleBootLoader(command, data);
    return handleNormal(command, data, nowMs);
}

QList<QByteArray> RequestHandler::handleNormal(quint8 command, const QByteArray &data, qint64 nowMs)
{
    PackState &state = live_.state();
    switch (command) {
    case CmdBaseInfo:
        return one(makePayload(command, baseInfo()));
    case CmdCellVoltage:
        // Empty data asks for the voltages; other data replaces them and is confirmed without
        // values.
        if (data.isEmpty())
            return one(makePayload(command, cellVoltages()));
        // With an odd size, the last two-byte read below would reach past the end of the data.
        if (data.size() % 2 != 0)
            return {};
        {
            QVector<quint16> cells;
            for (int i = 0; i < data.size(); i += 2)
                cells.append(readBe16(data, i));
            live_.setCellVoltages(cells);
        }
        return one(makePayload(command));
    case CmdTemperature:
        return one(makePayload(command, temperatures()));
    case CmdCurrent:
        if (data.size() != 4)
            return {};
        // The current is signed and travels as two's complement: FF FF FC 18 becomes -1000 mA, a
        // current in the negative direction.
        live_.setCurrent(qint32(readBe32(data, 0)));
        return one(makePayload(command));
    case CmdTime:
        // A new time is set before the reply is built, so the answer already shows it. Fields that
        // form no valid time get silence and leave the clock as it was.
        if (!data.isEmpty() && !setClockFromFields(data, nowMs))
            return {};
        return one(makePayload(command, clock()));
    case CmdEqualization: {
        QByteArray out(1, char(state.cellVoltages.size()));
        // The 64-bit mask goes out with its high half first, so bit 0 ends up in the last byte.
        appendBe32(out, quint32(state.balancingMask >> 32));
        appendBe32(out, quint32(state.balancingMask));
        return one(makePayload(command, out));
    }
    case CmdSerialNumber:
        if (!data.isEmpty()) {
            // The number takes four bytes and the prefix is whatever follows. Sending just the
            // number therefore empties the prefix.
            if (data.size() < 4)
                return {};
            state.serialNumber = readBe32(data, 0);
            state.serialPrefix = untilZero(data.mid(4), serialPrefixWidth);
        }
        return one(makePayload(command, serialNumber()));
    case CmdVersion: {
        QByteArray out;
        appendBe16(out, state.hardwareVersion);
        appendBe16(out, state.softwareVersion);
        out.append(char(state.memoryMapVersion));
        return one(makePayload(command, out));
    }
    case CmdManufacturer:
    case CmdModel:
    case CmdProductionTime:
    case CmdBmsModelNumber: {
        const int width = textWidth(command);
        QByteArray *field = textField(command);
        // Empty data only reads the field. To clear it, a request sends a single zero byte, which
        // untilZero() cuts down to nothing.
        if (!data.isEmpty())
            *field = untilZero(data, width);
        return one(makePayload(command, padded(*field, width)));
    }
    case CmdReadLog: {
        if (data.size() != logIndexSize)
            return {};
        const std::optional<QByteArray> record = eventLog_.record(readBe16(data, 0));
        // An index without a record is still answered, with no data, so the asking side can tell
        // it from a malformed request, which gets silence.
        return one(makePayload(command, record.value_or(QByteArray())));
    }
    case CmdClearLog:
        if (data.size() != 2 || readBe16(data, 0) != logClearGuard)
            return {};
        eventLog_.clear();
        return one(makePayload(command));
    case CmdFactoryReset:
        // Only the configuration memory is reset here; the live values, the texts and the event
        // log stay as they are.
        configMemory_.reset();
        ++state.factoryResetCount;
        return one(makePayload(command));
    case CmdSaveCalibration:
    case CmdReboot:
    case CmdSleep:
        if (!guardIs(data, commandGuard))
            return {};
        // These commands have no effect but their counter: the simulated board neither restarts
        // nor sleeps. The counters reach the caller through state().
        ++(command == CmdSaveCalibration ? state.saveCount : command == CmdReboot ? state.rebootCount : state.sleepCount);
        return one(makePayload(command));
    case CmdReadRam: {
        if (data.size() != readRamDataSize)
            return {};
        const quint16 address = readBe16(data, 0);
        const QByteArray bytes = configMemory_.read(address, readBe16(data, 2));
        QByteArray out;
        appendBe16(out, address);
        // The count is taken from the bytes that were read, not from the request, so that it
        // matches the data behind it.
        appendBe16(out, quint16(bytes.size()));
        out.append(bytes);
        return one(makePayload(CmdReadRamReply, out));
    }
    case CmdWriteRam: {
        if (data.size() < 4)
            return {};
        const quint16 address = readBe16(data, 0);
        const int count = readBe16(data, 2);
        // A count beyond the data sent is refused before anything is written; otherwise the reply
        // would confirm bytes that never came. Surplus data is ignored.
        if (count > data.size() - 4)
            return {};
        configMemory_.write(address, data.mid(4, count));
        QByteArray out;
        appendBe16(out, address);
        appendBe16(out, quint16(count));
        return one(makePayload(CmdWriteRamReply, out));
    }
    case CmdGotoBootLoader:
        bootLoader_.enter();
        // The deadline is in the caller's time, so each call to handle() must take `nowMs` from
        // the same clock. The mode has already changed; only the answers wait.
        deafUntilMs_ = nowMs + options_.bootLoaderRestartMs;
        return {};
    default:
        return {};
    }
}

QList<QByteArray> RequestHandler::handleBootLoader(quint8 command, const QByteArray &data)
{
    switch (command) {
    case CmdClearFlash:
        if (data.size() != flashAddressSize)
            return {};
        bootLoader_.erasePage(readBe32(data, 0));
        return one(makePayload(CmdClearFlashReply, data));
    case CmdWriteFlash:
        if (data.size() < flashAddressSize)
            return {};
        // A write to flash not erased is refused without an answer.
        if (!bootLoader_.write(readBe32(data, 0), data.mid(flashAddressSize)))
            return {};
        return one(makePayload(CmdWriteFlashReply, data.left(flashAddressSize)));
    case CmdExitBootLoader: {
        if (data.size() != exitDataSize)
            return {};
        const quint32 hardware = readBe32(data, 0);
        const quint32 software = readBe32(data, 4);
        // The values at offsets 8, 16 and 20 decide whether the boot loader lets go. The versions
        // at 0 and 4 are taken over only after that, cut to their low 16 bits: 0x00010203 is
        // stored as 0x0203.
        const bool accepted = bootLoader_.exit(readBe32(data, 8), readBe32(data, 16), readBe32(data, 20));
        if (accepted) {
            live_.state().hardwareVersion = quint16(hardware);
            live_.state().softwareVersion = quint16(software);
        }
        // A rejected exit is answered too, with a different status byte; silence is kept for a
        // wrong size.
        return one(makePayload(CmdExitBootLoaderReply, QByteArray(1, char(accepted ? exitAccepted : exitRejected))));
    }
    default:
        return {};
    }
}

// The memory map version selects one of two layouts. Version 4 has no status word in front of the
// charge percentage and ends with six status bytes, 37 bytes in all. Other versions put the low 32
// status bits before the percentage, which moves the following fields by four bytes, and give 35
// bytes, or 39 with the two resistances. A reader must therefore know the version before it can
// decode the reply.
QByteArray RequestHandler::baseInfo() const
{
    const PackState &s = live_.state();
    QByteArray out;
    appendBe32(out, s.totalVoltageMv());
    appendBe32(out, quint32(s.currentMa));
    if (s.memoryMapVersion == mapVersionWithoutResistance) {
        out.append(char(s.socPercent));
    } else {
        appendBe32(out, quint32(s.status));
        out.append(char(s.socPercent));
    }
    appendBe32(out, s.remainingMah);
    appendBe32(out, s.fullMah);
    appendBe32(out, s.designMah);
    appendBe16(out, s.highTemperature);
    appendBe16(out, s.lowTemperature);
    appendBe16(out, s.mosTemperature);
    appendBe16(out, s.cycles);
    appendBe16(out, s.maxUnchangedTime);
    if (s.memoryMapVersion == mapVersionWithoutResistance) {
        // 48 status bits, least significant byte first.
        for (int i = 0; i < 6; ++i)
            out.append(char((s.status >> (8 * i)) & 0xFF));
    } else if (options_.reportResistance) {
        appendBe16(out, s.vccResistance);
        appendBe16(out, s.gndResistance);
    }
    return out;
}

// One count byte, then two bytes for each cell: 16 cells give 33 bytes.
QByteArray RequestHandler::cellVoltages() const
{
    const PackState &s = live_.state();
    QByteArray out(1, char(s.cellVoltages.size()));
    for (quint16 v : s.cellVoltages)
        appendBe16(out, v);
    return out;
}

QByteArray RequestHandler::temperatures() const
{
    const PackState &s = live_.state();
    QByteArray out(1, char(s.temperatures.size()));
    for (quint16 t : s.temperatures)
        appendBe16(out, t);
    return out;
}

// Six single bytes in the computer's local time zone, the year counted from 2000, so 2025 is sent
// as 25. setClockFromFields() expects the same order.
QByteArray RequestHandler::clock() const
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(live_.state().clockSeconds).toLocalTime();
    QByteArray out;
    out.append(char(local.date().year() - 2000));
    out.append(char(local.date().month()));
    out.append(char(local.date().day()));
    out.append(char(local.time().hour()));
    out.append(char(local.time().minute()));
    out.append(char(local.time().second()));
    return out;
}

bool RequestHandler::setClockFromFields(const QByteArray &fields, qint64 nowMs)
{
    if (fields.size() != clockFieldCount)
        return false;
    // The cast to quint8 keeps bytes above 127 from turning negative where char is signed: C8 is
    // 200, not -56.
    const auto field = [&fields](int i) { return int(quint8(fields.at(i))); };
    const QDate date(2000 + field(0), field(1), field(2));
    const QTime time(field(3), field(4), field(5));
    if (!date.isValid() || !time.isValid())
        return false;
    // A valid date and a valid time need not make a valid local time, for instance in the hour
    // skipped when daylight saving time begins.
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid())
        return false;
    live_.setClock(local.toSecsSinceEpoch(), nowMs);
    return true;
}

QByteArray RequestHandler::serialNumber() const
{
    const PackState &s = live_.state();
    QByteArray out;
    appendBe32(out, s.serialNumber);
    out.append(padded(s.serialPrefix, serialPrefixWidth));
    return out;
}

// The pointer leads into the live values, so a write through it changes what later replies and
// state() report.
QByteArray *RequestHandler::textField(quint8 command)
{
    PackState &s = live_.state();
    switch (command) {
    case CmdManufacturer:
        return &s.manufacturer;
    case CmdModel:
        return &s.model;
    case CmdProductionTime:
        return &s.productionTime;
    default:
        return &s.bmsModelNumber;
    }
}
