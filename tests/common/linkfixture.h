#ifndef LINKFIXTURE_H
#define LINKFIXTURE_H

#include "commthread.h"
#include "boardsim.h"

#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

// Collects the transports' log lines the way the log file would.
class LogSink : public QObject
{
    Q_OBJECT
public:
    QStringList lines;
public slots:
    void addLog(const QString &line) { lines.append(line); }
};

// A simulated board on a pseudo-terminal and an engine linked to it over the
// real serial transport.
class LinkFixture
{
public:
    explicit LinkFixture(const BoardSimOptions &options = quietOptions());
    ~LinkFixture();

    // Opens the port and connects to the board; false when the link did not come up.
    bool open(const QString &baud = QStringLiteral("115200"));
    void close();

    static BoardSimOptions quietOptions();
    // Commands the board received, in order.
    QList<quint8> commands() const;
    // What went over the link, for failure messages.
    QByteArray trace() const;

    BoardSim sim;
    LogSink log;
    CommThread engine{&log};
    QSignalSpy portInfo{&engine, &CommThread::setPortInfo};
};

#endif
