#ifndef EVENTCOUNTER_H
#define EVENTCOUNTER_H

#include <QEvent>
#include <QObject>

// Counts the events of one type an object receives, as its event filter:
// with QEvent::MetaCall, the queued calls, so how often the engine's report
// batches woke the GUI thread.
class EventCounter : public QObject
{
public:
    explicit EventCounter(QEvent::Type type = QEvent::MetaCall) : counted(type) {}

    int count = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == counted)
            ++count;
        return false;
    }

private:
    QEvent::Type counted;
};

#endif
