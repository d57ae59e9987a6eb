/*
 * Hands out the USB access for a link, from the set factory or else libusb, with a mutex guarding
 * the factory.
 */
#include "adapterusb.h"

#include "libusbadapterusb.h"

#include <QMutex>

namespace {
QMutex factoryLock;
std::function<std::shared_ptr<AdapterUsb>()> factory;
} // namespace

std::shared_ptr<AdapterUsb> AdapterUsb::create()
{
    QMutexLocker lock(&factoryLock);
    // The factory runs with the lock held, so it must not call create() or setFactory() itself.
    if (factory)
        return factory();
    return std::make_shared<LibusbAdapterUsb>();
}

void AdapterUsb::setFactory(std::function<std::shared_ptr<AdapterUsb>()> f)
{
    QMutexLocker lock(&factoryLock);
    factory = std::move(f);
}
