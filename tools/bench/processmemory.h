#ifndef PROCESSMEMORY_H
#define PROCESSMEMORY_H

// This process's resident memory, read from /proc (Linux); 0 where it cannot
// be read.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace ProcessMemory {

// Resident memory now, in MB.
inline double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The peak resident memory since the start or the last resetPeak, in MB.
inline double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Brings the peak down to the resident memory now; false when the kernel
// refused, and the peak then still counts from the start.
inline bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace ProcessMemory

#endif
