#ifndef CANPORT_H
#define CANPORT_H

#include "canassembler.h"
#include "ecanvci.h"
#include "linktransport.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>

#include <atomic>

// Transport over a USB-CAN adapter through the ECanVci layer: the engine
// opens and starts the channel and sends through this object; its thread polls
// the adapter every 5 ms, puts replies back together and hands them on.
//
// Threads: the engine thread opens, starts and closes the device, sends
// (transmitCanFrame(), writePayload(), sendDisconnectNotice()), reads the
// handshake frames and destroys the object; the worker runs run(); the GUI
// thread calls takeReplies(). `mutex` serialises CloseDevice with the
// worker's hand-over of a reply; `replies` has a lock of its own. `runFlag`
// is written by the engine and read by the
// worker. The write count and the device state flags belong to the engine
// thread, the read count, the receive frames and the assembler to the worker.
class CanPort : public LinkTransport
{
    Q_OBJECT
public:
    static constexpr int frameArraySize = 48;
    static constexpr int pollMs = 5;
    static constexpr int receiveWaitMs = 10;

    explicit CanPort(quint32 canIndex);
    ~CanPort() override;

    // Opens the adapter, the preferred type first, then the other one.
    bool openDevice();
    // Fills the initialisation record with the timing pair and initialises the channel.
    bool initChannel(quint8 timing0, quint8 timing1);
    bool startChannel();
    void readBoardInfo();
    void clearBuffer();

    void setRunFlag(bool run) { runFlag = run; }

    // One frame with an extended identifier; Transmit's result.
    int transmitCanFrame(quint32 id, const QByteArray &data);
    // What collectCanReply() finds in one Receive into the handshake frames.
    QByteArray readCanFrames();
    // Send operation of the link: > 0 when every frame of the message went out, else 0.
    int writePayload(const QByteArray &payload);
    int sendDisconnectNotice();
    int closeDevice();

    // From received frames: the connect reply (as the byte 0x01), a single
    // reply frame's data, or the data of a first reply frame and the reply
    // frames after it up to the first last frame; empty when none matches.
    static QByteArray collectCanReply(const ECanVci::CanObj *frames, int count);
    // Feeds one poll's frames to `assembler`, in order; every whole reply.
    static QList<QByteArray> pollReplies(CanAssembler &assembler, const ECanVci::CanObj *frames, int count);

signals:
    void canReadyRead(bool ready);

protected:
    void run() override;

private:
    std::atomic<bool> runFlag{true};
    const quint32 alternativeType = ECanVci::deviceTypeOneChannel;
    const quint32 preferredType = ECanVci::deviceTypeTwoChannel;
    quint32 type = ECanVci::deviceTypeTwoChannel;
    const quint32 deviceIndex = 0;
    const quint32 canIndex;
    const quint32 reserved = 0;
    ECanVci::InitConfig initRecord;
    ECanVci::BoardInfo boardInfo;
    ECanVci::CanObj handshakeFrames[frameArraySize];
    ECanVci::CanObj receiveFrames[frameArraySize];
    bool deviceOpen = false;
    bool channelStarted = false;

    QMutex mutex;

    quint64 writeCount = 0;
    quint64 readCount = 0;
};

#endif
