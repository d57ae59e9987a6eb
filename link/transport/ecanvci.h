#ifndef ECANVCI_H
#define ECANVCI_H

// The USB-CAN adapter layer: the ECanVci calls the link makes, on Qt's CAN bus
// support. Channel 0 ("GC_CAN1") and channel 1 ("GC_CAN2") each use the CAN
// plugin and interface named in the settings (can/channel0Plugin,
// can/channel0Interface, can/channel1Plugin, can/channel1Interface; by default
// "socketcan" on can0 and can1). A result of 1 is success for the calls that
// return a status; Transmit and Receive return a frame count, 0 or less when
// nothing moved. Calls on a device or channel that is not open fail without
// side effects. Records are little-endian, laid out as the adapter expects.

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ECanVci records are little-endian");

namespace ECanVci {

// Adapter types the link opens: the two-channel and the one-channel model.
constexpr quint32 deviceTypeTwoChannel = 4;
constexpr quint32 deviceTypeOneChannel = 3;
constexpr int channelCount = 2;

struct InitConfig
{
    quint32 accCode = 0;
    quint32 accMask = 0xFFFFFFFF; // every identifier passes
    quint32 reserved = 0;
    quint8 filter = 0;
    quint8 timing0 = 0;
    quint8 timing1 = 0;
    quint8 mode = 0; // normal
};
static_assert(sizeof(InitConfig) == 16, "InitConfig is 16 bytes");
static_assert(offsetof(InitConfig, timing0) == 13, "InitConfig layout");

struct CanObj
{
    quint32 id = 0;
    quint32 timeStamp = 0;
    quint8 timeFlag = 0;
    quint8 sendType = 0;   // normal
    quint8 remoteFlag = 0; // data frame
    quint8 externFlag = 1; // 29-bit identifier
    quint8 dataLen = 0;    // 0..8
    quint8 data[8] = {};
    quint8 reserved[3] = {};
};
static_assert(sizeof(CanObj) == 24, "CanObj is 24 bytes");
static_assert(offsetof(CanObj, dataLen) == 12 && offsetof(CanObj, data) == 13, "CanObj layout");

struct BoardInfo
{
    quint16 hardwareVersion = 0;
    quint16 firmwareVersion = 0;
    quint16 driverVersion = 0;
    quint16 interfaceVersion = 0;
    quint8 canCount = 0;
    char serialNumber[20] = {};
    char hardwareType[40] = {};
    quint8 reserved[3] = {};
};

// SJA1000 bit-timing register pairs (16 MHz) of the bit rates offered.
struct BusTiming
{
    const char *text;
    quint32 bitRate;
    quint8 timing0;
    quint8 timing1;
};
constexpr BusTiming busTimings[] = {
    {"5K", 5000, 0xBF, 0xFF},     {"10K", 10000, 0x31, 0x1C},   {"20K", 20000, 0x18, 0x1C},
    {"40K", 40000, 0x87, 0xFF},   {"50K", 50000, 0x09, 0x1C},   {"80K", 80000, 0x83, 0xFF},
    {"100K", 100000, 0x04, 0x1C}, {"125K", 125000, 0x03, 0x1C}, {"200K", 200000, 0x81, 0xFA},
    {"250K", 250000, 0x01, 0x1C}, {"400K", 400000, 0x80, 0xFA}, {"500K", 500000, 0x00, 0x1C},
    {"666K", 666000, 0x80, 0xB6}, {"800K", 800000, 0x00, 0x16}, {"1000K", 1000000, 0x00, 0x14},
};
constexpr int busTimingCount = int(sizeof(busTimings) / sizeof(busTimings[0]));

std::optional<quint32> bitRateOfTiming(quint8 timing0, quint8 timing1);

// Plugin and interface of a channel, from the settings.
QString channelPlugin(quint32 canIndex);
QString channelInterface(quint32 canIndex);

int OpenDevice(quint32 deviceType, quint32 deviceIndex, quint32 reserved);
int CloseDevice(quint32 deviceType, quint32 deviceIndex);
int InitCAN(quint32 deviceType, quint32 deviceIndex, quint32 canIndex, const InitConfig *config);
int ReadBoardInfo(quint32 deviceType, quint32 deviceIndex, BoardInfo *info);
int StartCAN(quint32 deviceType, quint32 deviceIndex, quint32 canIndex);
int ClearBuffer(quint32 deviceType, quint32 deviceIndex, quint32 canIndex);
int Transmit(quint32 deviceType, quint32 deviceIndex, quint32 canIndex, const CanObj *frames, int count);
int Receive(quint32 deviceType, quint32 deviceIndex, quint32 canIndex, CanObj *frames, int count, int waitMs);

} // namespace ECanVci

#endif
