#include <QtTest>

#include "requestledger.h"

// Which request each reply answers.
class TstRequestLedger : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void liveKinds();
    void expiry();
};

// Events, one a step 10 ms apart: "w<hex>" a request written, "x<hex>" the
// transport could not write it, "r<hex>" a reply's command. Expected: per
// reply, the request it answers and how many earlier entries it shows lost;
// then how many entries are left live.
void TstRequestLedger::answers_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("answered");
    QTest::addColumn<int>("left");
    const QString log1 = QStringLiteral("6500020001");
    const QString log2 = QStringLiteral("6500020002");
    QTest::newRow("in order") << QStringList{"wa00000", "ra0", "wa10000", "ra1"}
                              << QStringList{"a00000/0", "a10000/0"} << 0;
    QTest::newRow("reply command differs")
        << QStringList{"w10000400100010", "r11", "w030004", "r13", "w12", "r13", "w04", "r14", "w06", "r16", "w3e0000", "r2e"}
        << QStringList{"10000400100010/0", "030004/0", "12/0", "04/0", "06/0", "3e0000/0"} << 0;
    QTest::newRow("a reply shows earlier entries of other commands lost")
        << QStringList{"w" + log1, "wa00000", "ra0"} << QStringList{"a00000/1"} << 0;
    QTest::newRow("a late answer goes to the oldest request of its kind")
        << QStringList{"w" + log1, "wa00000", "w" + log2, "r65", "r65"}
        << QStringList{log1 + "/0", log2 + "/1"} << 0;
    QTest::newRow("an answer to nothing live answers nothing")
        << QStringList{"r6a", "wa00000", "ra1"} << QStringList{"/0", "/0"} << 1;
    QTest::newRow("the boot-loader request awaits no answer")
        << QStringList{"w0100040000000", "w030004", "r13"} << QStringList{"030004/0"} << 0;
    QTest::newRow("a request not written is taken out")
        << QStringList{"wa00000", "xa00000", "wa10000", "ra0", "ra1"} << QStringList{"/0", "a10000/0"} << 0;
}

void TstRequestLedger::answers()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, answered);
    QFETCH(int, left);
    RequestLedger ledger;
    QStringList got;
    qint64 now = 0;
    for (const QString &e : events) {
        now += 10;
        const QByteArray bytes = QByteArray::fromHex(e.mid(1).toLatin1());
        if (e.startsWith(QLatin1Char('w'))) {
            ledger.written(bytes, now);
        } else if (e.startsWith(QLatin1Char('x'))) {
            ledger.withdraw(bytes);
        } else {
            const RequestLedger::Answer a = ledger.answer(quint8(bytes.at(0)), now);
            got.append(QString::fromLatin1(a.request.toHex()) + QLatin1Char('/') + QString::number(a.lost));
            if (!a.request.isEmpty())
                QVERIFY(a.waitedMs > 0);
        }
    }
    QCOMPARE(got, answered);
    QCOMPARE(ledger.size(), left);
}

void TstRequestLedger::liveKinds()
{
    RequestLedger ledger;
    ledger.written(QByteArray::fromHex("a3000400000457"), 0); // current calibration
    ledger.written(QByteArray::fromHex("120006000000"), 5);   // RAM write
    QVERIFY(ledger.isLive(0xA3));
    QVERIFY(!ledger.isLive(0xA0));
    // An erase is answered like a RAM write: the two never overlap.
    QVERIFY(ledger.isLive(RequestLedger::replyKind(0x03)));
    QCOMPARE(ledger.oldestAge(0xA3, 100), qint64(100));
    QCOMPARE(ledger.oldestAge(0xA0, 100), qint64(-1));
    const RequestLedger::Answer a = ledger.answer(0xA3, 120);
    QVERIFY(!a.newest);
    QCOMPARE(a.waitedMs, qint64(120));
    QVERIFY(ledger.answer(0x13, 130).newest);
    QCOMPARE(ledger.size(), 0);
    // The factory reset is answered under either of two codes.
    ledger.written(QByteArray::fromHex("3e0000"), 150);
    QVERIFY(ledger.isLive(RequestLedger::kindOfReply(0x2E)));
}

void TstRequestLedger::expiry()
{
    RequestLedger ledger;
    ledger.written(QByteArray::fromHex("040008080040000102"), 0);
    ledger.written(QByteArray::fromHex("a00000"), 100);
    ledger.written(QByteArray::fromHex("040008080040800304"), 200);
    // Only entries of the kind that are old enough, and what came before them.
    QCOMPARE(ledger.expire(0x14, 500, 400), 0);
    QCOMPARE(ledger.expire(0x14, 500, 600), 1);
    QCOMPARE(ledger.size(), 2);
    QCOMPARE(ledger.expire(0x14, 500, 700), 2);
    QCOMPARE(ledger.size(), 0);
    // A board that never answers does not grow the ledger without end.
    for (int i = 0; i < 2 * RequestLedger::maxEntries; ++i)
        ledger.written(QByteArray::fromHex("a20000"), 3000 + i);
    QCOMPARE(ledger.size(), RequestLedger::maxEntries);
}

QTEST_GUILESS_MAIN(TstRequestLedger)
#include "tst_requestledger.moc"
