#include <QtTest>

#include "anylinkfixture.h"
#include "logvalues.h"
#include "spyvalues.h"
#include "boardprotocol.h"
#include "replyqueue.h"

#include <ctime>
#include <memory>

using namespace BoardProtocol;

using AnyLink = AnyLinkFixture;

// How replies travel from the transports to the codec: each once, in order.
class TstReplyQueue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void twoRepliesBeforeTheCodecRuns_data() { kinds(); }
    void twoRepliesBeforeTheCodecRuns();
    void stoppedReadLeavesNoRows_data();
    void stoppedReadLeavesNoRows();
    void spoiledReplyEndsTheRead_data() { kinds(); }
    void spoiledReplyEndsTheRead();
    void readAgainWhileFrozen_data() { kinds(); }
    void readAgainWhileFrozen();
    void replyInTwoParts_data();
    void replyInTwoParts();

private:
    static void kinds();
};

void TstReplyQueue::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

void TstReplyQueue::kinds()
{
    QTest::addColumn<PortKind>("kind");
    QTest::newRow("serial") << SerialPortKind;
    QTest::newRow("ECanVci on virtual bus") << ECanPortKind;
    QTest::newRow("own adapter") << AdapterPortKind;
}

// Two requests back to back while the window's thread stalls for a second
// (every request handed to the serial link is written, in order): on the own adapter both replies come in one USB packet. Each reply is
// decoded once; none overwrites the other.
void TstReplyQueue::twoRepliesBeforeTheCodecRuns()
{
    QFETCH(PortKind, kind);
    AnyLink link(kind);
    QVERIFY2(link.open(), link.trace().constData());
    QSignalSpy codes(link.engine().codec(), &CommonDeal::readyRead);
    if (kind == AdapterPortKind) {
        BoardSimFaults paired;
        paired.pairReplies = true;
        link.setFaults(paired);
    }
    QByteArray clearLog;
    appendBe16(clearLog, logClearGuard);
    QVERIFY(link.engine().codec()->calibrateCurrent(-2500) > 0);
    QVERIFY(link.engine().codec()->sendPayload(makePayload(CmdClearLog, clearLog)) > 0);
    QThread::msleep(1000);
    const auto count = [&codes](quint8 code) { return values<char>(codes).count(char(code)); };
    QTRY_VERIFY2_WITH_TIMEOUT(count(CmdClearLog) == 1, link.trace().constData(), 30000);
    // Replies come in order: once a later reply is decoded, no second
    // decoding of the two can follow.
    const int versions = count(CmdVersion);
    QVERIFY(link.engine().codec()->sendPayload(makePayload(CmdVersion)) > 0);
    QTRY_VERIFY2_WITH_TIMEOUT(count(CmdVersion) > versions, link.trace().constData(), 30000);
    QCOMPARE(count(CmdCurrent), 1);
    QCOMPARE(count(CmdClearLog), 1);
    const QList<char> all = values<char>(codes);
    QVERIFY(all.indexOf(char(CmdCurrent)) < all.indexOf(char(CmdClearLog)));
}

// A board that freezes while a read runs: the read is stopped (before or
// after it was given up), then the board takes the requests that waited and
// answers them. None of those answers becomes a row; the next read shows the
// board's records, each once, in order.
void TstReplyQueue::stoppedReadLeavesNoRows_data()
{
    QTest::addColumn<PortKind>("kind");
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("serial, stopped after giving up") << SerialPortKind << true;
    QTest::newRow("serial, stopped while reading") << SerialPortKind << false;
    QTest::newRow("ECanVci, stopped while reading") << ECanPortKind << false;
    QTest::newRow("own adapter, stopped while reading") << AdapterPortKind << false;
}

void TstReplyQueue::stoppedReadLeavesNoRows()
{
    QFETCH(PortKind, kind);
    QFETCH(bool, givenUp);
    BoardSimOptions options = LinkFixture::quietOptions();
    options.eventLogLength = 5;
    AnyLink link(kind, options);
    QSignalSpy rows(&link.engine(), &CommThread::setLog);
    QSignalSpy info(&link.engine(), &CommThread::setLogInfo);
    QSignalSpy voltage(&link.engine(), &CommThread::setTotalVoltage);
    QSignalSpy codes(link.engine().codec(), &CommonDeal::readyRead);
    const auto seen = [&info](CommThread::LogStateInfo code) { return values<CommThread::LogStateInfo>(info).count(code); };
    QVERIFY2(link.open(), link.trace().constData());
    link.engine().getReadLog(1, 65535);
    QTRY_VERIFY2_WITH_TIMEOUT(seen(CommThread::ReadLogDone) == 1, link.trace().constData(), 10000);
    QCOMPARE(logValues(rows), (QList<quint64>{3010, 3020, 3030, 3040, 3050}));

    BoardSimFaults frozen;
    frozen.frozen = true;
    link.setFaults(frozen);
    rows.clear();
    info.clear();
    link.engine().getReadLog(1, 65535);
    if (givenUp)
        QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::ReadLogFailed) == 1, 20000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::ReadLogBusy) >= 1, 10000);
    QTest::qWait(1500); // polls pile up behind the read at the frozen board
    link.engine().getReadLogStop();
    const int readsBefore = link.commands().count(CmdReadLog);
    link.setFaults(BoardSimFaults());

    // The board answers what waited, in order, then the polls that follow.
    QTRY_VERIFY2_WITH_TIMEOUT(link.commands().count(CmdReadLog) > readsBefore, link.trace().constData(), 10000);
    const int voltageBefore = voltage.size();
    QTRY_VERIFY2_WITH_TIMEOUT(voltage.size() >= voltageBefore + 3, link.trace().constData(), 20000);
    QVERIFY2(values<char>(codes).count(char(CmdReadLog)) > 5, link.trace().constData()); // the late answers arrived ...
    QVERIFY2(rows.isEmpty(), link.trace().constData());      // ... and were dropped

    link.engine().getReadLog(1, 65535);
    QTRY_VERIFY2_WITH_TIMEOUT(seen(CommThread::ReadLogDone) >= 2, link.trace().constData(), 10000);
    QCOMPARE(logValues(rows), (QList<quint64>{3010, 3020, 3030, 3040, 3050}));
}

