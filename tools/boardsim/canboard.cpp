/*
 * Turns each received frame into the frames the board sends back, with one lock and one clock for
 * all of it. receive() answers at once through take(), or parks the frame in held_ while frozen;
 * whole requests may queue in waiting_ until their answer is due. takeDue() empties both queues in
 * order, so parked work is answered only if it is called regularly. Replies to requests go through
 * the drop, truncate and corrupt faults; answers to a connect request do not.
 */
#include "canboard.h"

#include "boardprotocol.h"

#include <algorithm>

using namespace BoardProtocol;

CanBoard::CanBoard(const BoardSimOptions &options)
    : options_(options),
      handler_(options, 0),
      faults_(options.faults),
      assembler_(CanFrameId::toBoard(CanFunction::Request)),
      dice_(options.faults.seed)
{
    // arrivedMs and freeAtMs_ are elapsed times of this clock; handler_ was built with time 0 to
    // match its start.
    clock_.start();
}

QList<CanFrame> CanBoard::receive(const CanFrame &frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // After a freeze ends, new frames still queue behind the held ones until takeDue() has emptied
    // the list; otherwise they would overtake older frames.
    if (faults_.frozen || !held_.isEmpty()) {
        held_.append(frame);
        return {};
    }
    return take(frame);
}

QList<CanFrame> CanBoard::takeDue()
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<CanFrame> out;
    if (faults_.frozen)
        return out;
    while (!held_.isEmpty())
        out += take(held_.takeFirst());
    const qint64 now = clock_.elapsed();
    while (!waiting_.isEmpty()) {
        qint64 due = now;
        if (faults_.oneAtATime) {
            // Two requests that arrive at 0 ms with a delay of 50 ms each fall due at 50 and 100
            // ms.
            due = std::max(waiting_.first().arrivedMs, freeAtMs_) + waiting_.first().delayMs;
            if (due > now)
                break;
        }
        // Storing the due time rather than the time of this call keeps late polling from pushing
        // back the answers that follow.
        freeAtMs_ = due;
        const QByteArray payload = waiting_.takeFirst().payload;
        // A request whose turn comes while disconnected is dropped, but the time it took still
        // counts.
        if (!connected_)
            continue;
        requests_.append(payload);
        out += answerRequest(payload);
    }
    return out;
}

QList<CanFrame> CanBoard::take(const CanFrame &frame)
{
    if (frame.id == CanFrameId::toBoard(CanFunction::ConnectRequest)) {
        ++connectRequests_;
        if (faults_.ignoreConnect)
            return {};
        connected_ = true;
        return answerConnect();
    }
    if (frame.id == CanFrameId::toBoard(CanFunction::DisconnectNotice)) {
        ++disconnectNotices_;
        connected_ = false;
        // Half a request must not be joined to frames of the next connection.
        assembler_.clear();
        return {{CanFrameId::toTool(CanFunction::ConnectReply), QByteArray(1, '\0')}};
    }
    const std::optional<QByteArray> payload = assembler_.feed(frame);
    if (!payload || !connected_)
        return {};
    // Requests still waiting when oneAtATime is switched off keep their place ahead of this one.
    if (faults_.oneAtATime || !waiting_.isEmpty()) {
        waiting_.append({clock_.elapsed(), *payload, dice_.delayMs(faults_)});
        return {};
    }
    requests_.append(*payload);
    return answerRequest(*payload);
}

QList<CanFrame> CanBoard::answerConnect()
{
    switch (connectAnswer_) {
    case ConnectAnswer::SingleFrame:
        return CanMessage::reply(makePayload(CmdCurrent));
    case ConnectAnswer::SegmentedReply:
        return CanMessage::reply(handler_.handle(makePayload(CmdVersion), clock_.elapsed()).value(0));
    case ConnectAnswer::ConnectReply:
        break;
    }
    return {{CanFrameId::toTool(CanFunction::ConnectReply), QByteArray(1, '\x01')}};
}

QList<CanFrame> CanBoard::answerRequest(const QByteArray &payload)
{
    QList<CanFrame> out;
    // Returns before the handler sees the request, so nothing in it changes. The silent fault
    // below differs: the request takes effect and only its answer is missing.
    if (faults_.exitUnanswered && payload.startsWith(char(CmdExitBootLoader)))
        return out;
    const QList<QByteArray> replies = handler_.handle(payload, clock_.elapsed());
    if (faults_.silent)
        return out;
    for (const QByteArray &reply : replies) {
        // Lost replies are numbered too: with corruptEvery 3, a third reply that is dropped uses
        // up that corruption.
        ++replyNumber_;
        if (dice_.drops(faults_, quint8(reply.at(0))))
            continue;
        QByteArray body = reply;
        if (faults_.truncateBytes > 0) {
            // A length field of 10 with 4 bytes to cut keeps 6; with 20 to cut it keeps none.
            const int kept = std::max(0, readBe16(reply, 1) - faults_.truncateBytes);
            body = makePayload(quint8(reply.at(0)), reply.mid(headerSize, kept));
        }
        QList<CanFrame> frames = CanMessage::reply(body);
        if (faults_.corruptEvery > 0 && replyNumber_ % faults_.corruptEvery == 0) {
            QByteArray &last = frames.last().data;
            last[last.size() - 1] = char(last.at(last.size() - 1) ^ 0xFF);
        }
        out += frames;
    }
    return out;
}

BoardSimFaults CanBoard::faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

// Delays already drawn for waiting requests stay as they are; only requests queued later use the
// new ones.
void CanBoard::setFaults(const BoardSimFaults &faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A board released from a freeze takes what waited from now on.
    if (faults_.frozen && !faults.frozen)
        freeAtMs_ = std::max(freeAtMs_, clock_.elapsed());
    faults_ = faults;
}

void CanBoard::setConnectAnswer(ConnectAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    connectAnswer_ = answer;
}

bool CanBoard::isConnected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connected_;
}

int CanBoard::connectRequests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connectRequests_;
}

int CanBoard::disconnectNotices() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnectNotices_;
}

QList<QByteArray> CanBoard::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

QByteArray CanBoard::configMemory() const
{
    // The copy is made before the lock is released, so a later write to the memory does not reach
    // the caller's bytes.
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_.configMemory().contents();
}

void CanBoard::setConfigMemory(const QByteArray &contents)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handler_.configMemory().setContents(contents);
}

QByteArray CanBoard::flash() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_.bootLoader().flash();
}

PackState CanBoard::model()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_.state(clock_.elapsed());
}
