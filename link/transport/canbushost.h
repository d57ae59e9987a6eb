#ifndef CANBUSHOST_H
#define CANBUSHOST_H

#include <QObject>
#include <QThread>

#include <functional>

class QCanBusDevice;

// The thread in which every QCanBusDevice of the process lives. A bus device
// belongs to the thread that created it, while the link calls it from the
// engine thread and from its transport's thread: those calls are carried into
// this one thread. It runs until the application object is destroyed, so that
// what a bus plugin keeps process-wide (the virtual bus's server) outlives
// every single device.
//
// Threads: call() may be used from any thread, this one included.
class CanBusHost
{
public:
    static CanBusHost &instance();

    // Runs `work` in the host thread and returns when it has run.
    void call(const std::function<void()> &work);
    bool inHostThread() const { return QThread::currentThread() == &thread; }
    // Disconnects and deletes `device` in the host thread, and leaves it null.
    void closeDevice(QCanBusDevice *&device);

private:
    CanBusHost();
    ~CanBusHost() = default;
    static void shutDown();

    QThread thread;
    QObject anchor;
};

#endif
