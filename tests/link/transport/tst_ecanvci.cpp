#include <QtTest>

#include "canlinkfixture.h"
#include "ecanvci.h"

#include <atomic>
#include <thread>

using namespace ECanVci;

// The adapter layer on Qt's virtual CAN bus: both channels share one virtual
// bus, so what channel 0 sends, channel 1 receives.
class TstECanVci : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void timingPairs();
    void closedDeviceFailsCleanly_data();
    void closedDeviceFailsCleanly();
    void receiveOrderLimitAndWait();
    void transmitWhileReceiving();
    void cleanup();

private:
    static bool openBoth();
};

static constexpr quint32 type = deviceTypeTwoChannel;

void TstECanVci::initTestCase()
{
    QSettings s(qEnvironmentVariable("VOLTARO_SETTINGS", QStringLiteral("voltaro.ini")), QSettings::IniFormat);
    for (int channel : {0, 1}) {
        s.setValue(QStringLiteral("can/channel%1Plugin").arg(channel), QStringLiteral("virtualcan"));
        s.setValue(QStringLiteral("can/channel%1Interface").arg(channel), CanLinkFixture::virtualInterface());
    }
}

void TstECanVci::cleanup()
{
    CloseDevice(type, 0);
}

bool TstECanVci::openBoth()
{
    InitConfig config;
    config.timing0 = busTimings[9].timing0;
    config.timing1 = busTimings[9].timing1;
    return OpenDevice(type, 0, 0) == 1 && InitCAN(type, 0, 0, &config) == 1 && InitCAN(type, 0, 1, &config) == 1
        && StartCAN(type, 0, 0) == 1 && StartCAN(type, 0, 1) == 1;
}

void TstECanVci::timingPairs()
{
    QCOMPARE(busTimingCount, 15);
    for (const BusTiming &t : busTimings)
        QCOMPARE(bitRateOfTiming(t.timing0, t.timing1).value_or(0), t.bitRate);
    QCOMPARE(bitRateOfTiming(0x01, 0x1C).value_or(0), 250000u);
    QVERIFY(!bitRateOfTiming(0x12, 0x34));
    // An unknown pair is refused before anything opens.
    QCOMPARE(OpenDevice(type, 0, 0), 1);
    InitConfig bad;
    bad.timing0 = 0x12;
    QCOMPARE(InitCAN(type, 0, 0, &bad), 0);
    QCOMPARE(StartCAN(type, 0, 0), 0);
}

void TstECanVci::closedDeviceFailsCleanly_data()
{
    QTest::addColumn<bool>("openedOnce");
    QTest::newRow("never opened") << false;
    QTest::newRow("closed") << true;
}

void TstECanVci::closedDeviceFailsCleanly()
{
    QFETCH(bool, openedOnce);
    if (openedOnce) {
        QVERIFY(openBoth());
        QCOMPARE(CloseDevice(type, 0), 1);
    }
    CanObj frames[4];
    InitConfig config;
    BoardInfo info;
    QCOMPARE(CloseDevice(type, 0), 0);
    QCOMPARE(InitCAN(type, 0, 0, &config), 0);
    QCOMPARE(StartCAN(type, 0, 0), 0);
    QCOMPARE(ClearBuffer(type, 0, 0), 0);
    QCOMPARE(ReadBoardInfo(type, 0, &info), 0);
    QVERIFY(Transmit(type, 0, 0, frames, 1) <= 0);
    // Nothing to wait for: a wait of an hour would run into the test's time-out.
    QVERIFY(Receive(type, 0, 0, frames, 4, 3600000) <= 0);
    // Out of range and the wrong type are refused too.
    QCOMPARE(OpenDevice(7, 0, 0), 0);
    QCOMPARE(OpenDevice(type, 1, 0), 0);
    QCOMPARE(OpenDevice(type, 0, 0), 1);
    QCOMPARE(OpenDevice(type, 0, 0), 0); // already open
    QCOMPARE(InitCAN(type, 0, 2, &config), 0);
    QCOMPARE(CloseDevice(deviceTypeOneChannel, 0), 0);
}

void TstECanVci::receiveOrderLimitAndWait()
{
    QVERIFY(openBoth());
    CanObj out[5];
    for (int i = 0; i < 5; ++i) {
        out[i].id = 0x06183000 + quint32(i << 12);
        out[i].dataLen = 1;
        out[i].data[0] = quint8(i);
    }
    QCOMPARE(Transmit(type, 0, 0, out, 5), 5);
    // Each call returns what has come, at most its count, as soon as there
    // is something.
    CanObj in[8];
    QList<int> got;
    while (got.size() < 5) {
        const int n = Receive(type, 0, 1, in, 3, 30000);
        QVERIFY2(n >= 1 && n <= 3, qPrintable(QString::number(n)));
        for (int i = 0; i < n; ++i)
            got << in[i].data[0];
    }
    QCOMPARE(got, (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(in[0].id, 0x06183000u + (quint32(in[0].data[0]) << 12));
    QCOMPARE(int(in[0].externFlag), 1);
    // Nothing more: Receive returns after its wait, not before.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Receive(type, 0, 1, in, 8, 100), 0);
    QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
    // ClearBuffer drops what waits.
    QCOMPARE(Transmit(type, 0, 0, out, 2), 2);
    QTest::qWait(100);
    QCOMPARE(ClearBuffer(type, 0, 1), 1);
    QCOMPARE(Receive(type, 0, 1, in, 8, 10), 0);
}

// One thread transmits while another waits in Receive, then the device closes
// under the waiting thread.
void TstECanVci::transmitWhileReceiving()
{
    QVERIFY(openBoth());
    const int total = 200;
    std::atomic<int> got{0};
    std::atomic<bool> finished{false};
    std::thread reader([&] {
        CanObj in[48];
        for (;;) {
            const int n = Receive(type, 0, 1, in, 48, 50);
            if (n < 0)
                break;
            got += n;
        }
        finished = true;
    });
    CanObj frame;
    frame.id = 0x070C6000;
    frame.dataLen = 8;
    int sent = 0;
    for (int i = 0; i < total; ++i)
        sent += Transmit(type, 0, 0, &frame, 1);
    QCOMPARE(sent, total);
    QTRY_COMPARE_WITH_TIMEOUT(got.load(), total, 30000);
    QCOMPARE(CloseDevice(type, 0), 1);
    const bool ended = QTest::qWaitFor([&finished] { return finished.load(); }, 2000);
    reader.join();
    QVERIFY(ended);
    QCOMPARE(got.load(), total);
}

QTEST_MAIN(TstECanVci)
#include "tst_ecanvci.moc"
