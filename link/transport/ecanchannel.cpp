/*
 * Carries CAN frames between calling threads and a Qt bus device that lives in the host thread.
 * Outgoing frames go through the host's call(), while incoming ones are moved by the device's
 * signal into `queue`, where receive() collects them. open() waits for the state that the device's
 * signals report, and a failed open ends in close(), just as destruction does.
 */
#include "ecanchannel.h"

#include "canbushost.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QDeadlineTimer>
#include <QVariant>

ECanChannel::~ECanChannel()
{
    close();
}

bool ECanChannel::open(const QString &plugin, const QString &interfaceName, quint32 bitRate, QString *error)
{
    close();
    QString why;
    CanBusHost &host = CanBusHost::instance();
    host.call([&] {
        device = QCanBus::instance()->createDevice(plugin, interfaceName, &why);
        if (!device) {
            if (why.isEmpty())
                why = QStringLiteral("no CAN plugin \"%1\"").arg(plugin);
            return;
        }
        if (bitRate > 0)
            device->setConfigurationParameter(QCanBusDevice::BitRateKey, bitRate);
        QObject::connect(device, &QCanBusDevice::framesReceived, device, [this] { onFramesReceived(); });
        QObject::connect(device, &QCanBusDevice::stateChanged, device,
                         [this](QCanBusDevice::CanBusDeviceState s) { onStateChanged(int(s)); });
        {
            // The state must read Connecting before connectDevice(), which may report a new state
            // at once; setting it afterwards would overwrite that report. The lock is dropped
            // again first, because onStateChanged() takes the same non-recursive mutex.
            QMutexLocker lock(&mutex);
            closed = false;
            state = int(QCanBusDevice::ConnectingState);
        }
        if (!device->connectDevice()) {
            why = device->errorString();
            QMutexLocker lock(&mutex);
            state = int(QCanBusDevice::UnconnectedState);
        }
    });
    if (device) {
        QMutexLocker lock(&mutex);
        QDeadlineTimer deadline(connectTimeoutMs);
        // A refused connection has already set Unconnected, so the loop ends without using up the
        // 3000 ms.
        while (state == int(QCanBusDevice::ConnectingState) && !deadline.hasExpired())
            changed.wait(&mutex, deadline);
        if (state == int(QCanBusDevice::ConnectedState))
            return true;
        if (why.isEmpty())
            why = QStringLiteral("%1 %2 did not connect").arg(plugin, interfaceName);
    }
    if (error)
        *error = why;
    close();
    return false;
}

int ECanChannel::write(const QList<QCanBusFrame> &frames)
{
    int written = 0;
    CanBusHost::instance().call([&] {
        if (!device || device->state() != QCanBusDevice::ConnectedState)
            return;
        for (const QCanBusFrame &frame : frames) {
            if (!device->writeFrame(frame))
                return;
            ++written;
        }
    });
    return written;
}

QList<QCanBusFrame> ECanChannel::receive(int max, int waitMs)
{
    QList<QCanBusFrame> out;
    QMutexLocker lock(&mutex);
    // A negative time would make QDeadlineTimer wait forever; here it becomes 0, a plain poll.
    QDeadlineTimer deadline(qMax(0, waitMs));
    // State changes wake this wait too, so the conditions are tested again after each wake.
    while (queue.empty() && !closed && !deadline.hasExpired())
        changed.wait(&mutex, deadline);
    while (!queue.empty() && out.size() < max) {
        out.append(queue.front());
        queue.pop_front();
    }
    return out;
}

void ECanChannel::clear()
{
    QMutexLocker lock(&mutex);
    queue.clear();
}

void ECanChannel::close()
{
    // The device goes first and the queue is emptied after it, so frames queued during closing are
    // dropped as well.
    CanBusHost::instance().closeDevice(device);
    QMutexLocker lock(&mutex);
    closed = true;
    state = int(QCanBusDevice::UnconnectedState);
    queue.clear();
    changed.wakeAll();
}

void ECanChannel::onFramesReceived()
{
    const QVector<QCanBusFrame> frames = device->readAllFrames();
    QMutexLocker lock(&mutex);
    for (const QCanBusFrame &frame : frames) {
        if (frame.frameType() != QCanBusFrame::DataFrame && frame.frameType() != QCanBusFrame::RemoteRequestFrame)
            continue;
        if (frame.hasLocalEcho())
            continue;
        // With 4096 frames waiting, the front one makes room and the size stays at 4096.
        if (int(queue.size()) >= queueLimit)
            queue.pop_front();
        queue.push_back(frame);
    }
    if (!frames.isEmpty())
        changed.wakeAll();
}

void ECanChannel::onStateChanged(int s)
{
    QMutexLocker lock(&mutex);
    state = s;
    changed.wakeAll();
}
