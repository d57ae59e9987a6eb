#ifndef REQUESTLEDGER_H
#define REQUESTLEDGER_H

#include <QByteArray>
#include <QList>
#include <QMutex>

// The requests written to the board and neither answered nor known lost, in
// the order they went out. The board answers in the order it reads, so a
// reply answers the oldest entry whose command it answers, and the entries
// before that one that it does not answer went unanswered: they are lost.
// Most replies carry nothing that tells two requests of one command apart,
// so the engine never lets two live requests of one kind overlap. A request
// unanswered for long is retired: it no longer holds its kind back, but a
// late answer to it still answers it, and so answers nothing now.
//
// Times are milliseconds on the caller's clock.
// Threads: any thread; `mutex` guards `entries`.
class RequestLedger
{
public:
    // The answer a reply gives.
    struct Answer
    {
        QByteArray request;   // empty: the reply answers no live request
        qint64 waitedMs = -1; // from the request's write to the reply
        bool newest = false;  // nothing was written after the request answered
        int lost = 0;         // earlier entries this reply shows unanswered
    };

    // The reply command that answers a request with this command; 0 for a
    // request that is never answered.
    static quint8 replyKind(quint8 requestCommand);
    // A reply command in the same terms (replies that answer one request
    // command under two codes are folded).
    static quint8 kindOfReply(quint8 replyCommand);

    // Notes a request handed to the transport. A request with no reply is not kept.
    void written(const QByteArray &request, qint64 nowMs);
    // The transport could not write the request noted last: it is taken out.
    void withdraw(const QByteArray &request);
    Answer answer(quint8 replyCommand, qint64 nowMs);
    // A reply that failed its checksum answers the oldest live request, whatever its kind.
    Answer answerOldest(qint64 nowMs);

    // True while a live request could receive a reply of `kind`.
    bool isLive(quint8 kind) const;
    // Retires every live request written at least `ageMs` ago.
    void retire(qint64 ageMs, qint64 nowMs);
    // Age of the oldest live request of `kind`; -1 when there is none.
    qint64 oldestAge(quint8 kind, qint64 nowMs) const;
    // Takes every entry of `kind` written at least `ageMs` ago, and every
    // entry before it, as lost; how many that was.
    int expire(quint8 kind, qint64 ageMs, qint64 nowMs);
    int size() const;
    void clear();

    // A board that never answers would grow the ledger without end.
    static constexpr int maxEntries = 64;

private:
    struct Entry
    {
        QByteArray request;
        quint8 kind;
        qint64 atMs;
        bool retired;
    };
    mutable QMutex mutex;
    QList<Entry> entries;
};

#endif
