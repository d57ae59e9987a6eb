#ifndef REPLYQUEUE_H
#define REPLYQUEUE_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QQueue>

// Hand-over of replies from a transport thread to the codec, in the order
// they arrived, each taken once. Which request a reply answers is the
// engine's to decide. An empty reply stands for one that arrived whole but
// failed its checksum.
//
// Threads: any thread; `mutex` guards `replies`.
class ReplyQueue
{
public:
    // Keeps a babbling board or a stalled reader from growing the queue
    // without end; past it the oldest replies are dropped.
    static constexpr int maxReplies = 256;

    void push(const QByteArray &reply);
    QList<QByteArray> takeAll();
    void clear();

private:
    QMutex mutex;
    QQueue<QByteArray> replies;
};

#endif
