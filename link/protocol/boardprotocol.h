#ifndef BOARDPROTOCOL_H
#define BOARDPROTOCOL_H

// The board's application payload, the same on every link:
//   command (1 byte), length (2 bytes), data (length bytes).
// Every multi-byte number on the wire is big-endian unless noted otherwise.

#include <QByteArray>
#include <QtGlobal>

namespace BoardProtocol {

constexpr int headerSize = 3; // command byte + 16-bit length

// Guard words that travel in the data of the save-calibration, reboot and sleep
// requests (after four zero bytes) and, alone, in the clear-log request. The
// board refuses those requests when the guard is wrong.
constexpr quint16 commandGuard = 0x5AA5;
constexpr quint16 logClearGuard = 0xA55A;

// Fixed widths of the text fields on the wire.
constexpr int serialPrefixWidth = 16;
constexpr int manufacturerWidth = 24;
constexpr int modelWidth = 24;
constexpr int productionTimeWidth = 8;
constexpr int bmsModelNumberWidth = 24;

// RAM transfers move at most this many bytes per request.
constexpr int ramChunkSize = 16;

enum CommandCode : quint8 {
    CmdGotoBootLoader = 0x01,
    CmdClearFlash = 0x03,
    CmdWriteFlash = 0x04,
    CmdExitBootLoader = 0x06,
    CmdReadRam = 0x10,
    CmdReadRamReply = 0x11,
    CmdWriteRam = 0x12,
    CmdWriteRamReply = 0x13,
    CmdClearFlashReply = 0x13, // the boot loader acknowledges an erase like a RAM write
    CmdWriteFlashReply = 0x14,
    CmdExitBootLoaderReply = 0x16,
    CmdFactoryResetAlt = 0x2E,
    CmdFactoryReset = 0x3E,
    CmdReadLog = 0x65,
    CmdVersion = 0x6A,
    CmdSleep = 0x6F,
    CmdSaveCalibration = 0x71,
    CmdReboot = 0x72,
    CmdClearLog = 0x73,
    CmdBaseInfo = 0xA0,
    CmdCellVoltage = 0xA1,
    CmdTemperature = 0xA2,
    CmdCurrent = 0xA3,
    CmdTime = 0xA4,
    CmdEqualization = 0xA5,
    CmdSerialNumber = 0xA6,
    CmdManufacturer = 0xA9,
    CmdModel = 0xAA,
    CmdProductionTime = 0xAB,
    CmdBmsModelNumber = 0xAC,
};

// 16-bit wrapping sum of the bytes, high byte first. Not a CRC.
QByteArray frameChecksum(const QByteArray &bytes);
quint16 checksumValue(const char *data, int size);

// Command byte, big-endian length, data.
QByteArray makePayload(quint8 command, const QByteArray &data = QByteArray());
QByteArray makePayload(quint8 command, quint16 length, const QByteArray &data);

void appendBe16(QByteArray &out, quint16 value);
void appendBe32(QByteArray &out, quint32 value);
// Callers make sure offset + 1 (or + 3) lies inside the array.
quint16 readBe16(const QByteArray &in, int offset);
quint32 readBe32(const QByteArray &in, int offset);

// Lower-case hex digit pairs without separators.
QString hex(const QByteArray &bytes);

} // namespace BoardProtocol

#endif
