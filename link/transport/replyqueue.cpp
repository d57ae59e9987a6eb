/*
 * Keeps replies first in, first out under one lock: a push past the limit drops from the front,
 * and taking copies and empties in one step.
 */
#include "replyqueue.h"

void ReplyQueue::push(const QByteArray &reply)
{
    QMutexLocker lock(&mutex);
    replies.enqueue(reply);
    while (replies.size() > maxReplies)
        replies.dequeue();
}

QList<QByteArray> ReplyQueue::takeAll()
{
    QMutexLocker lock(&mutex);
    QList<QByteArray> out = replies;
    replies.clear();
    return out;
}

void ReplyQueue::clear()
{
    QMutexLocker lock(&mutex);
    replies.clear();
}
