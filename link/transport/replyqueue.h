#ifndef REPLYQUEUE_H
#define REPLYQUEUE_H

#include <QByteArray>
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
    };

    // Bounds that keep a babbling board or a stalled reader from growing the
    // queues without end; past them the oldest entries are dropped.
    static constexpr int maxReplies = 256;
    static constexpr int maxRequests = 64;

    void requestWritten(const QByteArray &request);
    void push(const QByteArray &reply);
    QList<Pair> takeAll();
    void clear();

    // The command of the request that a reply with this command answers.
    static quint8 requestCommand(quint8 replyCommand);

private:
    QByteArray answeredRequest(const QByteArray &reply);

    QMutex mutex;
    QList<QByteArray> unanswered;
    QQueue<Pair> replies;
};

#endif
