#ifndef THREADCPU_H
#define THREADCPU_H

// CPU seconds of processes and of this process's threads, read from /proc
// (Linux); 0 where they cannot be read.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <ctime>
#include <unistd.h>

namespace ThreadCpu {

// User and system CPU seconds from a /proc/.../stat file.
inline double fromStat(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds of this process, its threads together.
inline double ofThisProcess()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// CPU seconds of another process, its threads together.
inline double ofProcess(qint64 pid)
{
    return fromStat(QStringLiteral("/proc/%1/stat").arg(pid));
}

// CPU seconds of one thread of this process: the scheduler's own count in
// nanoseconds where the kernel keeps it, else the stat file's clock ticks
// (10 ms each, too coarse for a few seconds of a thread that mostly waits).
inline double ofThread(const QString &tid)
{
    QFile schedstat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (schedstat.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const double ns = schedstat.readLine().split(' ').value(0).toDouble(&ok);
        if (ok)
            return ns / 1e9;
    }
    return fromStat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
}

// Times one thread of this process went to sleep and was woken again.
inline double wakesOfThread(const QString &tid)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = "voluntary_ctxt_switches:";
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().toDouble();
    return 0;
}

// A figure of this process's threads by name (QThread names its threads
// after the class; the main thread is "GUI"). Threads of one name add up.
template <class Figure>
QMap<QString, double> byThreadName(Figure figure)
{
    QMap<QString, double> figures;
    const QString self = QString::number(getpid());
    const QStringList tids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        const QString name = tid == self ? QStringLiteral("GUI")
            : comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed())
                                             : QString();
        figures[name] += figure(tid);
    }
    return figures;
}

// CPU seconds of this process's threads by name.
inline QMap<QString, double> byThreadName()
{
    return byThreadName(ofThread);
}

// CPU seconds and wakes of this process's threads by name: taken at one
// moment, or (since()) what they added after an earlier one.
struct Threads
{
    QMap<QString, double> cpu;
    QMap<QString, double> wakes;

    static Threads now() { return {byThreadName(ofThread), byThreadName(wakesOfThread)}; }

    Threads since(const Threads &earlier) const
    {
        Threads added = *this;
        for (auto it = added.cpu.begin(); it != added.cpu.end(); ++it)
            it.value() -= earlier.cpu.value(it.key());
        for (auto it = added.wakes.begin(); it != added.wakes.end(); ++it)
            it.value() -= earlier.wakes.value(it.key());
        return added;
    }
};

} // namespace ThreadCpu

#endif
