#include "bmslog.h"

#include <QDateTime>
#include <QFile>
#include <QMessageBox>
#include <QTextStream>

BmsLog::BmsLog(const QString &path)
    : QWidget(nullptr)
{
    if (path.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("warning"), QStringLiteral("Log path is empty"), QMessageBox::Ok);
        return;
    }
    file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        QMessageBox::warning(this, QStringLiteral("warning"), QStringLiteral("Log 'file open error"), QMessageBox::Ok);
        return;
    }
    // Text mode would turn the CR LF line end into CR CR LF on Windows.
    file->setTextModeEnabled(false);
}

BmsLog::~BmsLog()
{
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
    if (second != stampSecond) {
        stampSecond = second;
        stamp = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    }
    const QString line = stamp + QStringLiteral(" - ") + message;
    file->write(line.toUtf8());
    file->write("\r\n", 2);
    file->flush();
}
