#include "tools/boardsim/usbadaptersim.h"

#include "link/adapterpacket.h"
#include "link/boardprotocol.h"

#include <libusb.h>

#include <chrono>
#include <cstring>

UsbAdapterSim::UsbAdapterSim(CanBoard &board)
    : board_(board)
{
}

void UsbAdapterSim::setPresent(bool present)
{
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
}

void UsbAdapterSim::failOutAfter(int packets)
{
    std::lock_guard<std::mutex> lock(mutex_);
    outBudget_ = packets;
}

quint32 UsbAdapterSim::bitRate() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bitRate_;
}

int UsbAdapterSim::openCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openCount_;
}

QList<QByteArray> UsbAdapterSim::outPackets() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return outPackets_;
}

int UsbAdapterSim::init()
{
    return 0;
}

bool UsbAdapterSim::open(quint16 vendorId, quint16 productId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_ || vendorId != AdapterPacket::vendorId || productId != AdapterPacket::productId)
        return false;
    open_ = true;
    started_ = false;
    inPackets_.clear();
    ++openCount_;
    return true;
}

int UsbAdapterSim::claimInterface(int number)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_ && number == AdapterPacket::interfaceNumber ? 0 : LIBUSB_ERROR_NOT_FOUND;
}

bool UsbAdapterSim::isOpen() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void UsbAdapterSim::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    started_ = false;
    arrived_.notify_all();
}

void UsbAdapterSim::exit()
{
}

int UsbAdapterSim::transfer(quint8 endpoint, unsigned char *data, int length, int *transferred, unsigned int timeoutMs)
{
    *transferred = 0;
    if (endpoint == AdapterPacket::outEndpoint)
        return transferOut(data, length, transferred);
    if (endpoint == AdapterPacket::inEndpoint)
        return transferIn(data, length, transferred, timeoutMs);
    return LIBUSB_ERROR_INVALID_PARAM;
}

int UsbAdapterSim::transferOut(const unsigned char *data, int length, int *transferred)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), length);
    QList<CanFrameRecord> records;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_)
            return LIBUSB_ERROR_NO_DEVICE;
        if (outBudget_ == 0)
            return LIBUSB_ERROR_IO;
        if (outBudget_ > 0)
            --outBudget_;
        outPackets_.append(packet);
        *transferred = length;
        if (length < AdapterPacket::size)
            return 0;
        switch (quint8(packet.at(0))) {
        case AdapterPacket::setBitRateCommand:
            bitRate_ = BoardProtocol::readBe32(packet, 1);
            return 0;
        case AdapterPacket::startCommand:
            started_ = true;
            return 0;
        case AdapterPacket::stopCommand:
            started_ = false;
            return 0;
        default:
            if (!started_)
                return 0;
            records = AdapterPacket::records(packet);
        }
    }
    QList<CanFrameRecord> answers;
    for (const CanFrameRecord &r : records)
        for (const CanFrame &frame : board_.receive(r.frame()))
            answers.append(CanFrameRecord::fromFrame(frame));
    std::lock_guard<std::mutex> lock(mutex_);
    for (int at = 0; at < answers.size(); at += AdapterPacket::maxRecords)
        inPackets_.push_back(AdapterPacket::data(answers.mid(at, AdapterPacket::maxRecords)));
    if (!answers.isEmpty())
        arrived_.notify_all();
    return 0;
}

int UsbAdapterSim::transferIn(unsigned char *data, int length, int *transferred, unsigned int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !inPackets_.empty() || !open_; });
    if (!open_)
        return LIBUSB_ERROR_NO_DEVICE;
    if (inPackets_.empty())
        return LIBUSB_ERROR_TIMEOUT;
    const QByteArray packet = inPackets_.front();
    inPackets_.pop_front();
    const int n = qMin(length, int(packet.size()));
    std::memcpy(data, packet.constData(), size_t(n));
    *transferred = n;
    return 0;
}
