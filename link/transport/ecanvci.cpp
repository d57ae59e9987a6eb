/*
 * Presents one adapter with up to two channels, each backed by an ECanChannel. The calls build on
 * each other: OpenDevice creates the record, InitCAN stores a bit timing, StartCAN connects the
 * channel, and only then do Transmit and Receive find one to work on. CloseDevice takes the whole
 * record away, so the sequence starts again from OpenDevice. Frames are converted between CanObj
 * and QCanBusFrame on the way through.
 */
#include "ecanvci.h"

#include "appsettings.h"
#include "ecanchannel.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSettings>

#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcECan, "voltaro.ecan", QtInfoMsg)

namespace ECanVci {

namespace {

QSettings settings()
{
    return QSettings(AppSettings::filePath(), QSettings::IniFormat);
}

// One opened adapter.
struct Device
{
    quint32 type = 0;
    std::shared_ptr<ECanChannel> channels[channelCount];
    std::optional<InitConfig> config[channelCount];
};

// The opened adapter, guarded by registryLock. Calls copy a channel's shared
// pointer under the lock and work on it without the lock, so that a Receive
// waiting in one thread never blocks a Transmit or a CloseDevice in another.
QMutex registryLock;
std::unique_ptr<Device> openDevice; // the link drives one adapter, index 0

// Reads `openDevice` without locking, so the caller must hold registryLock.
bool isOpen(quint32 type, quint32 index)
{
    return openDevice && openDevice->type == type && index == 0;
}

// Null covers a wrong device, a channel number out of range and a channel not started yet. The
// returned pointer keeps the channel alive even if CloseDevice drops the record meanwhile.
std::shared_ptr<ECanChannel> startedChannel(quint32 type, quint32 index, quint32 canIndex)
{
    QMutexLocker lock(&registryLock);
    if (!isOpen(type, index) || canIndex >= quint32(channelCount))
        return nullptr;
    return openDevice->channels[canIndex];
}

QCanBusFrame toBusFrame(const CanObj &obj)
{
    // A length above 8 would read past the 8 data bytes of the record.
    const int length = qMin<int>(obj.dataLen, 8);
    QCanBusFrame frame(obj.externFlag ? (obj.id & 0x1FFFFFFF) : (obj.id & 0x7FF),
                       QByteArray(reinterpret_cast<const char *>(obj.data), length));
    // QCanBusFrame picks the extended format by itself only for identifiers above 0x7FF, so a
    // small 29-bit identifier such as 0x10 needs the flag set here.
    frame.setExtendedFrameFormat(obj.externFlag != 0);
    if (obj.remoteFlag)
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
    return frame;
}

CanObj fromBusFrame(const QCanBusFrame &frame)
{
    CanObj obj;
    obj.id = frame.frameId();
    const QCanBusFrame::TimeStamp t = frame.timeStamp();
    // For example, 2 s and 345600 us give 20000 + 3456 = 23456. The cast keeps the low 32 bits, so
    // the value wraps after about 4.97 days.
    obj.timeStamp = quint32(t.seconds() * 10000 + t.microSeconds() / 100); // 0.1 ms units
    obj.timeFlag = 1;
    obj.remoteFlag = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
    obj.externFlag = frame.hasExtendedFrameFormat();
    const QByteArray payload = frame.payload();
    // Frames with flexible data rate can carry more than 8 bytes; the excess is cut to fit the
    // record.
    obj.dataLen = quint8(qMin(payload.size(), 8));
    std::memcpy(obj.data, payload.constData(), obj.dataLen);
    return obj;
}

} // namespace

std::optional<quint32> bitRateOfTiming(quint8 timing0, quint8 timing1)
{
    // Both registers have to match: 0x80 with 0xFA is 400000, but 0x80 with 0xB6 is 666000. A pair
    // outside the table gives no rate.
    for (const BusTiming &t : busTimings)
        if (t.timing0 == timing0 && t.timing1 == timing1)
            return t.bitRate;
    return std::nullopt;
}

QString channelPlugin(quint32 canIndex)
{
    return settings().value(QStringLiteral("can/channel%1Plugin").arg(canIndex), QStringLiteral("socketcan")).toString();
}

QString channelInterface(quint32 canIndex)
{
    return settings().value(QStringLiteral("can/channel%1Interface").arg(canIndex), QStringLiteral("can%1").arg(canIndex)).toString();
}

// Only creates the record; no bus is touched until StartCAN. A second open fails until
// CloseDevice, even for the same type.
int OpenDevice(quint32 deviceType, quint32 deviceIndex, quint32)
{
    if (deviceType != deviceTypeTwoChannel && deviceType != deviceTypeOneChannel)
        return 0;
    QMutexLocker lock(&registryLock);
    if (openDevice || deviceIndex != 0)
        return 0;
    openDevice = std::make_unique<Device>();
    openDevice->type = deviceType;
    return 1;
}

int CloseDevice(quint32 deviceType, quint32 deviceIndex)
{
    std::unique_ptr<Device> device;
    {
        QMutexLocker lock(&registryLock);
        if (!isOpen(deviceType, deviceIndex))
            return 0;
        // Once moved out under the lock, the device is closed to new calls, and the slower closing
        // of its channels runs without holding up other threads. A Receive still waiting on a
        // channel is woken by its close().
        device = std::move(openDevice);
    }
    for (const auto &channel : device->channels)
        if (channel)
            channel->close();
    return 1;
}

int InitCAN(quint32 deviceType, quint32 deviceIndex, quint32 canIndex, const InitConfig *config)
{
    // Refusing unlisted timings here means StartCAN can always turn the stored pair into a bit
    // rate.
    if (!config || canIndex >= quint32(channelCount) || !bitRateOfTiming(config->timing0, config->timing1))
        return 0;
    QMutexLocker lock(&registryLock);
    // A started channel keeps its configuration; before the start, a repeated call replaces the
    // stored one.
    if (!isOpen(deviceType, deviceIndex) || openDevice->channels[canIndex])
        return 0;
    openDevice->config[canIndex] = *config;
    return 1;
}

int ReadBoardInfo(quint32 deviceType, quint32 deviceIndex, BoardInfo *info)
{
    if (!info)
        return 0;
    QMutexLocker lock(&registryLock);
    if (!isOpen(deviceType, deviceIndex))
        return 0;
    *info = BoardInfo();
    info->canCount = deviceType == deviceTypeTwoChannel ? 2 : 1;
    // At most 39 bytes are copied into the 40-byte field, which was zeroed just before, so the
    // text stays terminated.
    const QByteArray type = channelPlugin(0).toLatin1().left(sizeof(info->hardwareType) - 1);
    std::memcpy(info->hardwareType, type.constData(), size_t(type.size()));
    return 1;
}

int StartCAN(quint32 deviceType, quint32 deviceIndex, quint32 canIndex)
{
    InitConfig config;
    {
        QMutexLocker lock(&registryLock);
        if (!isOpen(deviceType, deviceIndex) || canIndex >= quint32(channelCount) || !openDevice->config[canIndex])
            return 0;
        // Starting a running channel again counts as success and leaves it untouched.
        if (openDevice->channels[canIndex])
            return 1;
        config = *openDevice->config[canIndex];
    }
    // Connecting can wait up to 3 s, so it runs without registryLock, on a copy of the
    // configuration. The channel enters the record only once it is connected.
    auto channel = std::make_shared<ECanChannel>();
    const QString plugin = channelPlugin(canIndex);
    const QString interfaceName = channelInterface(canIndex);
    QString error;
    if (!channel->open(plugin, interfaceName, bitRateOfTiming(config.timing0, config.timing1).value_or(0), &error)) {
        qCWarning(lcECan).noquote() << "CAN channel" << canIndex << plugin << interfaceName << "cannot start:" << error;
        return 0;
    }
    QMutexLocker lock(&registryLock);
    // The record may have changed during the connection, so both conditions are tested again; the
    // new channel is then discarded and the call fails.
    if (!isOpen(deviceType, deviceIndex) || openDevice->channels[canIndex]) {
        lock.unlock();
        channel->close(); // closed or started meanwhile
        return 0;
    }
    openDevice->channels[canIndex] = channel;
    return 1;
}

int ClearBuffer(quint32 deviceType, quint32 deviceIndex, quint32 canIndex)
{
    const auto channel = startedChannel(deviceType, deviceIndex, canIndex);
    if (!channel)
        return 0;
    channel->clear();
    return 1;
}

int Transmit(quint32 deviceType, quint32 deviceIndex, quint32 canIndex, const CanObj *frames, int count)
{
    const auto channel = startedChannel(deviceType, deviceIndex, canIndex);
    // -1 means the channel is not started, 0 that there was nothing to send.
    if (!channel || !frames || count <= 0)
        return channel ? 0 : -1;
    QList<QCanBusFrame> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(toBusFrame(frames[i]));
    // Can be less than `count`: if the third of five frames is refused, the result is 2 and the
    // last three were not sent.
    return channel->write(out);
}

int Receive(quint32 deviceType, quint32 deviceIndex, quint32 canIndex, CanObj *frames, int count, int waitMs)
{
    const auto channel = startedChannel(deviceType, deviceIndex, canIndex);
    if (!channel || !frames || count <= 0)
        return channel ? 0 : -1;
    // `count` caps what the channel hands over, so the loop below stays within the caller's array.
    // No frame in time gives 0.
    const QList<QCanBusFrame> in = channel->receive(count, waitMs);
    for (int i = 0; i < in.size(); ++i)
        frames[i] = fromBusFrame(in.at(i));
    return in.size();
}

} // namespace ECanVci
