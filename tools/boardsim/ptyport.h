#ifndef PTYPORT_H
#define PTYPORT_H

#include <QByteArray>
#include <QString>

// A pseudo-terminal pair; the board side holds the master and the tool opens
// the slave by its name. All POSIX terminal calls of the simulator live here.
// One thread reads and writes; open and close happen while no other thread
// uses the object.
class PtyPort
{
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort &) = delete;
    PtyPort &operator=(const PtyPort &) = delete;

    bool open();
    void close();
    // The slave's path, e.g. /dev/pts/4.
    QString slaveName() const { return slaveName_; }

    // Whatever arrives within `timeoutMs`; empty on time-out or error.
    QByteArray read(int timeoutMs);
    // Writes all bytes, waiting at most `timeoutMs` whenever the line is full.
    bool write(const QByteArray &bytes, int timeoutMs);
    // The speed the tool set on its side of the line, 0 when unknown.
    int lineSpeed() const;

private:
    int master_ = -1;
    // Kept open so that the line survives the tool closing and reopening it.
    int slave_ = -1;
    QString slaveName_;
};

#endif
