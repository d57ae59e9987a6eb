#ifndef QUARNVALECAN_H
#define QUARNVALECAN_H

#include "adapterusb.h"
#include "canassembler.h"
#include "canframerecord.h"
#include "linktransport.h"

#include <QByteArray>
#include <QList>
#include <QThread>

#include <atomic>
#include <memory>

// Transport over the own USB-CAN adapter: 64-byte interrupt transfers carry
// command packets and up to three CAN frames each. The engine sets the
// adapter up, performs the connect handshake and sends through this object;
// its thread reads packets, puts replies back together and hands them on.
//
// Threads: the engine thread sets up, sends (writePayload(), the handshakes),
// closes and destroys; while stopping the thread it reads the IN endpoint
// through the disconnect notice at the same time as the worker. The worker
// runs run(); the GUI thread calls takeReplies(). `replies` has a lock of
// its own; `runFlag` and `deviceOpen` are atomics. The write count belongs to
// the engine thread, the read count and the assembler to the worker.
class QuarnvaleCan : public LinkTransport
{
    Q_OBJECT
public:
    static constexpr int connectTries = 10;
    static constexpr int longWaitExtraMs = 1000;

    explicit QuarnvaleCan(std::shared_ptr<AdapterUsb> usb = AdapterUsb::create());
    ~QuarnvaleCan() override;

    void setTransferTimeout(int ms) { transferTimeoutMs = ms; }
    // libusb, the device, interface 0, the bit rate and the start packet.
    bool setUp(quint32 bitRate);

    void setRunFlag(bool run) { runFlag = run; }

    // One data packet of 1..3 records: the record count when all 64 bytes went out, else 0.
    int sendPacket(const QList<CanFrameRecord> &records);
    // Records sent, in packets of three, up to the first packet that fails.
    int sendFrames(const QList<CanFrameRecord> &records);
    // The records of one IN packet; the short wait is the transfer time-out,
    // the long one a second more.
    QList<CanFrameRecord> receivePacket(bool shortWait);
    // Send operation of the link: the record count when the whole message went out, else 0.
    int writePayload(const QByteArray &payload);
    int sendConnectRequest();
    int sendDisconnectNotice();
    // Stop packet, then closes the device; -1 when there is none or the stop failed.
    int closeDevice();

    // Feeds a packet's records to `assembler`, in order; every whole reply.
    static QList<QByteArray> packetReplies(CanAssembler &assembler, const QList<CanFrameRecord> &records);

signals:
    void canReadyRead(bool ready);

protected:
    void run() override;

private:
    int transferOut(const QByteArray &packet);
    int exchange(quint32 id, int failure);

    std::atomic<bool> runFlag{true};
    std::atomic<bool> deviceOpen{false};
    std::shared_ptr<AdapterUsb> usb;
    std::atomic<int> transferTimeoutMs{10};


    quint64 writeCount = 0;
    quint64 readCount = 0;
};

#endif
