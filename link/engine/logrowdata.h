#ifndef LOGROWDATA_H
#define LOGROWDATA_H

#include <QMetaType>
#include <QtGlobal>

// One decoded event-log record.
struct LogRowData
{
    qint64 time = 0;      // seconds since 1970 UTC of the record's local date and hour
    qint32 eventCode = 0; // 0..255
    quint64 value = 0;    // 16-bit on the wire
    quint64 location = 0; // 0..255

    bool operator==(const LogRowData &o) const
    {
        return time == o.time && eventCode == o.eventCode && value == o.value && location == o.location;
    }
    bool operator!=(const LogRowData &o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(LogRowData)

#endif
