#ifndef TERMINATIONSIGNALS_H
#define TERMINATIONSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into the signal `received` in the thread
// that made the object, so that `kill`, Ctrl+C or a closed terminal end the
// program through its event loop instead of at once. The handler only writes
// the signal's number into a socket pair; a notifier reads it here. After the
// first one the earlier dispositions are back, so a second signal ends a
// program whose shutdown hangs. A signal ignored at start (nohup) stays
// ignored. One object at a time; where there are no such signals it does
// nothing.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void readSignals();
    void restoreDispositions();

    QSocketNotifier *notifier = nullptr;
    bool installed = false;
};

#endif
