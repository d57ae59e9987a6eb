#ifndef REPLYQUEUE_H
#define REPLYQUEUE_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QQueue>

// Hand-over of replies from a transport thread to the codec. The transport
// notes each request it writes and pushes each reply it accepts; a reply is
// paired with the request it answers: the oldest request still unanswered
// whose command the reply answers (the board answers in order). Requests
// older than that one went unanswered and are forgotten. The codec takes the
// pairs in order, each once.
//
// Threads: any thread; `mutex` guards every member.
class ReplyQueue
{
public:
    struct Pair
    {
        QByteArray reply;
        QByteArray request; // empty when the reply answers no request written
        qint64 waitedMs = -1; // from that request's write to the reply; -1 without one
        bool newest = false;  // no request was written after the one answered
        qint64 sinceLastWriteMs = -1; // from the write of the newest request to the reply
    };

    // Bounds that keep a babbling board or a stalled reader from growing the
    // queues without end; past them the oldest entries are dropped.
    static constexpr int maxReplies = 256;
    static constexpr int maxRequests = 64;

    ReplyQueue() { clock.start(); }

    void requestWritten(const QByteArray &request);
    void push(const QByteArray &reply);
    QList<Pair> takeAll();
    // The reply just taken answered `request` although it was paired with an
    // older one (a reply went missing): requests up to its last copy are
    // answered or lost, and later replies pair from there.
    void forgetThrough(const QByteArray &request);
    void clear();

    // The command of the request that a reply with this command answers.
    static quint8 requestCommand(quint8 replyCommand);

private:
    struct Written
    {
        QByteArray request;
        qint64 atMs;
    };
    void pair(Pair &p);

    QMutex mutex;
    QElapsedTimer clock;
    QList<Written> unanswered;
    QQueue<Pair> replies;
};

#endif
