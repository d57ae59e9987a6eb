#ifndef BMSLOG_H
#define BMSLOG_H

#include <QString>
#include <QWidget>

class QFile;

// Appends time-stamped lines to the log file. Lives in the GUI thread; the
// transports reach addLog through queued connections, so no lock is needed.
class BmsLog : public QWidget
{
    Q_OBJECT
public:
    explicit BmsLog(const QString &path);
    ~BmsLog() override;

public slots:
    void addLog(const QString &message);

private:
    QFile *file = nullptr;
    // The time stamp of the current second: local time is costly to read,
    // and the link logs every frame.
    qint64 stampSecond = -1;
    QString stamp;
};

#endif
