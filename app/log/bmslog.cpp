#include "bmslog.h"

#include "pagedialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>

namespace {
// The link logs several lines per reply; each write costs a system call and
// a file-time update. Lines reach the file within this time, at once past
// the size below, and at quit.
constexpr int writeIntervalMs = 100;
constexpr int pendingLimit = 64 * 1024;
}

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
    writeTimer = new QTimer(this);
    writeTimer->setSingleShot(true);
    writeTimer->setInterval(writeIntervalMs);
    connect(writeTimer, &QTimer::timeout, this, &BmsLog::writePending);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &BmsLog::writePending);
}

BmsLog::~BmsLog()
{
    if (file) {
        writePending();
        file->close();
        delete file;
    }
}

void BmsLog::addLog(const QString &message)
{
    if (!file || !file->isOpen())
        return;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != stampSecond) {
        stampSecond = second;
        stamp = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    }
    pending += (stamp + QStringLiteral(" - ") + message).toUtf8();
    pending += "\r\n";
    if (pending.size() >= pendingLimit)
        writePending();
    else if (!writeTimer->isActive())
        writeTimer->start();
}

void BmsLog::writePending()
{
    if (pending.isEmpty() || !file->isOpen())
        return;
    file->write(pending);
    file->flush();
    pending.clear();
}
