/*
 * Keeps one long-lived thread for bus devices and carries work into it. The first instance() call
 * starts the thread and registers its shutdown.
 */
#include "canbushost.h"

#include <QCanBusDevice>
#include <QCoreApplication>

CanBusHost &CanBusHost::instance()
{
    // Never destroyed: the post routine ends the thread while the
    // application object still exists.
    static CanBusHost *host = new CanBusHost;
    return *host;
}

CanBusHost::CanBusHost()
{
    thread.setObjectName(QStringLiteral("canbus"));
    anchor.moveToThread(&thread);
    thread.start();
    qAddPostRoutine(&CanBusHost::shutDown);
}

void CanBusHost::shutDown()
{
    CanBusHost &host = instance();
    host.thread.quit();
    host.thread.wait();
}

void CanBusHost::call(const std::function<void()> &work)
{
    // A blocking queued call from the host thread would wait for itself, and a stopped thread
    // would never take it, so the work runs directly.
    if (inHostThread() || !thread.isRunning()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(&anchor, work, Qt::BlockingQueuedConnection);
}

void CanBusHost::closeDevice(QCanBusDevice *&device)
{
    call([&device] {
        if (!device)
            return;
        // Receivers are cut off first, so that closing the device sends them no more signals.
        device->disconnect();
        if (device->state() != QCanBusDevice::UnconnectedState)
            device->disconnectDevice();
        delete device;
        device = nullptr;
    });
}
