/*
 * Builds a list of event records already encoded for sending, either generated from a length and
 * an end time or converted from given ones. Both constructors cut the list to what a 16-bit index
 * can reach, and record() then only looks up finished bytes by number.
 */
#include "eventlog.h"

#include "boardprotocol.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr int maxRecords = 0xFFFF; // indices travel as 16 bits
constexpr int eventCodes = 40;
constexpr int locations = 16;

} // namespace

EventLog::EventLog(int length, qint64 endSeconds)
{
    const int n = std::clamp(length, 0, maxRecords);
    records_.reserve(n);
    for (int i = 1; i <= n; ++i) {
        // With n = 3 the records lie 3, 2 and 1 hours before endSeconds, so the highest number is
        // the newest.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(endSeconds - qint64(n - i + 1) * 3600).toLocalTime();
        QByteArray record;
        record.append(char(when.date().year() - 2000));
        record.append(char(when.date().month()));
        record.append(char(when.date().day()));
        record.append(char(when.time().hour()));
        // Codes run from 1 to 40: record 1 gets 8 and record 40 gets 1. As 7 and 40 share no
        // factor, 40 records in a row use each code once.
        record.append(char(1 + (i * 7) % eventCodes));
        record.append(char(i % locations));
        BoardProtocol::appendBe16(record, quint16(3000 + i * 10));
        records_.append(record);
    }
}

EventLog::EventLog(const QVector<Record> &records)
{
    // Surplus records are left out from the end of the list.
    const int n = std::min(records.size(), maxRecords);
    records_.reserve(n);
    for (int i = 0; i < n; ++i)
        records_.append(encode(records.at(i)));
}

QByteArray EventLog::encode(const Record &record)
{
    const QDateTime when = record.time.toLocalTime();
    QByteArray bytes;
    bytes.append(char(when.date().year() - 2000));
    bytes.append(char(when.date().month()));
    bytes.append(char(when.date().day()));
    bytes.append(char(when.time().hour()));
    bytes.append(char(record.code));
    bytes.append(char(record.location));
    BoardProtocol::appendBe16(bytes, record.value);
    return bytes;
}

std::optional<QByteArray> EventLog::record(int index) const
{
    if (index < 1 || index > records_.size())
        return std::nullopt;
    return records_.at(index - 1);
}
