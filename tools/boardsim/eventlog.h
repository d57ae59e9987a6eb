#ifndef EVENTLOG_H
#define EVENTLOG_H

#include <QByteArray>
#include <QDateTime>
#include <QVector>

#include <optional>

// The board's event log: records numbered from 1, each the 8 bytes the board
// sends: year - 2000, month, day, hour (local time), event code, location,
// value (16-bit big-endian).
class EventLog
{
public:
    struct Record
    {
        QDateTime time; // its local date and hour go on the wire
        quint8 code = 0;
        quint8 location = 0;
        quint16 value = 0;
    };

    // `length` records, one per hour, the last one the hour before `endSeconds`.
    EventLog(int length, qint64 endSeconds);
    // Exactly these records, numbered from 1.
    explicit EventLog(const QVector<Record> &records);

    // Nothing for 0 or an index past the last record.
    std::optional<QByteArray> record(int index) const;
    void clear() { records_.clear(); }

private:
    static QByteArray encode(const Record &record);

    QVector<QByteArray> records_;
};

#endif
