#ifndef LINKTRANSPORT_H
#define LINKTRANSPORT_H

#include "replyqueue.h"

#include <QByteArray>
#include <QList>
#include <QThread>

// What the three transports share: a worker thread that hands the replies it
// accepts to the codec through `replies`, and the reports every transport
// makes (its log lines and frame counts). Each transport keeps its own
// reply-ready signal.
//
// Threads: `replies` has a lock of its own; the signals are emitted from the
// transport's threads.
class LinkTransport : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;

    // Replies accepted since the last call, in order.
    QList<QByteArray> takeReplies() { return replies.takeAll(); }

signals:
    void addLog(const QString &text);
    void writePackageCount(quint64 count);
    void readPackageCount(quint64 count);

protected:
    ReplyQueue replies;
};

#endif
