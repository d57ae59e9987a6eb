#ifndef BOARDPROCESS_H
#define BOARDPROCESS_H

#include "boardsimoptions.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

// The simulated board program (voltaro-boardsim) as a child process, so that
// a benchmark's process CPU is the tool's alone, as with a real board. The
// board is driven through the program's commands on its standard input. All
// calls block and are made from one thread; none needs an event loop.
class BoardProcess
{
public:
    // The program takes the options it has a command-line option for (cells,
    // sensors, memory-map version, event-log length, configuration size,
    // pacing, fixed values, a valid configuration); the rest stay at their
    // defaults.
    explicit BoardProcess(const BoardSimOptions &options = BoardSimOptions());
    ~BoardProcess();
    BoardProcess(const BoardProcess &) = delete;
    BoardProcess &operator=(const BoardProcess &) = delete;

    // Starts the program and waits until it names its port.
    bool start(int timeoutMs = 10000);
    // Ends the program with SIGTERM (killed when it does not leave).
    void stop();
    // The path the tool opens; empty until started.
    QString portName() const { return portName_; }

    bool setSilent(bool silent);
    // The request payloads the board got since the start or the last
    // clearRequests(); empty when the program did not answer.
    QList<QByteArray> requests();
    bool clearRequests();

    // User and system CPU seconds the program has used, all its threads.
    double cpuSeconds() const;

    // Adds the port to ports/extra in an INI settings file, where the window
    // looks for ports the system does not list.
    void addToSettings(const QString &settingsFile) const;

private:
    QStringList arguments() const;
    // Writes one command line and returns the first line of the answer.
    QByteArray command(const QByteArray &line);
    // The next line the program prints, without its end; empty on timeout.
    QByteArray readLine(int timeoutMs);

    const BoardSimOptions options_;
    QProcess process_;
    QString portName_;
};

#endif
