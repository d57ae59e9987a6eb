#ifndef BMSLOG_H
#define BMSLOG_H

#include <QString>
#include <QWidget>

class PageDialogs;
class QFile;
class QTimer;

// Appends time-stamped lines to the log file. Lives in the GUI thread; the
// transports reach addLog through queued connections, so no lock is needed.
// Lines are gathered and go to the file in one write a tenth of a second
// after the first of them, at quit and on destruction: the link logs several
// lines per reply.
class BmsLog : public QWidget
{
    Q_OBJECT
public:
    // A file that cannot be opened is reported through `dialogs` at once.
    BmsLog(const QString &path, PageDialogs &dialogs);
    ~BmsLog() override;

public slots:
    void addLog(const QString &message);

private:
    void writePending();

    QFile *file = nullptr;
    QByteArray pending;
    QTimer *writeTimer = nullptr;
    // The time stamp of the current second: local time is costly to read,
    // and the link logs every frame.
    qint64 stampSecond = -1;
    QString stamp;
};

#endif
