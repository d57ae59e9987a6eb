#include "canbusboard.h"

#include "canbushost.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace {
constexpr int connectTimeoutMs = 3000;
}

CanBusBoard::CanBusBoard(CanBoard &b)
    : board(b)
{
}

CanBusBoard::~CanBusBoard()
{
    stop();
}

bool CanBusBoard::start(const QString &plugin, const QString &interfaceName)
{
    stop();
    bool connecting = false;
    CanBusHost &host = CanBusHost::instance();
    host.call([&] {
        device = QCanBus::instance()->createDevice(plugin, interfaceName);
        if (!device)
            return;
        QObject::connect(device, &QCanBusDevice::framesReceived, device, [this] { onFramesReceived(); });
        connecting = device->connectDevice();
    });
    if (!connecting) {
        stop();
        return false;
    }
    QDeadlineTimer deadline(connectTimeoutMs);
    for (;;) {
        bool connected = false;
        host.call([&] { connected = device->state() == QCanBusDevice::ConnectedState; });
        if (connected)
            return true;
        if (deadline.hasExpired())
            break;
        QThread::msleep(5);
    }
    stop();
    return false;
}

void CanBusBoard::stop()
{
    CanBusHost::instance().call([this] {
        if (!device)
            return;
        device->disconnect();
        if (device->state() != QCanBusDevice::UnconnectedState)
            device->disconnectDevice();
        delete device;
        device = nullptr;
    });
}

void CanBusBoard::onFramesReceived()
{
    const int delayMs = board.faults().replyDelayMs;
    for (const QCanBusFrame &in : device->readAllFrames()) {
        if (in.frameType() != QCanBusFrame::DataFrame)
            continue;
        const QList<CanFrame> answer = board.receive({in.frameId(), in.payload()});
        if (answer.isEmpty())
            continue;
        QCanBusDevice *bus = device;
        const auto send = [bus, answer] {
            for (const CanFrame &out : answer) {
                QCanBusFrame frame(out.id, out.data);
                frame.setExtendedFrameFormat(true);
                bus->writeFrame(frame);
            }
        };
        if (delayMs > 0)
            QTimer::singleShot(delayMs, device, send); // equal delays keep the order
        else
            send();
    }
}
