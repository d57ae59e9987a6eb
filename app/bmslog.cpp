/*
 * Appends each message to a log file as one time-stamped line and flushes it at once. The
 * constructor opens the file; after an empty path or a failed open it warns, and addLog then drops
 * every message.
 */
#include "bmslog.h"

#include "pagedialogs.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>

BmsLog::BmsLog(const QString &path, PageDialogs &dialogs)
    : QWidget(nullptr)
{
    if (path.isEmpty()) {
        dialogs.warning(this, QStringLiteral("warning"), QStringLiteral("Log path is empty"));
        return;
    }
    file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        dialogs.warning(this, QStringLiteral("warning"), QStringLiteral("Log 'file open error"));
        return;
    }
    // Text mode would turn the CR LF line end into CR CR LF on Windows.
    file->setTextModeEnabled(false);
}

BmsLog::~BmsLog()
{
    // Null after an empty path; after a failed open the object exists and is still freed here,
    // having no parent.
    if (file) {
        file->close();
        delete file;
    }
}

void BmsLog::addLog(const QString &message)
{
    if (!file || !file->isOpen())
        return;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // The stamp starts at -1, so the first call builds the text; later calls within that second
    // reuse it.
    if (second != stampSecond) {
        stampSecond = second;
        stamp = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    }
    const QString line = stamp + QStringLiteral(" - ") + message;
    file->write(line.toUtf8());
    file->write("\r\n", 2);
    file->flush();
}
