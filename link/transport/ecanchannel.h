#ifndef ECANCHANNEL_H
#define ECANCHANNEL_H

#include <QCanBusFrame>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <deque>

class QCanBusDevice;

// One CAN channel of the adapter layer on a Qt CAN bus device: frames written
// go out through the device; frames received wait in a bounded queue until
// taken, oldest first.
//
// Threads: the bus device lives in the CanBusHost thread and is only touched
// there (open(), write() and close() carry their work into it). `mutex` guards
// `queue`, `state` and `closed`; `changed` wakes callers waiting for frames or
// for the connection. Any thread but the host thread may call every member;
// write() and receive() may run at the same time in different threads.
class ECanChannel
{
public:
    // Frames kept while nobody takes them; the oldest go first.
    static constexpr int queueLimit = 4096;
    static constexpr int connectTimeoutMs = 3000;

    ECanChannel() = default;
    ~ECanChannel();
    ECanChannel(const ECanChannel &) = delete;
    ECanChannel &operator=(const ECanChannel &) = delete;

    // Creates the device of `plugin` on `interfaceName` and connects it.
    // A bit rate of 0 leaves the interface's own. False, with the reason
    // in `error`, when the plugin, the interface or the connection fails.
    bool open(const QString &plugin, const QString &interfaceName, quint32 bitRate, QString *error);
    // Frames handed to the device, stopping at the first refused one.
    int write(const QList<QCanBusFrame> &frames);
    // Waits up to `waitMs` for a frame, then takes up to `max` frames.
    QList<QCanBusFrame> receive(int max, int waitMs);
    void clear();
    void close();

private:
    void onFramesReceived();
    void onStateChanged(int state);

    QCanBusDevice *device = nullptr;

    mutable QMutex mutex;
    QWaitCondition changed;
    std::deque<QCanBusFrame> queue;
    int state = 0; // QCanBusDevice::CanBusDeviceState
    bool closed = true;
};

#endif
