#ifndef USBADAPTERSIM_H
#define USBADAPTERSIM_H

#include "adapterusb.h"
#include "canframerecord.h"
#include "canboard.h"

#include <QByteArray>
#include <QList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// The own USB-CAN adapter behind the USB seam: it takes the bit-rate, start
// and stop packets, relays the frames of data packets to the simulated board
// while started, and returns the board's frames as IN packets of up to three
// records. Unless the options say otherwise, frames take their time on the
// bus at the bit rate set, both ways; the board's reply delay and the fault
// that puts two replies in one packet apply here.
//
// Threads: every member may be called from any thread (the link sends from
// the engine thread while its own thread reads); mutex_ guards all state and
// arrived_ wakes IN transfers. mutex_ may be held while the board's is taken,
// never the other way round.
class UsbAdapterSim : public AdapterUsb
{
public:
    explicit UsbAdapterSim(CanBoard &board);

    // Faults: no such device; OUT transfers move nothing after this many more
    // packets (negative: never).
    void setPresent(bool present);
    void failOutAfter(int packets);

    quint32 bitRate() const;
    int openCount() const;
    // Every OUT packet, in order.
    QList<QByteArray> outPackets() const;

    int init() override;
    bool open(quint16 vendorId, quint16 productId) override;
    int claimInterface(int number) override;
    int transfer(quint8 endpoint, unsigned char *data, int length, int *transferred, unsigned int timeoutMs) override;
    bool isOpen() const override;
    void close() override;
    void exit() override;

private:
    int transferOut(const unsigned char *data, int length, int *transferred);
    int transferIn(unsigned char *data, int length, int *transferred, unsigned int timeoutMs);
    using Clock = std::chrono::steady_clock;
    // When `records` are through on the bus, if it is free from `from` on.
    Clock::time_point onBus(Clock::time_point from, const QList<CanFrameRecord> &records);
    // Called with mutex_ held: the board's answers as IN packets, from `from` on.
    void queueAnswers(QList<CanFrameRecord> answers, Clock::time_point from, const BoardSimFaults &faults);
    // Called with mutex_ held: the answers the board held back that are due now.
    void takeDue();

    struct InPacket
    {
        Clock::time_point due; // not read before this
        QByteArray packet;
    };

    CanBoard &board_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<InPacket> inPackets_;
    QList<CanFrameRecord> held_; // replies held back to share a packet
    Clock::time_point busFree_;
    QList<QByteArray> outPackets_;
    bool present_ = true;
    bool open_ = false;
    bool started_ = false;
    quint32 bitRate_ = 0;
    int outBudget_ = -1;
    int openCount_ = 0;
};

#endif
