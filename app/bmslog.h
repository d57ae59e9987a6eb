#ifndef BMSLOG_H
#define BMSLOG_H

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
};

#endif
