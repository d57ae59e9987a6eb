#include "replyqueue.h"

#include "boardprotocol.h"

using namespace BoardProtocol;

namespace {

// Replies whose command differs from the request's.
constexpr struct
{
    quint8 reply;
    quint8 request;
} replyToRequest[] = {
    {CmdReadRamReply, CmdReadRam},
    {CmdWriteRamReply, CmdWriteRam}, // also an erase (0x03): matched below
    {CmdWriteFlashReply, CmdWriteFlash},
    {CmdExitBootLoaderReply, CmdExitBootLoader},
    {CmdFactoryResetAlt, CmdFactoryReset},
};

bool answers(quint8 replyCommand, const QByteArray &request)
{
    if (request.isEmpty())
        return false;
    const quint8 command = quint8(request.at(0));
    if (replyCommand == CmdClearFlashReply && command == CmdClearFlash)
        return true;
    return command == ReplyQueue::requestCommand(replyCommand);
}

} // namespace

quint8 ReplyQueue::requestCommand(quint8 replyCommand)
{
    for (const auto &row : replyToRequest)
        if (row.reply == replyCommand)
            return row.request;
    return replyCommand;
}

void ReplyQueue::requestWritten(const QByteArray &request)
{
    QMutexLocker lock(&mutex);
    unanswered.append({request, clock.elapsed()});
    while (unanswered.size() > maxRequests)
        unanswered.removeFirst();
}

void ReplyQueue::pair(Pair &p)
{
    if (p.reply.isEmpty())
        return;
    const quint8 command = quint8(p.reply.at(0));
    for (int i = 0; i < unanswered.size(); ++i) {
        if (!answers(command, unanswered.at(i).request))
            continue;
        p.request = unanswered.at(i).request;
        p.waitedMs = clock.elapsed() - unanswered.at(i).atMs;
        p.newest = i == unanswered.size() - 1;
        p.sinceLastWriteMs = clock.elapsed() - unanswered.last().atMs;
        unanswered.erase(unanswered.begin(), unanswered.begin() + i + 1);
        return;
    }
}

void ReplyQueue::push(const QByteArray &reply)
{
    QMutexLocker lock(&mutex);
    Pair p{reply, QByteArray()};
    pair(p);
    replies.enqueue(p);
    while (replies.size() > maxReplies)
        replies.dequeue();
}

QList<ReplyQueue::Pair> ReplyQueue::takeAll()
{
    QMutexLocker lock(&mutex);
    QList<Pair> out = replies;
    replies.clear();
    return out;
}

void ReplyQueue::forgetThrough(const QByteArray &request)
{
    QMutexLocker lock(&mutex);
    for (int i = unanswered.size() - 1; i >= 0; --i) {
        if (unanswered.at(i).request == request) {
            unanswered.erase(unanswered.begin(), unanswered.begin() + i + 1);
            return;
        }
    }
}

void ReplyQueue::clear()
{
    QMutexLocker lock(&mutex);
    unanswered.clear();
    replies.clear();
}