// The board freezes while a read asks for record 3; the read is stopped and a
// new one from record 1 started before the board moves again. The answers
// to the stopped read's requests come first and do not pass for the new
// read's records.
void TstReplyQueue::readAgainWhileFrozen()
{
    QFETCH(PortKind, kind);
    BoardSimOptions options = LinkFixture::quietOptions();
    options.eventLogLength = 5;
    AnyLink link(kind, options);
    QSignalSpy rows(&link.engine(), &CommThread::setLog);
    QSignalSpy info(&link.engine(), &CommThread::setLogInfo);
    QVERIFY2(link.open(), link.trace().constData());
    BoardSimFaults slow;
    slow.oneAtATime = true;
    slow.replyDelayMs = 300;
    link.setFaults(slow);
    link.engine().getReadLog(1, 65535);
    QTRY_VERIFY2_WITH_TIMEOUT(rows.size() == 2, link.trace().constData(), 20000);
    BoardSimFaults frozen = slow;
    frozen.frozen = true;
    link.setFaults(frozen);
    QTest::qWait(1500); // the request for record 3 goes out again meanwhile
    link.engine().getReadLogStop();
    rows.clear();
    info.clear();
    link.engine().getReadLog(1, 65535);
    QTest::qWait(1000);
    link.setFaults(BoardSimFaults());
    QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogDone),
                              link.trace().constData(), 30000);
    QCOMPARE(logValues(rows), (QList<quint64>{3010, 3020, 3030, 3040, 3050}));
}

// A whole reply that fails its checksum ends that read at once: the next
// request follows it, not the next poll tick (two a second).
void TstReplyQueue::spoiledReplyEndsTheRead()
{
    QFETCH(PortKind, kind);
    AnyLink link(kind);
    QSignalSpy codes(link.engine().codec(), &CommonDeal::readyRead);
    QVERIFY2(link.open(), link.trace().constData());
    BoardSimFaults spoiled;
    spoiled.corruptEvery = 1;
    link.setFaults(spoiled);
    const int before = link.commands().size();
    const int decoded = codes.size();
    QTRY_VERIFY2_WITH_TIMEOUT(link.commands().size() >= before + 40, link.trace().constData(), 8000);
    QVERIFY(codes.size() <= decoded + 1); // one reply may have been on its way
}

// A serial reply that comes in two parts, the second after a pause shorter
// than the quiet gap, is one reply (the board paced at the given speed): the
// read takes it whole, so no record is asked for twice, and each becomes a
// row once, in order.
void TstReplyQueue::replyInTwoParts_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("baud");
    QTest::newRow("no pause, 115200 baud") << 0 << 115200;
    QTest::newRow("20 ms, 115200 baud") << 20 << 115200;
    QTest::newRow("20 ms, 9600 baud") << 20 << 9600;
}

void TstReplyQueue::replyInTwoParts()
{
    QFETCH(int, pauseMs);
    QFETCH(int, baud);
    BoardSimOptions options = LinkFixture::quietOptions();
    options.eventLogLength = 5;
    options.paceSpeed = baud;
    AnyLink link(SerialPortKind, options);
    QSignalSpy rows(&link.engine(), &CommThread::setLog);
    QSignalSpy info(&link.engine(), &CommThread::setLogInfo);
    QVERIFY2(link.open(), link.trace().constData());
    BoardSimFaults split;
    split.split = true;
    split.splitGapMs = pauseMs;
    link.setFaults(split);
    link.engine().getReadLog(1, 65535);
    QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogDone),
                              link.trace().constData(), 30000);
    QCOMPARE(logValues(rows), (QList<quint64>{3010, 3020, 3030, 3040, 3050}));
    QList<QByteArray> logRequests;
    for (const QByteArray &r : link.requests())
        if (!r.isEmpty() && quint8(r.at(0)) == CmdReadLog)
            logRequests.append(r);
    QList<QByteArray> once;
    for (quint32 i = 1; i <= 6; ++i)
        once.append(CommonDeal::logRecordPayload(i));
    QCOMPARE(logRequests, once.mid(0, logRequests.size()));
    QVERIFY(logRequests.size() >= 5);
}

QTEST_MAIN(TstReplyQueue)
#include "tst_replyqueue.moc"
