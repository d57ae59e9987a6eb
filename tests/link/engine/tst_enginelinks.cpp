#include <QtTest>

#include "anylinkfixture.h"
#include "spyvalues.h"
#include "boardprotocol.h"
#include "charlist.h"

#include <ctime>

using namespace BoardProtocol;

// The engine against the simulated board on each of its three links.
class TstEngineLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void boardShownConnectedByValidRepliesOnly_data() { AnyLinkFixture::addKindColumn(); AnyLinkFixture::addKindRows(); }
    void boardShownConnectedByValidRepliesOnly();
    void writeAcknowledgedOnlyByItsReply_data() { AnyLinkFixture::addKindColumn(); AnyLinkFixture::addKindRows(); }
    void writeAcknowledgedOnlyByItsReply();
};

void TstEngineLinks::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

// Requests written, and bytes that form no valid reply, show nothing; a link
// error stays until the next valid reply, whichever it is.
void TstEngineLinks::boardShownConnectedByValidRepliesOnly()
{
    QFETCH(PortKind, kind);
    AnyLinkFixture f(kind);
    BoardSimFaults silent;
    silent.silent = true;
    f.setFaults(silent);
    QVERIFY2(f.open(), f.trace().constData());
    const auto reports = [&f] { return values<CommThread::PortInfo>(f.portInfo()); };
    QTRY_VERIFY_WITH_TIMEOUT(reports().count(CommThread::LinkError) >= 2, 10000);
    QVERIFY(f.requests().size() >= 2);

    // Replies that fail their checksum.
    BoardSimFaults spoilt;
    spoilt.corruptEvery = 1;
    f.setFaults(spoilt);
    const int asked = f.requests().size();
    QTRY_VERIFY_WITH_TIMEOUT(f.requests().size() >= asked + 6, 10000);
    QVERIFY2(!reports().contains(CommThread::BmsConnected), f.trace().constData());

    // An identification write is never given up: it is the first request the
    // board answers, and its reply turns the board connected at once.
    CommThread::PortInfo shownAtWrite = CommThread::PortOpened;
    QObject receiver; // gone before what the slot touches
    connect(&f.engine(), &CommThread::setBatteryInfoState, &receiver, [&](CommThread::BatteryInfo info) {
        if (info == CommThread::ManufacturerWritten) {
            const QList<CommThread::PortInfo> seen = reports();
            shownAtWrite = seen.contains(CommThread::BmsConnected) ? CommThread::BmsConnected : CommThread::LinkError;
        }
    });
    f.engine().setBatteryInfoManufacturer(toCharList("Kestrune"));
    QTRY_VERIFY_WITH_TIMEOUT(f.commands().mid(asked).contains(CmdManufacturer), 10000);
    f.setFaults(BoardSimFaults());
    QTRY_COMPARE_WITH_TIMEOUT(shownAtWrite, CommThread::BmsConnected, 10000);
}

// A read reply looks like a write's; a write is reported done only once the
// board answered the write itself and keeps the new text.
void TstEngineLinks::writeAcknowledgedOnlyByItsReply()
{
    QFETCH(PortKind, kind);
    AnyLinkFixture f(kind);
    QSignalSpy texts(&f.engine(), &CommThread::setBatteryManufacturer);
    QVERIFY2(f.open(), f.trace().constData());
    const QByteArray before = f.model().manufacturer;
    const QByteArray after = "Kestrune";
    QVERIFY(before != after);

    bool boardHadIt = false;
    QList<CommThread::BatteryInfo> states;
    QObject receiver; // gone before what the slot touches
    connect(&f.engine(), &CommThread::setBatteryInfoState, &receiver, [&](CommThread::BatteryInfo info) {
        states.append(info);
        if (info == CommThread::ManufacturerWritten)
            boardHadIt = f.model().manufacturer == after
                && f.requests().contains(CommonDeal::textPayload(CmdManufacturer, toCharList(after), manufacturerWidth));
    });
    // As the calibration page does it: the reads and the write together.
    f.engine().getBatteryInfo();
    f.engine().setBatteryInfoManufacturer(toCharList(after));
    QTRY_VERIFY2_WITH_TIMEOUT(states.contains(CommThread::ManufacturerWritten), f.trace().constData(), 10000);
    QVERIFY(boardHadIt);
    QCOMPARE(states.count(CommThread::ManufacturerWritten), 1);
    QTRY_VERIFY(states.contains(CommThread::BatteryInfoReadDone));
    // The read reply stayed a read: it showed the text the board had.
    QVERIFY(!texts.isEmpty());
    QCOMPARE(fromCharList(values<QList<char>>(texts).first()), before.leftJustified(manufacturerWidth, '\0'));
}

QTEST_MAIN(TstEngineLinks)
#include "tst_enginelinks.moc"
