/*
 * Wraps a libusb context, one device handle and one claimed interface. The order is init(),
 * open(), claimInterface(), then transfer(); close() and exit() undo it in reverse and do nothing
 * when there is nothing to undo.
 */
#include "libusbadapterusb.h"

#include <libusb.h>

LibusbAdapterUsb::~LibusbAdapterUsb()
{
    // The handle belongs to the context, so it has to be closed before the context goes.
    close();
    exit();
}

int LibusbAdapterUsb::init()
{
    if (context)
        return 0;
    const int result = libusb_init(&context);
    if (result < 0) {
        context = nullptr;
        return result;
    }
    // libusb takes its log level from LIBUSB_DEBUG itself; the level is set here only when that
    // variable gives none.
    if (qEnvironmentVariableIsEmpty("LIBUSB_DEBUG"))
        libusb_set_option(context, LIBUSB_OPTION_LOG_LEVEL, LIBUSB_LOG_LEVEL_INFO);
    return 0;
}

bool LibusbAdapterUsb::open(quint16 vendorId, quint16 productId)
{
    // With a handle already open this returns true without looking at the ids.
    if (!context || handle)
        return handle != nullptr;
    handle = libusb_open_device_with_vid_pid(context, vendorId, productId);
    return handle != nullptr;
}

int LibusbAdapterUsb::claimInterface(int number)
{
    if (!handle)
        return LIBUSB_ERROR_NO_DEVICE;
    // Not every platform can detach a kernel driver; claiming tells.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    const int result = libusb_claim_interface(handle, number);
    if (result == 0)
        claimed = number;
    return result;
}

int LibusbAdapterUsb::transfer(quint8 endpoint, unsigned char *data, int length, int *transferred, unsigned int timeoutMs)
{
    *transferred = 0;
    if (!handle)
        return LIBUSB_ERROR_NO_DEVICE;
    // A timeout can still leave some bytes moved, so `transferred` matters even when the result is
    // an error.
    return libusb_interrupt_transfer(handle, endpoint, data, length, transferred, timeoutMs);
}

void LibusbAdapterUsb::close()
{
    if (!handle)
        return;
    if (claimed >= 0)
        libusb_release_interface(handle, claimed); // reattaches a detached driver
    claimed = -1;
    libusb_close(handle);
    handle = nullptr;
}

void LibusbAdapterUsb::exit()
{
    if (!context)
        return;
    libusb_exit(context);
    context = nullptr;
}
