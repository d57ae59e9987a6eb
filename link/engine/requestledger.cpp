/*
 * Matches the board's replies to the requests that went out, by reply kind and writing order
 * alone. written() files a request under the kind its reply will carry, and answer() removes the
 * first entry of that kind together with everything before it. retire() only marks entries, while
 * expire() and answerOldest() take them out. Methods that touch the list lock the non-recursive
 * mutex themselves, so none of them may call another while holding it.
 */
#include "requestledger.h"

#include "boardprotocol.h"

using namespace BoardProtocol;

namespace {

// Requests whose reply carries another command.
constexpr struct
{
    quint8 request;
    quint8 reply;
} requestToReply[] = {
    {CmdGotoBootLoader, 0}, // the board leaves for its boot loader and answers nothing
    {CmdReadRam, CmdReadRamReply},
    {CmdWriteRam, CmdWriteRamReply},
    {CmdClearFlash, CmdClearFlashReply},
    {CmdWriteFlash, CmdWriteFlashReply},
    {CmdExitBootLoader, CmdExitBootLoaderReply},
};

} // namespace

quint8 RequestLedger::replyKind(quint8 requestCommand)
{
    // A flash erase and a RAM write are both answered by 0x13, so they share one kind and only
    // their order tells them apart.
    for (const auto &row : requestToReply)
        if (row.request == requestCommand)
            return row.reply;
    return requestCommand;
}

quint8 RequestLedger::kindOfReply(quint8 replyCommand)
{
    return replyCommand == CmdFactoryResetAlt ? quint8(CmdFactoryReset) : replyCommand;
}

void RequestLedger::written(const QByteArray &request, qint64 nowMs)
{
    if (request.isEmpty())
        return;
    const quint8 kind = replyKind(quint8(request.at(0)));
    if (kind == 0)
        return;
    QMutexLocker lock(&mutex);
    entries.append({request, kind, nowMs, false});
    // The oldest entry makes room for the 65th. It leaves uncounted, so no later answer reports it
    // as lost.
    while (entries.size() > maxEntries)
        entries.removeFirst();
}

void RequestLedger::withdraw(const QByteArray &request)
{
    QMutexLocker lock(&mutex);
    // Searching from the newest end removes the latest of several identical requests, so an
    // earlier one keeps waiting for its reply.
    for (int i = entries.size() - 1; i >= 0; --i) {
        if (entries.at(i).request == request) {
            entries.removeAt(i);
            return;
        }
    }
}

RequestLedger::Answer RequestLedger::answer(quint8 replyCommand, qint64 nowMs)
{
    const quint8 kind = kindOfReply(replyCommand);
    QMutexLocker lock(&mutex);
    Answer a;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).kind != kind)
            continue;
        // The index equals the number of entries skipped. With kinds A0, A1, A2 waiting, a reply
        // A1 gives lost 1 and newest false, and leaves only A2.
        a.lost = i;
        if (!entries.at(i).retired) {
            a.request = entries.at(i).request;
            a.waitedMs = nowMs - entries.at(i).atMs;
            a.newest = i == entries.size() - 1;
        }
        entries.erase(entries.begin(), entries.begin() + i + 1);
        break;
    }
    return a;
}

RequestLedger::Answer RequestLedger::answerOldest(qint64 nowMs)
{
    QMutexLocker lock(&mutex);
    Answer a;
    if (entries.isEmpty())
        return a;
    if (!entries.first().retired) {
        a.request = entries.first().request;
        a.waitedMs = nowMs - entries.first().atMs;
        a.newest = entries.size() == 1;
    }
    // A retired entry is used up too, but the answer then keeps its empty request.
    entries.removeFirst();
    return a;
}

bool RequestLedger::isLive(quint8 kind) const
{
    QMutexLocker lock(&mutex);
    for (const Entry &e : entries)
        if (e.kind == kind && !e.retired)
            return true;
    return false;
}

qint64 RequestLedger::oldestAge(quint8 kind, qint64 nowMs) const
{
    QMutexLocker lock(&mutex);
    for (const Entry &e : entries)
        if (e.kind == kind && !e.retired)
            return nowMs - e.atMs;
    return -1;
}

int RequestLedger::expire(quint8 kind, qint64 ageMs, qint64 nowMs)
{
    QMutexLocker lock(&mutex);
    // Starting at -1 makes a search without a match erase nothing and return 0. A match at index 2
    // removes three entries, including younger kinds or retired ones before it.
    int last = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).kind == kind && nowMs - entries.at(i).atMs >= ageMs)
            last = i;
    entries.erase(entries.begin(), entries.begin() + last + 1);
    return last + 1;
}

void RequestLedger::retire(qint64 ageMs, qint64 nowMs)
{
    QMutexLocker lock(&mutex);
    for (Entry &e : entries)
        if (nowMs - e.atMs >= ageMs)
            e.retired = true;
}

int RequestLedger::size() const
{
    QMutexLocker lock(&mutex);
    return entries.size();
}

void RequestLedger::clear()
{
    QMutexLocker lock(&mutex);
    entries.clear();
}
