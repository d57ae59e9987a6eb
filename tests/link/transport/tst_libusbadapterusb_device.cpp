// GLib first: Qt's "signals" keyword would break its headers.
#include <umockdev.h>

#include "tst_libusbadapterusb_device.h"

#include "adapterpacket.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>

namespace {

// Device, configuration, interface and the two interrupt endpoints.
const unsigned char descriptors[] = {
    18, 1, 0x00, 0x02, 0, 0, 0, 64, 0xE9, 0x28, 0x8B, 0x02, 0x00, 0x01, 0, 0, 0, 1,
    9, 2, 32, 0, 1, 1, 0, 0x80, 50,
    9, 4, 0, 0, 2, 0xFF, 0, 0, 0,
    7, 5, AdapterPacket::outEndpoint, 3, 64, 0, 1,
    7, 5, AdapterPacket::inEndpoint, 3, 64, 0, 1,
};

// Must name the same node as the N: and DEVNAME lines of the record in the constructor, because
// the ioctl handler is attached to and detached from this path.
constexpr char devNode[] = "/dev/bus/usb/001/002";

} // namespace

// Holds one reference to each of its two data blocks but has no destructor to drop them: whoever
// removes an entry from urbs_ must unref both, as the reaping and ~UsbDeviceMock do.
struct UsbDeviceMock::Urb
{
    UMockdevIoctlData *data = nullptr;   // the client's struct usbdevfs_urb
    UMockdevIoctlData *buffer = nullptr; // its buffer
    // Once true, `status` and `actual` are final and the next reap may hand the URB back.
    bool done = false;
    int status = 0;
    int actual = 0;
};

// Ends in one of three states: without the preload library nothing is created; if the record is
// refused, only the test bed exists; otherwise the handler, context, loop and thread exist too.
// The destructor therefore tests each pointer before using it.
UsbDeviceMock::UsbDeviceMock(std::shared_ptr<AdapterUsb> sim, bool claimable)
    : sim_(std::move(sim)),
      claimable_(claimable)
{
    // The test bed only redirects programs started with its preload library.
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev-preload")))
        return;
    testbed_ = umockdev_testbed_new();
    // A device record as umockdev-record writes it; the N: line makes the node.
    const QByteArray record = "P: /devices/pci0000:00/usb1/1-1\nN: bus/usb/001/002\n"
                              "E: DEVNAME=/dev/bus/usb/001/002\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n"
                              "E: BUSNUM=001\nE: DEVNUM=002\n"
                              "A: busnum=1\nA: devnum=2\nA: idVendor=28e9\nA: idProduct=028b\nA: speed=12\n"
                              "A: bConfigurationValue=1\nA: bNumConfigurations=1\nH: descriptors="
        + QByteArray(reinterpret_cast<const char *>(descriptors), sizeof descriptors).toHex().toUpper() + "\n";
    GError *error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, record.constData(), &error)) {
        note(QStringLiteral("device not added: %1").arg(QString::fromUtf8(error->message)));
        g_error_free(error);
        // syspath_ is still empty here, so present() stays false and the tests skip.
        return;
    }
    syspath_ = QStringLiteral("/sys/devices/pci0000:00/usb1/1-1");
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&UsbDeviceMock::handleIoctl), this);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    std::mutex ready;
    ready.lock();
    thread_ = std::thread([this, &ready] {
        // Comes before the attach, which takes the calling thread's default context: the ioctl
        // signals are then dispatched by the loop run below, in this thread.
        g_main_context_push_thread_default(context_);
        GError *error = nullptr;
        if (!umockdev_testbed_attach_ioctl(testbed_, devNode, handler_, &error)) {
            note(QStringLiteral("attach failed: %1").arg(QString::fromUtf8(error->message)));
            g_error_free(error);
        }
        ready.unlock();
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    ready.lock();
    ready.unlock();
}

UsbDeviceMock::~UsbDeviceMock()
{
    // The thread is joined first: after that no ioctl can reach urbs_, which is emptied of its
    // references without a lock.
    if (loop_) {
        g_main_loop_quit(loop_);
        thread_.join();
        g_main_loop_unref(loop_);
    }
    // What is left here was submitted but never reaped.
    for (const auto &urb : urbs_) {
        umockdev_ioctl_data_unref(urb->data);
        umockdev_ioctl_data_unref(urb->buffer);
    }
    if (testbed_) {
        umockdev_testbed_detach_ioctl(testbed_, devNode, nullptr);
        g_object_unref(testbed_);
    }
    if (handler_)
        g_object_unref(handler_);
    if (context_)
        g_main_context_unref(context_);
}

QStringList UsbDeviceMock::log() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

// Called from the constructing thread as well as the mock's own, while a test may be reading
// log().
void UsbDeviceMock::note(const QString &line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_ << line;
}

// GObject passes the `this` given to g_signal_connect as the last argument, which leads from the C
// callback back to the object.
int UsbDeviceMock::handleIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, UsbDeviceMock *self)
{
    return self->handle(client);
}

