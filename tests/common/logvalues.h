#ifndef LOGVALUES_H
#define LOGVALUES_H

#include "logrowdata.h"
#include "spyvalues.h"

// The values of the log rows a spy on CommThread::setLog recorded, in order.
// Record i of the simulated log carries the value 3000 + 10 i.
inline QList<quint64> logValues(const QSignalSpy &rows)
{
    QList<quint64> out;
    for (const LogRowData &row : values<LogRowData>(rows))
        out.append(row.value);
    return out;
}

#endif
