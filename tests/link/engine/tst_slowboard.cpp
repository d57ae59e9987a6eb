/*
 * Drives the communication engine against a simulated board that answers late, and checks both
 * what the engine reports and what the board's memory holds. Each data row picks a link, a delay
 * and whether the board handles one request at a time; slowBoard then reads the log, puts an image
 * into the configuration memory and reads it back, in that order over one open link. Results
 * arrive as signals caught by spies. The spies keep their entries between steps, so each step
 * waits for codes of its own.
 */
#include <QtTest>

#include "anylinkfixture.h"
#include "logvalues.h"
#include "spyvalues.h"

#include <ctime>

// The engine against a board slower than its poll tick, on each link.
class TstSlowBoard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void slowBoard_data();
    void slowBoard();
};

void TstSlowBoard::initTestCase()
{
    // tzset makes the C library take up the TZ value just set, so local time conversions here do
    // not depend on the machine's own zone.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

// A slow board, later than the poll tick (serial: later than the read
// wait), that answers while it reads on, or takes the next request only
// after answering the last: the log read and a configuration transfer
// complete, each record once, in order, and no answer is taken for another
// request's.
void TstSlowBoard::slowBoard_data()
{
    QTest::addColumn<PortKind>("kind");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("oneAtATime");
    QTest::newRow("serial, 1100 ms, overlapping") << SerialPortKind << 1100 << false;
    QTest::newRow("serial, 1100 ms, one at a time") << SerialPortKind << 1100 << true;
    QTest::newRow("serial, 2500 ms, one at a time") << SerialPortKind << 2500 << true;
    QTest::newRow("ECanVci, 700 ms, overlapping") << ECanPortKind << 700 << false;
    QTest::newRow("ECanVci, 700 ms, one at a time") << ECanPortKind << 700 << true;
    QTest::newRow("ECanVci, 1100 ms, one at a time") << ECanPortKind << 1100 << true;
    QTest::newRow("own adapter, 700 ms, overlapping") << AdapterPortKind << 700 << false;
    QTest::newRow("own adapter, 700 ms, one at a time") << AdapterPortKind << 700 << true;
    QTest::newRow("own adapter, 1100 ms, one at a time") << AdapterPortKind << 1100 << true;
}

void TstSlowBoard::slowBoard()
{
    QFETCH(PortKind, kind);
    QFETCH(int, delayMs);
    QFETCH(bool, oneAtATime);
    BoardSimOptions options = LinkFixture::quietOptions();
    // The log holds three records while the read below asks for 1 to 65535, so the read has to end
    // where the log ends.
    options.eventLogLength = 3;
    AnyLinkFixture link(kind, options);
    QSignalSpy rows(&link.engine(), &CommThread::setLog);
    QSignalSpy info(&link.engine(), &CommThread::setLogInfo);
    QSignalSpy reset(&link.engine(), &CommThread::setConfigResetInfo);
    QSignalSpy uploaded(&link.engine(), &CommThread::setUploadConfigData);
    QVERIFY2(link.open(), link.trace().constData());
    BoardSimFaults slow;
    slow.oneAtATime = oneAtATime;
    slow.replyDelayMs = delayMs;
    // Set after open, so the delay does not apply to connecting.
    link.setFaults(slow);

    link.engine().getReadLog(1, 65535);
    // Waiting for failure as well as success ends the wait at once when the read fails; the next
    // check tells the two apart.
    QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogDone)
                                  || values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogFailed),
                              link.trace().constData(), 60000);
    QVERIFY(!values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogFailed));
    QCOMPARE(logValues(rows), (QList<quint64>{3010, 3020, 3030}));

    const QByteArray image = QByteArray::fromHex("00112233445566778899aabbccddeeff").repeated(4);
    const auto outcome = [&reset](CommThread::ConfigResetInfo done, CommThread::ConfigResetInfo failed) {
        const QList<CommThread::ConfigResetInfo> seen = values<CommThread::ConfigResetInfo>(reset);
        return seen.contains(done) || seen.contains(failed);
    };
    // At 2500 ms the image is put straight into the simulated memory, so that row has known bytes
    // to upload without a download first.
    if (delayMs < 2500) {
        link.engine().getConfigDownload(0x40, image);
        QTRY_VERIFY2_WITH_TIMEOUT(outcome(CommThread::ConfigDownloadDone, CommThread::ConfigDownloadFailed),
                                  link.trace().constData(), 60000);
        QVERIFY(!values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigDownloadFailed));
        QCOMPARE(link.configMemory().mid(0x40, image.size()), image);
    } else {
        QByteArray memory = link.configMemory();
        memory.replace(0x40, image.size(), image);
        link.setConfigMemory(memory);
    }
    link.engine().getConfigUpload(0x40, quint16(image.size()));
    QTRY_VERIFY2_WITH_TIMEOUT(!uploaded.isEmpty() || outcome(CommThread::ConfigUploadDone, CommThread::ConfigUploadFailed),
                              link.trace().constData(), 60000);
    QVERIFY(!values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigUploadFailed));
    // A repeated upload would show as a second signal, an answer taken for the wrong request as
    // wrong bytes.
    QCOMPARE(uploaded.size(), 1);
    QCOMPARE(uploaded.at(0).at(0).toByteArray(), image);
}

QTEST_MAIN(TstSlowBoard)
#include "tst_slowboard.moc"
