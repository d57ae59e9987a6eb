/*
 * Connects a CanBoard to a Qt CAN device. Incoming frames and a short repeating timer both end in
 * send(): the first with the board's immediate answers, the second with those that have come due.
 * Device work is handed to the CanBusHost thread, while start() waits in the caller's thread until
 * the device is connected or the time runs out.
 */
#include "canbusboard.h"

#include "canbushost.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace {
constexpr int connectTimeoutMs = 3000;
constexpr int dueCheckMs = 2; // how often answers held back are looked at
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
        // The device owns the timer, so polling of the board ends when the device is deleted.
        auto *due = new QTimer(device);
        QObject::connect(due, &QTimer::timeout, device, [this] { send(board.takeDue()); });
        due->start(dueCheckMs);
        connecting = device->connectDevice();
    });
    if (!connecting) {
        stop();
        return false;
    }
    // connectDevice() may succeed while the device is still connecting, so the state is polled
    // every 5 ms for up to 3 s.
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
    CanBusHost::instance().closeDevice(device);
}

void CanBusBoard::onFramesReceived()
{
    for (const QCanBusFrame &in : device->readAllFrames()) {
        // Error and remote request frames are skipped, as they carry no data for the board.
        if (in.frameType() == QCanBusFrame::DataFrame)
            send(board.receive({in.frameId(), in.payload()}));
    }
}

void CanBusBoard::send(const QList<CanFrame> &answer)
{
    if (answer.isEmpty())
        return;
    // One at a time, the board's own timing holds the answer back.
    const BoardSimFaults faults = board.faults();
    const int delayMs = faults.oneAtATime ? 0 : faults.replyDelayMs;
    QCanBusDevice *bus = device;
    // The frames are copied because the lambda may run after send() has returned. With the device
    // as its context, a delayed write is dropped if the device is deleted first.
    const auto write = [bus, answer] {
        for (const CanFrame &out : answer) {
            QCanBusFrame frame(out.id, out.data);
            frame.setExtendedFrameFormat(true);
            bus->writeFrame(frame);
        }
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, device, write); // equal delays keep the order
    else
        write();
}
