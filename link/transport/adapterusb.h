#ifndef ADAPTERUSB_H
#define ADAPTERUSB_H

#include <QtGlobal>

#include <functional>
#include <memory>

// The few USB operations the own adapter needs, so that a simulated adapter can
// stand in for the device. Results follow libusb: 0 or a count on success,
// a negative error code otherwise.
//
// Threads: transfer() may run in two threads at once (the engine sends while
// the transport's thread reads); the other calls come from the engine thread.
class AdapterUsb
{
public:
    virtual ~AdapterUsb() = default;

    virtual int init() = 0;
    // Opens the first device with these IDs; false when there is none.
    virtual bool open(quint16 vendorId, quint16 productId) = 0;
    // Claims the interface, detaching a kernel driver where the platform allows.
    virtual int claimInterface(int number) = 0;
    // One synchronous interrupt transfer; `transferred` gets the byte count.
    virtual int transfer(quint8 endpoint, unsigned char *data, int length, int *transferred, unsigned int timeoutMs) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual void exit() = 0;

    // The USB access for a new link: libusb unless a factory was set.
    static std::shared_ptr<AdapterUsb> create();
    // Tests put a simulated adapter here; an empty factory restores libusb.
    static void setFactory(std::function<std::shared_ptr<AdapterUsb>()> factory);
};

#endif
