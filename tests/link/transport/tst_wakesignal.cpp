#include "wakesignal.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <mutex>

class TestWakeSignal : public QObject
{
    Q_OBJECT
private slots:
    void ringsBeforeTheWaitCollapse();
    void noRingIsLost();
};

// Rings with nobody waiting end the next wait at once, all together: the one
// after it sleeps until its limit.
void TestWakeSignal::ringsBeforeTheWaitCollapse()
{
    WakeSignal signal;
    std::mutex mutex;
    std::unique_lock<std::mutex> lock(mutex);
    QVERIFY(!signal.wait(lock, 20));
    QVERIFY(lock.owns_lock());
    signal.ring();
    signal.ring();
    signal.ring();
    QVERIFY(signal.wait(lock, 0));
    QElapsedTimer slept;
    slept.start();
    QVERIFY(!signal.wait(lock, 30));
    QVERIFY(slept.elapsed() >= 25);
}

// A producer changes the count under the mutex, one to three times, rings
// after each change, and waits until the consumer has seen it all; the
// consumer sleeps whenever it has seen everything. A lost ring leaves both
// waiting, which the consumer's limit reports instead of hanging.
void TestWakeSignal::noRingIsLost()
{
    constexpr int rounds = 5000;
    WakeSignal signal;
    std::mutex mutex;
    int produced = 0;
    std::atomic<int> acknowledged{0};
    std::atomic<bool> stop{false};
    QThread *producer = QThread::create([&] {
        for (int i = 0; i < rounds && !stop; ++i) {
            int target = 0;
            for (int burst = 0; burst <= i % 3; ++burst) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    target = ++produced;
                }
                signal.ring();
            }
            while (acknowledged < target && !stop)
                QThread::yieldCurrentThread();
        }
    });
    int total = 0;
    for (int i = 0; i < rounds; ++i)
        total += i % 3 + 1;
    producer->start();
    int seen = 0;
    bool timedOut = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (seen < total && !timedOut) {
            if (produced == seen) {
                timedOut = !signal.wait(lock, 5000);
                continue;
            }
            seen = produced;
            acknowledged = seen;
        }
    }
    stop = true;
    producer->wait();
    delete producer;
    QVERIFY(!timedOut);
    QCOMPARE(seen, total);
}

QTEST_GUILESS_MAIN(TestWakeSignal)
#include "tst_wakesignal.moc"
