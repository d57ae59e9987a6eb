/*
 * Runs BmsLog on files in a temporary directory and compares what reaches the disk: old content
 * kept, a time stamp before a line's text, CR LF after it. FakeDialogs takes the message boxes and
 * keeps them as strings, so a failed open is checked by comparing its list.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "bmslog.h"
#include "fakedialogs.h"

class TstBmsLog : public QObject
{
    Q_OBJECT
private slots:
    void appendsLines();
    void unopenableFileWarnsAndDrops_data();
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
    // Reopens the file at each call, so it returns what the log has already written out; a file
    // that cannot be opened reads as empty.
    const auto contents = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    FakeDialogs dialogs;
    const QString burst(1000, QLatin1Char('x'));
    {
        BmsLog log(path, dialogs);
        QCOMPARE(dialogs.boxes, QStringList());
        log.addLog(QStringLiteral("com write :3a03"));
        log.addLog(QString());
        QTRY_VERIFY(contents().contains(" - \r\n"));
        // A burst is written once it passes 64 KiB, without the event loop.
        for (int i = 0; i < 70; ++i)
            log.addLog(burst);
        // A line takes 23 characters of stamp and separator, 1000 of text and 2 of line end, so
        // the 64th passes 65536 bytes (64 * 1025 = 65600).
        QVERIFY(contents().count(burst.toLatin1()) >= 60);
        // A line logged just before the log goes is not lost.
        log.addLog(QStringLiteral("last"));
    }
    const QByteArray all = contents();
    QVERIFY(all.startsWith("old\r\n"));
    const QList<QByteArray> lines = all.mid(5).split('\n');
    QCOMPARE(lines.size(), 74); // 73 lines and the empty rest after the last LF
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d - "));
    QVERIFY(stamp.match(QString::fromUtf8(lines[0])).hasMatch());
    QVERIFY(lines[0].endsWith(" - com write :3a03\r"));
    QVERIFY(lines[1].endsWith(" - \r"));
    // The 70 bursts follow the first two lines and fill indexes 2 to 71.
    QVERIFY(lines[71].endsWith(" - " + burst.toLatin1() + "\r"));
    QVERIFY(lines[72].endsWith(" - last\r"));
    QVERIFY(!all.contains("\r\r"));
}

void TstBmsLog::unopenableFileWarnsAndDrops_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("box");
    QTest::newRow("empty path") << QString() << "warning|Log path is empty";
    QTest::newRow("missing folder") << "/nonexistent-dir/log.txt" << "warning|Log 'file open error";
}

void TstBmsLog::unopenableFileWarnsAndDrops()
{
    QFETCH(QString, path);
    QFETCH(QString, box);
    FakeDialogs dialogs;
    BmsLog log(path, dialogs);
    QCOMPARE(dialogs.boxes, QStringList{box});
    log.addLog(QStringLiteral("dropped")); // must not crash
}

QTEST_MAIN(TstBmsLog)
#include "tst_bmslog.moc"