bool UsbDeviceMock::handle(UMockdevIoctlClient *client)
{
    const gulong request = umockdev_ioctl_client_get_request(client);
    // The argument as the program passed it: a pointer for every request here
    // but the discard, whose argument is the URB's address.
    UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
    // Answers the waiting client and returns true, which tells the signal that the request was
    // handled; a case can thus end with `return finish(...)`.
    const auto finish = [client](int result, int error) {
        umockdev_ioctl_client_complete(client, result, error);
        return true;
    };
    // Fetches `size` bytes from the address the argument points to. Null means the address could
    // not be read, which the cases below answer with EFAULT.
    const auto pointee = [arg](gsize size) {
        GError *error = nullptr;
        UMockdevIoctlData *data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
        if (error)
            g_error_free(error);
        return data;
    };
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData *data = pointee(sizeof(quint32));
        if (!data)
            return finish(-1, EFAULT);
        // No optional capability is offered, so libusb keeps to the basic URB requests.
        quint32 caps = 0;
        umockdev_ioctl_data_update(data, 0, reinterpret_cast<guint8 *>(&caps), sizeof caps);
        return finish(0, 0);
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM: {
        UMockdevIoctlData *data = pointee(sizeof(quint32));
        if (!data)
            return finish(-1, EFAULT);
        // Valid for all three requests: claim and release point to a plain interface number, and
        // the disconnect-and-claim structure begins with one.
        const quint32 number = *reinterpret_cast<const quint32 *>(data->data);
        // Noted before any check, so a refused claim shows in the log too. Both ways of claiming
        // are logged as "claim", whichever libusb picks.
        note(QStringLiteral("%1 %2").arg(request == USBDEVFS_RELEASEINTERFACE ? "release" : "claim").arg(number));
        if (number != AdapterPacket::interfaceNumber)
            return finish(-1, EINVAL);
        if (!claimable_ && request != USBDEVFS_RELEASEINTERFACE)
            return finish(-1, EBUSY);
        // The simulated adapter is open while its interface is claimed.
        if (request == USBDEVFS_RELEASEINTERFACE) {
            sim_->close();
        } else {
            sim_->init();
            if (!sim_->open(AdapterPacket::vendorId, AdapterPacket::productId))
                return finish(-1, ENODEV);
            sim_->claimInterface(int(number));
        }
        return finish(0, 0);
    }
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
        return finish(-1, ENODATA); // no kernel driver bound
    case USBDEVFS_SUBMITURB: {
        UMockdevIoctlData *data = pointee(sizeof(usbdevfs_urb));
        if (!data)
            return finish(-1, EFAULT);
        const auto *header = reinterpret_cast<const usbdevfs_urb *>(data->data);
        GError *error = nullptr;
        // The URB holds a pointer in the client's memory; resolving it at that field's offset
        // gives access to the packet itself.
        UMockdevIoctlData *buffer =
            umockdev_ioctl_data_resolve(data, offsetof(usbdevfs_urb, buffer), header->buffer_length, &error);
        if (!buffer) {
            if (error)
                g_error_free(error);
            return finish(-1, EFAULT);
        }
        // The references keep both blocks alive after this request is answered, until the URB is
        // reaped.
        auto urb = std::make_unique<Urb>();
        urb->data = umockdev_ioctl_data_ref(data);
        urb->buffer = umockdev_ioctl_data_ref(buffer);
        // Bit 0x80 of the endpoint address marks the direction to the host. Without it the packet
        // is already in the buffer, so it goes to the simulated adapter at once and the URB is
        // done. With it the URB stays pending, and reaping looks for a packet.
        if (!(header->endpoint & 0x80)) {
            int moved = 0;
            const int result = sim_->transfer(header->endpoint, buffer->data, buffer->data_len, &moved, 100);
            urb->done = true;
            // A failed transfer does not fail the submission: the caller learns of it from the
            // URB's status when reaping.
            urb->status = result == 0 ? 0 : -EPIPE;
            urb->actual = moved;
        }
        urbs_.push_back(std::move(urb));
        return finish(0, 0);
    }
    case USBDEVFS_DISCARDURB: {
        const gulong address = *reinterpret_cast<const gulong *>(arg->data);
        for (const auto &urb : urbs_) {
            // The URB is known by its address in the client's memory. A cancelled one stays in
            // urbs_ with status -ENOENT, because libusb still expects to reap it; one that is
            // already done cannot be discarded and gives EINVAL.
            if (urb->data->client_addr == address && !urb->done) {
                urb->done = true;
                urb->status = -ENOENT;
                return finish(0, 0);
            }
        }
        return finish(-1, EINVAL);
    }
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY: {
        UMockdevIoctlData *slot = pointee(sizeof(void *));
        if (!slot)
            return finish(-1, EFAULT);
        // Goes through the URBs in the order of submission and hands back the first that is done.
        // A pending one gets its chance here: the simulated adapter is asked for a packet, and if
        // it has none the search moves on to the next URB.
        for (auto it = urbs_.begin(); it != urbs_.end(); ++it) {
            Urb &urb = **it;
            if (!urb.done) {
                const quint8 endpoint = reinterpret_cast<const usbdevfs_urb *>(urb.data->data)->endpoint;
                QByteArray packet(urb.buffer->data_len, '\0');
                auto *bytes = reinterpret_cast<unsigned char *>(packet.data());
                int moved = 0;
                if (sim_->transfer(endpoint, bytes, packet.size(), &moved, 0) == 0 && moved > 0) {
                    // Only the bytes that arrived are copied: a 10-byte packet for a 64-byte
                    // buffer changes the first 10 and reports an actual length of 10.
                    umockdev_ioctl_data_update(urb.buffer, 0, bytes, moved);
                    urb.done = true;
                    urb.actual = moved;
                }
            }
            if (!urb.done)
                continue;
            // Just the two result fields are written back; the rest of the client's structure
            // stays as submitted.
            umockdev_ioctl_data_update(urb.data, offsetof(usbdevfs_urb, status),
                                       reinterpret_cast<guint8 *>(&urb.status), sizeof urb.status);
            umockdev_ioctl_data_update(urb.data, offsetof(usbdevfs_urb, actual_length),
                                       reinterpret_cast<guint8 *>(&urb.actual), sizeof urb.actual);
            // The caller gets the address of its own URB, by which libusb finds the transfer it
            // belongs to.
            umockdev_ioctl_data_set_ptr(slot, 0, urb.data);
            finish(0, 0);
            umockdev_ioctl_data_unref(urb.data);
            umockdev_ioctl_data_unref(urb.buffer);
            // Erasing invalidates the iterator and `urb`, so the function returns right after it.
            urbs_.erase(it);
            return true;
        }
        // Nothing has completed yet; the pending URBs stay queued for the next reap.
        return finish(-1, EAGAIN);
    }
    default:
        // The note makes a request without a case of its own visible in log().
        note(QStringLiteral("unhandled 0x%1").arg(request, 0, 16));
        return finish(-1, ENOTTY);
    }
}
