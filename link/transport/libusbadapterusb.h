/*
 * Implements the AdapterUsb operations with libusb, holding the context, the handle and the
 * claimed interface between calls.
 */
#ifndef LIBUSBADAPTERUSB_H
#define LIBUSBADAPTERUSB_H

#include "adapterusb.h"

// Declared here so that users of this header need not include libusb.h.
struct libusb_context;
struct libusb_device_handle;

// The adapter's USB operations on libusb.
class LibusbAdapterUsb : public AdapterUsb
{
public:
    ~LibusbAdapterUsb() override;

    int init() override;
    bool open(quint16 vendorId, quint16 productId) override;
    int claimInterface(int number) override;
    int transfer(quint8 endpoint, unsigned char *data, int length, int *transferred, unsigned int timeoutMs) override;
    bool isOpen() const override { return handle != nullptr; }
    void close() override;
    void exit() override;

private:
    libusb_context *context = nullptr;
    libusb_device_handle *handle = nullptr;
    // -1 while no interface is claimed; close() releases only a number from 0 up.
    int claimed = -1;
};

#endif
