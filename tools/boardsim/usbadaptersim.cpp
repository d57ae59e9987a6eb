/*
 * Plays a USB-to-CAN adapter in memory behind calls that return libusb error codes. Out packets
 * either control the adapter or carry frames to the board; the board's answers are packed into
 * inPackets_, each with a due time, and in transfers wait for them. Frames reach the board only
 * while the adapter is open and started. mutex_ guards the adapter's state, and arrived_ wakes a
 * waiting reader. Both directions share busFree_, so their frames take turns on the simulated bus.
 */
#include "usbadaptersim.h"

#include "adapterpacket.h"
#include "boardprotocol.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr std::chrono::milliseconds dueCheck{2};
}

UsbAdapterSim::UsbAdapterSim(CanBoard &board)
    : board_(board)
{
}

void UsbAdapterSim::setPresent(bool present)
{
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
}

// With 3, three out transfers succeed and the fourth and later ones fail with LIBUSB_ERROR_IO
// until a new budget is set. A negative number means no limit.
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

// A new session begins stopped and without answers left from the last one, so the start command
// must be sent again. The bit rate, the recorded out packets and the failure budget carry over.
bool UsbAdapterSim::open(quint16 vendorId, quint16 productId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_ || vendorId != AdapterPacket::vendorId || productId != AdapterPacket::productId)
        return false;
    open_ = true;
    started_ = false;
    inPackets_.clear();
    held_.clear();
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
    // A reader waiting in transferIn() wakes, finds the adapter closed and returns
    // LIBUSB_ERROR_NO_DEVICE.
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

// Returns the time at which the records have crossed the bus, and books the bus until then; the
// caller holds mutex_. At 250000 bit/s, 250 bits take 1000 µs; if the bus is still busy for 400 µs
// after `from`, the result is 1400 µs after it. Without pacing or a bit rate the crossing takes no
// time.
UsbAdapterSim::Clock::time_point UsbAdapterSim::onBus(Clock::time_point from, const QList<CanFrameRecord> &records)
{
    if (!board_.options().paceAdapter || bitRate_ == 0)
        return from;
    double bits = 0;
    for (const CanFrameRecord &r : records)
        bits += CanBoard::frameBits(r.data.size());
    const Clock::time_point start = std::max(from, busFree_);
    busFree_ = start + std::chrono::microseconds(qint64(bits * 1e6 / bitRate_));
    return busFree_;
}

int UsbAdapterSim::transferOut(const unsigned char *data, int length, int *transferred)
{
    const QByteArray packet(reinterpret_cast<const char *>(data), length);
    QList<CanFrameRecord> records;
    Clock::time_point received;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_)
            return LIBUSB_ERROR_NO_DEVICE;
        if (outBudget_ == 0)
            return LIBUSB_ERROR_IO;
        if (outBudget_ > 0)
            --outBudget_;
        // Recorded before it is interpreted, so outPackets() also shows packets that are too short
        // or come before the start command. Those count as transferred but have no effect.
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
            received = onBus(Clock::now(), records);
        }
    }
    // The board works on the frames without mutex_ held, so other calls on the adapter are not
    // kept waiting. `received` was fixed earlier, so answers are timed from the request's end on
    // the bus.
    QList<CanFrameRecord> answers;
    for (const CanFrameRecord &r : records)
        for (const CanFrame &frame : board_.receive(r.frame()))
            answers.append(CanFrameRecord::fromFrame(frame));
    const BoardSimFaults faults = board_.faults();
    std::lock_guard<std::mutex> lock(mutex_);
    queueAnswers(answers, received, faults);
    return 0;
}

// The caller holds mutex_. With pairReplies, a first batch of answers is put aside without a due
// time and goes out in front of the next batch, so a lone reply stays held until another follows.
void UsbAdapterSim::queueAnswers(QList<CanFrameRecord> answers, Clock::time_point from, const BoardSimFaults &faults)
{
    if (answers.isEmpty())
        return;
    if (faults.pairReplies && held_.isEmpty()) {
        held_ = answers;
        return;
    }
    answers = held_ + answers;
    held_.clear();
    // One at a time, the board's own timing held the answers back.
    const int delayMs = faults.oneAtATime ? 0 : std::max(0, faults.replyDelayMs);
    const Clock::time_point start = from + std::chrono::milliseconds(delayMs);
    for (int at = 0; at < answers.size(); at += AdapterPacket::maxRecords) {
        const QList<CanFrameRecord> group = answers.mid(at, AdapterPacket::maxRecords);
        // The groups share one start time, but with pacing onBus() places each behind the one
        // before, so their due times rise in queue order.
        inPackets_.push_back({onBus(start, group), AdapterPacket::data(group)});
    }
    arrived_.notify_all();
}

// Called with mutex_ held. These answers have no request time to count from, so the present time
// is used.
void UsbAdapterSim::takeDue()
{
    QList<CanFrameRecord> answers;
    for (const CanFrame &frame : board_.takeDue())
        answers.append(CanFrameRecord::fromFrame(frame));
    queueAnswers(answers, Clock::now(), board_.faults());
}

int UsbAdapterSim::transferIn(unsigned char *data, int length, int *transferred, unsigned int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!open_)
            return LIBUSB_ERROR_NO_DEVICE;
        if (started_)
            takeDue();
        const Clock::time_point now = Clock::now();
        // Tested before the deadline, so a packet already due is delivered even with a time-out of
        // 0.
        if (!inPackets_.empty() && inPackets_.front().due <= now)
            break;
        if (now >= deadline)
            return LIBUSB_ERROR_TIMEOUT;
        Clock::time_point until = inPackets_.empty() ? deadline : std::min(deadline, inPackets_.front().due);
        until = std::min(until, now + dueCheck); // answers held back by the board come due meanwhile
        arrived_.wait_until(lock, until);
    }
    const QByteArray packet = inPackets_.front().packet;
    inPackets_.pop_front();
    // A buffer smaller than the packet gets its beginning; the rest is lost, since the packet has
    // left the queue.
    const int n = qMin(length, int(packet.size()));
    std::memcpy(data, packet.constData(), size_t(n));
    *transferred = n;
    return 0;
}
