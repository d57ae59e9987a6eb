#include <QtTest>

#include "common/anylinkfixture.h"
#include "common/spyvalues.h"
#include "link/boardprotocol.h"
#include "link/charlist.h"

#include <ctime>

using namespace BoardProtocol;

// The engine against the simulated board on each of its three links.
class TstEngineLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void writeAcknowledgedOnlyByItsReply_data() { AnyLinkFixture::addKindColumn(); AnyLinkFixture::addKindRows(); }
    void writeAcknowledgedOnlyByItsReply();
};

void TstEngineLinks::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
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
