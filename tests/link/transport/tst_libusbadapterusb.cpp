/*
 * Runs the adapter port through libusb twice: from open to close with a claimable interface, then
 * with the claim refused. `f.usb` is seen from both ends: UsbDeviceMock hands it the packets
 * libusb sends, and the tests read back from it what arrived. The factory is cleared and the mock
 * built before the port opens, since libusb must find the device by then. Outside umockdev-wrapper
 * both tests skip.
 */
#include <QtTest>

#include "canlinkfixture.h"
#include "spyvalues.h"
#include "adapterpacket.h"

#include "tst_libusbadapterusb_device.h"

// The own adapter's link over the real libusb: umockdev presents the adapter's
// USB device, whose endpoints lead to the simulated adapter and board.
class TstLibusbAdapterUsb : public QObject
{
    Q_OBJECT
private slots:
    void openClaimSetUpAndPoll();
    void interfaceHeldElsewhere();
};

void TstLibusbAdapterUsb::openClaimSetUpAndPoll()
{
    CanLinkFixture f(AdapterPortKind);
    AdapterUsb::setFactory(nullptr); // libusb, not the seam
    UsbDeviceMock device(f.usb);
    if (!device.present())
        QSKIP("not running under umockdev-wrapper");
    QSignalSpy voltage(&f.engine, &CommThread::setTotalVoltage);
    QVERIFY2(f.open(), qPrintable(device.log().join(QLatin1Char('\n'))));
    // Seven commands are compared below; waiting for an eighth shows that the exchange goes on
    // after them.
    QTRY_VERIFY_WITH_TIMEOUT(f.commands().size() >= 8, 10000);
    const QList<quint8> order = {0xA1, 0xA4, 0xA5, 0x6A, 0xA6, 0xA2, 0xA0};
    QCOMPARE(f.commands().mid(0, 7), order);
    QTRY_VERIFY(!voltage.isEmpty());
    QCOMPARE(voltage.last().at(0).toUInt(), f.board.model().totalVoltageMv());
    QCOMPARE(f.usb->outPackets().mid(0, 2), (QList<QByteArray>{AdapterPacket::setBitRate(250000), AdapterPacket::start()}));
    QVERIFY(f.seen(CommThread::BmsConnected));
    // The interface is released on closing, so the log is read only afterwards.
    f.close();
    QVERIFY(f.seen(CommThread::PortClosed));
    const QStringList log = device.log();
    QVERIFY2(log.contains(QStringLiteral("claim 0")) && log.contains(QStringLiteral("release 0")), qPrintable(log.join(',')));
}

void TstLibusbAdapterUsb::interfaceHeldElsewhere()
{
    CanLinkFixture f(AdapterPortKind);
    AdapterUsb::setFactory(nullptr);
    UsbDeviceMock device(f.usb, false);
    if (!device.present())
        QSKIP("not running under umockdev-wrapper");
    QVERIFY(!f.openPort());
    QVERIFY(f.seen(CommThread::PortOpenError));
    QVERIFY(f.usb->outPackets().isEmpty());
    // The whole log is compared: a second claim, a release or an unhandled request would fail
    // here.
    QCOMPARE(device.log(), QStringList{QStringLiteral("claim 0")});
}

QTEST_MAIN(TstLibusbAdapterUsb)
#include "tst_libusbadapterusb.moc"
