/*
 * Checks a BmsLog built from a path alone: stamped lines go after the file's old content, and a
 * path that cannot be opened brings up a real QMessageBox.
 */
#include <QtTest>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include "bmslog.h"

class TstBmsLog : public QObject
{
    Q_OBJECT
private slots:
    void appendsLines();
    void unopenableFileWarnsAndDrops();
};

void TstBmsLog::appendsLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    BmsLog log(path);
    log.addLog(QStringLiteral("com write :3a03"));
    log.addLog(QString());
    // Read while the log is still alive and with no event loop run since, so both lines must be in
    // the file once addLog returns.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    QVERIFY(all.startsWith("old\r\n"));
    const QList<QByteArray> lines = all.mid(5).split('\n');
    QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last LF
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d - "));
    QVERIFY(stamp.match(QString::fromUtf8(lines[0])).hasMatch());
    QVERIFY(lines[0].endsWith(" - com write :3a03\r"));
    QVERIFY(lines[1].endsWith(" - \r"));
    QVERIFY(!all.contains("\r\r"));
}

void TstBmsLog::unopenableFileWarnsAndDrops()
{
    QString seen;
    // Queued before the constructor, because the modal box blocks there; the box's own event loop
    // fires the timer, which notes the text and accepts the box so that construction can go on.
    QTimer::singleShot(0, [&seen] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen = box->text();
            box->accept();
        }
    });
    BmsLog log(QStringLiteral("/nonexistent-dir/log.txt"));
    QCOMPARE(seen, QStringLiteral("Log 'file open error"));
    log.addLog(QStringLiteral("dropped")); // must not crash
}

QTEST_MAIN(TstBmsLog)
#include "tst_bmslog.moc"
