#ifndef CANBOARD_H
#define CANBOARD_H

#include "canassembler.h"
#include "canmessage.h"
#include "boardsimoptions.h"
#include "faultdice.h"
#include "packstate.h"
#include "requesthandler.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <mutex>

// The simulated board as a CAN node, without any I/O: one received frame in,
// the frames it sends in answer out. It answers the connect request and the
// disconnect notice, puts requests together, answers them through the request
// handler while connected, and cuts the replies into frames. Frozen, it holds
// every frame it receives; one at a time, it holds each request until its
// answer is due. takeDue() gives the answers whose time has come.
//
// Threads: every member may be called from any thread; mutex_ guards all state.
class CanBoard
{
public:
    // How the board answers a connect request.
    enum class ConnectAnswer {
        ConnectReply,   // the connect reply frame
        SingleFrame,    // a single-frame reply with data
        SegmentedReply, // a reply in several frames
    };

    explicit CanBoard(const BoardSimOptions &options = BoardSimOptions());

    // The frames answering `frame` now; none while frozen or one at a time.
    QList<CanFrame> receive(const CanFrame &frame);
    // The answers due by now to the frames held back, in order.
    QList<CanFrame> takeDue();

    BoardSimFaults faults() const;
    void setFaults(const BoardSimFaults &faults);
    const BoardSimOptions &options() const { return options_; }

    // Bus time of an extended data frame with n data bytes: 67 + 8n bits
    // (with the intermission) and an estimate of one stuff bit in five over
    // the 54 + 8n bits that can be stuffed.
    static double frameBits(int n) { return 67 + 8 * n + (54 + 8 * n) / 5.0; }
    void setConnectAnswer(ConnectAnswer answer);

    bool isConnected() const;
    int connectRequests() const;
    int disconnectNotices() const;
    // Whole requests received, in order.
    QList<QByteArray> requests() const;
    QByteArray configMemory() const;
    void setConfigMemory(const QByteArray &contents);
    QByteArray flash() const;
    PackState model();

private:
    QList<CanFrame> take(const CanFrame &frame);
    QList<CanFrame> answerConnect();
    QList<CanFrame> answerRequest(const QByteArray &payload);

    const BoardSimOptions options_;
    mutable std::mutex mutex_;
    QElapsedTimer clock_;
    RequestHandler handler_;
    BoardSimFaults faults_;
    ConnectAnswer connectAnswer_ = ConnectAnswer::ConnectReply;
    CanAssembler assembler_;
    QList<QByteArray> requests_;
    QList<CanFrame> held_; // received while frozen
    struct Waiting
    {
        qint64 arrivedMs;
        QByteArray payload;
        int delayMs; // one at a time: from taking the request to its answer
    };
    QList<Waiting> waiting_; // requests not yet taken, one at a time
    qint64 freeAtMs_ = 0;    // when the board takes its next request
    bool connected_ = false;
    int connectRequests_ = 0;
    int disconnectNotices_ = 0;
    int replyNumber_ = 0;
    FaultDice dice_;
};

#endif
