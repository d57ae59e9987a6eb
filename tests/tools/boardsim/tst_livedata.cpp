/*
 * Tests the simulated pack's measurements over time without real waiting: times are passed to
 * LiveData as plain milliseconds, and its state is read after advance(). One test holds drifting
 * values within limits around their base, the other shows that without drift only the clock moves.
 */
#include <QtTest>

#include "livedata.h"

class TstLiveData : public QObject
{
    Q_OBJECT
private slots:
    void driftStaysNearTheModel();
    void steadyPackOnlyTheClockMoves();
};

namespace {

BoardSimOptions pack(bool drift)
{
    BoardSimOptions o;
    o.cellCount = 8;
    o.drift = drift;
    o.clockSeconds = 1'800'000'000;
    o.currentMa = -3600;        // 1 mAh per second
    return o;
}

} // namespace

void TstLiveData::driftStaysNearTheModel()
{
    const BoardSimOptions options = pack(true);
    LiveData live(options, 0);
    // Sets the first cell alone; it must then drift around 3000 while the others stay near the
    // configured voltage.
    live.setCellVoltages({3000});
    bool cellsMoved = false;
    for (qint64 ms = 1000; ms <= 120'000; ms += 1000) {
        live.advance(ms);
        const PackState &s = live.state();
        QVERIFY(qAbs(s.cellVoltages.at(0) - 3000) <= 20);
        for (int i = 1; i < s.cellVoltages.size(); ++i) {
            QVERIFY(qAbs(s.cellVoltages.at(i) - options.cellVoltageMv) <= 20);
            cellsMoved = cellsMoved || s.cellVoltages.at(i) != options.cellVoltageMv;
        }
        QVERIFY(qAbs(s.currentMa - options.currentMa) <= 500);
        QVERIFY(qAbs(s.temperatures.at(0) - options.temperature) <= 30);
    }
    // Guards against a drift that passes the limits by not moving at all.
    QVERIFY(cellsMoved);
    const PackState &s = live.state();
    QCOMPARE(s.clockSeconds, options.clockSeconds + 120);
    // Two minutes of discharge at about 1 mAh per second.
    QVERIFY(s.remainingMah < options.remainingMah - 80 && s.remainingMah > options.remainingMah - 160);
}

void TstLiveData::steadyPackOnlyTheClockMoves()
{
    const BoardSimOptions options = pack(false);
    LiveData live(options, 5000);
    // A copy, so that advance() cannot change it.
    const PackState before = live.state();
    live.advance(65'000);
    const PackState &after = live.state();
    // Time counts from the 5000 ms given at construction: 65 - 5 = 60 s.
    QCOMPARE(after.clockSeconds, options.clockSeconds + 60);
    QCOMPARE(after.cellVoltages, before.cellVoltages);
    QCOMPARE(after.currentMa, before.currentMa);
    QCOMPARE(after.remainingMah, before.remainingMah);

    live.setClock(100, 70'000);
    live.advance(72'500);
    // 2.5 s after being set to 100, the clock shows whole seconds: 102.
    QCOMPARE(live.state().clockSeconds, qint64(102));
}

QTEST_GUILESS_MAIN(TstLiveData)
#include "tst_livedata.moc"
