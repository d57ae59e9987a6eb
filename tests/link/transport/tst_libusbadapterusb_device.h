#ifndef TST_LIBUSBADAPTERUSB_DEVICE_H
#define TST_LIBUSBADAPTERUSB_DEVICE_H

#include "adapterusb.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

// The own adapter as a USB device under umockdev: libusb finds it in the mock
// sysfs, and its usbdevfs requests (claim, URBs) are answered here, the
// endpoints' packets going to and from `sim`.
//
// Threads: the ioctl handler runs in the mock's own thread, which owns every
// member but `log_`; mutex_ guards `log_`.
class UsbDeviceMock
{
public:
    // `claimable` false: another program holds the interface.
    explicit UsbDeviceMock(std::shared_ptr<AdapterUsb> sim, bool claimable = true);
    ~UsbDeviceMock();

    bool present() const { return !syspath_.isEmpty(); }
    // Requests the device saw, by name ("claim 0", "submit out", ...).
    QStringList log() const;

private:
    // A URB from its submission to its reaping.
    struct Urb;
    static int handleIoctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, UsbDeviceMock *self);
    bool handle(UMockdevIoctlClient *client);
    void note(const QString &line);

    std::shared_ptr<AdapterUsb> sim_;
    const bool claimable_;
    UMockdevTestbed *testbed_ = nullptr;
    UMockdevIoctlBase *handler_ = nullptr;
    GMainContext *context_ = nullptr;
    GMainLoop *loop_ = nullptr;
    std::thread thread_;
    QString syspath_;
    std::vector<std::unique_ptr<Urb>> urbs_;
    mutable std::mutex mutex_;
    QStringList log_;
};

#endif
