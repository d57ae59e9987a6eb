/*
 * Runs the communication engine against a simulated board and checks what it reports, what reaches
 * the board and how it recovers. A test builds a CanLinkFixture, attaches its spies before the
 * link opens or the request goes out, issues requests to the engine and waits with QTRY macros,
 * which keep the event loop turning so that queued signals arrive. Faults are switched on and off
 * on the board or the adapter while the link runs. Recovery is then read from rising counts of
 * connect requests or voltage reports.
 */
#include <QtTest>

#include "spyvalues.h"
#include "canlinkfixture.h"
#include "adapterpacket.h"
#include "boardprotocol.h"
#include "ecanvci.h"
#include "pollcyclecheck.h"
#include "quarnvalecan.h"
#include "bootloader.h"

#include <ctime>

using namespace BoardProtocol;

// Declared as metatypes so that test columns can hold these values in a QVariant.
Q_DECLARE_METATYPE(PortKind)
Q_DECLARE_METATYPE(CanBoard::ConnectAnswer)

// The engine end to end on both CAN links: kind 1 through the adapter layer on
// Qt's virtual CAN bus, kind 2 through the own adapter's transport and a
// simulated adapter; the simulated board answers on the other side.
class TstCanLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pollCycleAndValues_data();
    void pollCycleAndValues();
    void handshakeAnswers_data();
    void handshakeAnswers();
    void configTransfer_data() { kinds(); }
    void configTransfer();
    void flashWrite_data() { kinds(); }
    void flashWrite();
    void giveUpRepeatsHandshake_data() { kinds(); }
    void giveUpRepeatsHandshake();
    void boardNeverAnswersHandshake_data() { kinds(); }
    void boardNeverAnswersHandshake();
    void corruptAndLostRepliesAreRetried_data() { kinds(); }
    void corruptAndLostRepliesAreRetried();
    void adapterOutFailureIsAFailedSend();
    void adapterPulledOut();
    void openFailures_data();
    void openFailures();

private:
    static void kinds();
};

void TstCanLink::initTestCase()
{
    // tzset makes the C library take up the new TZ, so local times come out the same on machines
    // in other zones.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

void TstCanLink::kinds()
{
    // The column name has to match the QFETCH variable in the tests that share these rows.
    QTest::addColumn<PortKind>("kind");
    QTest::newRow("ECanVci on virtual bus") << ECanPortKind;
    QTest::newRow("own adapter") << AdapterPortKind;
}

void TstCanLink::pollCycleAndValues_data()
{
    kinds();
}

void TstCanLink::pollCycleAndValues()
{
    QFETCH(PortKind, kind);
    BoardSimOptions o = LinkFixture::quietOptions();
    o.cellCount = 24; // a cell reply of 53 bytes: seven frames
    CanLinkFixture f(kind, o);
    // The check and the spy are attached before the port opens, so reports from the very first
    // cycle are counted.
    PollCycleCheck poll(f.engine);
    QSignalSpy written(&f.engine, &CommThread::setWritePackageCount);
    QVERIFY2(f.open(), f.trace().constData());
    poll.check([&f] { return f.commands(); }, [&f] { return f.board.model(); }, o);
    // A failed check inside a helper returns from the helper alone, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(f.seen(CommThread::BmsConnected));
    QVERIFY(!f.seen(CommThread::LinkError));
    QTRY_VERIFY(values<quint64>(written).last() >= 14); // reported with the next reply handled
    // One request means that the handshake succeeded at once and the link did not restart during
    // the cycle.
    QCOMPARE(f.board.connectRequests(), 1);
    if (kind == AdapterPortKind) {
        // Set-up: the bit rate, then the start packet.
        QCOMPARE(f.usb->outPackets().mid(0, 2), (QList<QByteArray>{AdapterPacket::setBitRate(250000), AdapterPacket::start()}));
        // The simulated adapter's own view of the rate, beside the packet bytes compared above.
        QCOMPARE(f.usb->bitRate(), 250000u);
    }

    // Every message and every accepted reply reaches the log.
    const QString all = f.log.lines.join(QLatin1Char('\n'));
    // The logged bytes are command a1, length 0000 and checksum 00a1. On failure the first 2000
    // characters of the log are printed.
    QVERIFY2(all.contains(QStringLiteral("can write :a1000000a1")), qPrintable(all.left(2000)));
    QVERIFY(all.contains(QStringLiteral("can valid read :a1")));

    f.close();
    QVERIFY(f.seen(CommThread::PortClosed));
    // Closing has to tell the board as well, or it would go on regarding the tool as connected.
    QVERIFY(f.board.disconnectNotices() >= 1);
    QVERIFY(!f.board.isConnected());
}

void TstCanLink::handshakeAnswers_data()
{
    QTest::addColumn<PortKind>("kind");
    QTest::addColumn<CanBoard::ConnectAnswer>("answer");
    // Two links times two answer forms give four rows, so kinds(), which fills one column, does
    // not fit here.
    for (PortKind kind : {ECanPortKind, AdapterPortKind}) {
        const char *name = kind == ECanPortKind ? "ECanVci" : "own adapter";
        QTest::addRow("%s, single-frame reply", name) << kind << CanBoard::ConnectAnswer::SingleFrame;
        QTest::addRow("%s, segmented reply", name) << kind << CanBoard::ConnectAnswer::SegmentedReply;
    }
}

void TstCanLink::handshakeAnswers()
{
    QFETCH(PortKind, kind);
    QFETCH(CanBoard::ConnectAnswer, answer);
    CanLinkFixture f(kind);
    f.board.setConnectAnswer(answer);
    QVERIFY2(f.open(), f.trace().constData());
    // An answer form that the engine failed to recognise would show up as a second connect
    // request.
    QCOMPARE(f.board.connectRequests(), 1);
    QVERIFY(!f.seen(CommThread::LinkError));
}

void TstCanLink::configTransfer()
{
    QFETCH(PortKind, kind);
    CanLinkFixture f(kind);
    QByteArray memory(1024, '\0');
    // Neighbouring bytes differ and the pattern repeats after 256 bytes, so a read shifted by less
    // than that cannot match. Offset 0x20 holds 32 * 7 + 3 = 227.
    for (int i = 0; i < memory.size(); ++i)
        memory[i] = char(i * 7 + 3);
    f.board.setConfigMemory(memory);
    QSignalSpy reset(&f.engine, &CommThread::setConfigResetInfo);
    QSignalSpy uploaded(&f.engine, &CommThread::setUploadConfigData);
    QVERIFY2(f.open(), f.trace().constData());

    f.engine.getConfigUpload(0x20, 100);
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.size() == 1, 10000);
    // Comparing the content as well as the count shows that the pieces were joined in order and
    // without gaps.
    QCOMPARE(uploaded.at(0).at(0).toByteArray(), memory.mid(0x20, 100));

    // The text has 33 characters, so it is doubled and cut to get exactly 40 bytes.
    const QByteArray data = QByteArray("manufacturing password and limits").repeated(2).left(40);
    f.engine.getConfigDownload(0x100, data);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigDownloadDone), 10000);
    QCOMPARE(f.board.configMemory().mid(0x100, 40), data);
    // The empty write that ends the transfer goes to start + 40.
    QList<QByteArray> writes;
    for (const QByteArray &p : f.board.requests())
        if (quint8(p.at(0)) == CmdWriteRam)
            writes.append(p);
    // last() must not be called on an empty list.
    QVERIFY(!writes.isEmpty());
    QCOMPARE(writes.last(), CommonDeal::writeRamPayload(0x128, QByteArray()));
    // Memory contents never reach the log.
    const QString all = f.log.lines.join(QLatin1Char('\n'));
    // The log writes messages as hex, so the first eight bytes of each transfer are searched for
    // in that form.
    QVERIFY(!all.contains(QString::fromLatin1(data.left(8).toHex())));
    QVERIFY(!all.contains(QString::fromLatin1(memory.mid(0x20, 8).toHex())));
}

void TstCanLink::flashWrite()
{
    QFETCH(PortKind, kind);
    BoardSimOptions o = LinkFixture::quietOptions();
    o.flashPageSize = 1024;
    CanLinkFixture f(kind, o);
    QSignalSpy isp(&f.engine, &CommThread::setIspInfo);
    QVERIFY2(f.open(), f.trace().constData());
    // Reads the spy anew on each call, so it can serve as the condition of a waiting macro.
    const auto seen = [&isp](CommThread::IspInfo code) { return values<CommThread::IspInfo>(isp).contains(code); };

    // The steps build on each other: enter the boot loader, erase, write, then exit. Each waits
    // for the report of the one before.
    f.engine.gotoBootLoader();
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::GotoBootLoaderSent), 5000);
    QByteArray image(1000, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i ^ 0x5A);
    // One page of 1024 bytes covers the 1000-byte image.
    f.engine.clearFlash(o.flashStart, 1, 1024);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::FlashClearDone), 10000);
    f.engine.writeFlash(o.flashStart, image, 128);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::FlashWriteDone), 20000);
    QCOMPARE(f.board.flash().left(image.size()), image);
    // An exit left unanswered is no failed check: it is asked again past the
    // eleven sends after which other requests are given up (the link restarts
    // there), and a late answer completes it.
    BoardSimFaults exitUnanswered;
    exitUnanswered.exitUnanswered = true;
    f.board.setFaults(exitUnanswered);
    f.engine.flashDone(1, 2, o.flashStart, o.flashStart + 1000, 1000, BootLoader::imageCrc32(image));
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &f.engine, &CommThread::timerOut);
    // Calls the engine's timerOut every 20 ms while the macros below wait, which drives the
    // repeated requests.
    tick.start(20);
    const auto exits = [&f] { return f.commands().count(CmdExitBootLoader); };
    // Waiting for either outcome ends the wait as soon as the engine gives up, and the next line
    // then fails with the trace instead of a bare time-out.
    QTRY_VERIFY_WITH_TIMEOUT(exits() > 11 || seen(CommThread::ExitBootLoaderFailed), 30000);
    QVERIFY2(!seen(CommThread::ExitBootLoaderFailed) && !seen(CommThread::ExitBootLoaderOk), f.trace().constData());
    // With the fault cleared, a later exit request gets its answer and the exit must complete
    // without a new call to flashDone.
    f.board.setFaults(BoardSimFaults());
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::ExitBootLoaderOk), 5000);
    QVERIFY(!seen(CommThread::ExitBootLoaderFailed));
}

void TstCanLink::giveUpRepeatsHandshake()
{
    QFETCH(PortKind, kind);
    CanLinkFixture f(kind);
    QSignalSpy reset(&f.engine, &CommThread::setConfigResetInfo);
    QSignalSpy voltage(&f.engine, &CommThread::setTotalVoltage);
    QVERIFY2(f.open(), f.trace().constData());
    BoardSimFaults silent;
    silent.silent = true;
    // Set after the link is up, so the first handshake succeeds and the reset request is what goes
    // unanswered.
    f.board.setFaults(silent);
    f.engine.getMcuReset();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &f.engine, &CommThread::timerOut);
    tick.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::ConfigResetInfo>(reset).contains(CommThread::RebootFailed), 15000);
    // The give-up restarted the link: the engine connects again.
    QTRY_VERIFY_WITH_TIMEOUT(f.board.connectRequests() >= 2, 5000);

    f.board.setFaults(BoardSimFaults());
    // Counted after the board answers again, so a later voltage report proves that polling has
    // resumed.
    const int before = voltage.size();
    QTRY_VERIFY_WITH_TIMEOUT(voltage.size() > before, 10000);
}

void TstCanLink::boardNeverAnswersHandshake()
{
    QFETCH(PortKind, kind);
    BoardSimOptions o = LinkFixture::quietOptions();
    // Part of the start options, so even the first connect request is ignored.
    o.faults.ignoreConnect = true;
    CanLinkFixture f(kind, o);
    // Opens the port alone; the connect command follows separately because this handshake is not
    // going to succeed.
    QVERIFY(f.openPort());
    f.engine.getPortHandle(CommThread::ConnectBms);
    QTRY_VERIFY_WITH_TIMEOUT(f.seen(CommThread::LinkError), 30000);
    // Ten tries, then the not-connected report.
    QVERIFY(f.board.connectRequests() <= 10);
    QTRY_VERIFY(f.board.connectRequests() >= 10);
    const int index = values<CommThread::PortInfo>(f.portInfo).lastIndexOf(CommThread::LinkError);
    // Searching from the link error onwards also checks the order: the disconnect report must
    // follow it.
    QTRY_VERIFY(values<CommThread::PortInfo>(f.portInfo).mid(index).contains(CommThread::BmsDisconnected));
    // The handshake starts again while the connect command stands.
    QTRY_VERIFY_WITH_TIMEOUT(f.board.connectRequests() > 11, 30000);
    // Without a completed handshake no ordinary request may reach the board.
    QVERIFY(f.board.requests().isEmpty());

    f.close();
    QVERIFY(f.seen(CommThread::PortClosed));
}

void TstCanLink::corruptAndLostRepliesAreRetried()
{
    QFETCH(PortKind, kind);
    CanLinkFixture f(kind);
    QSignalSpy logRows(&f.engine, &CommThread::setLog);
    QSignalSpy info(&f.engine, &CommThread::setLogInfo);
    QVERIFY2(f.open(), f.trace().constData());
    BoardSimFaults faults;
    faults.dropEvery = 3;
    faults.corruptEvery = 4;
    // Faults begin after the handshake, so they strike the log transfer and not the connection.
    f.board.setFaults(faults);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &f.engine, &CommThread::timerOut);
    tick.start(50);
    f.engine.getReadLog(1, 8);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogDone), 30000);
    QVERIFY(!values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogFailed));
    // Exactly eight rows: a repeated request must neither lose a row nor report one twice.
    QCOMPARE(logRows.size(), 8);
}

// The own adapter refuses OUT transfers: a request that does not go out whole
// is a failed send, the link reports it and recovers once the adapter works.
void TstCanLink::adapterOutFailureIsAFailedSend()
{
    CanLinkFixture f(AdapterPortKind);
    QSignalSpy voltage(&f.engine, &CommThread::setTotalVoltage);
    QVERIFY2(f.open(), f.trace().constData());
    QTRY_VERIFY_WITH_TIMEOUT(!voltage.isEmpty(), 10000);

    // 0 refuses the next OUT transfer onwards, 1 lets one more through first, and -1 ends the
    // failure.
    f.usb->failOutAfter(0);
    QTRY_VERIFY_WITH_TIMEOUT(f.seen(CommThread::LinkError), 5000);
    // Taken while sending still fails, so a higher count can come only from a connect request sent
    // after the adapter works again.
    const int connects = f.board.connectRequests();
    f.usb->failOutAfter(-1);
    QTRY_VERIFY_WITH_TIMEOUT(f.board.connectRequests() > connects, 10000);
    const int before = voltage.size();
    QTRY_VERIFY_WITH_TIMEOUT(voltage.size() > before, 10000);

    // A message of two packets whose second packet fails: not sent.
    QuarnvaleCan adapter(f.usb);
    f.usb->failOutAfter(1);
    // 20 data bytes with 3 of header and 2 of checksum make 25 bytes. The packet that did get out
    // does not count as partial success: the result is 0.
    QCOMPARE(adapter.writePayload(makePayload(CmdSerialNumber, QByteArray(20, 'x'))), 0);
    f.usb->failOutAfter(-1);
}

// The ECanVci adapter vanishes under a running link: every Transmit fails.
void TstCanLink::adapterPulledOut()
{
    CanLinkFixture f(ECanPortKind);
    QVERIFY2(f.open(), f.trace().constData());
    QTRY_VERIFY_WITH_TIMEOUT(f.commands().size() >= 3, 5000);
    // The device is addressed by type and index, so the test can close it from outside the engine.
    // The result 1 confirms that it was open.
    QCOMPARE(ECanVci::CloseDevice(ECanVci::deviceTypeTwoChannel, 0), 1);
    const int requests = f.board.requests().size();
    QTRY_VERIFY_WITH_TIMEOUT(f.seen(CommThread::LinkError), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(f.seen(CommThread::BmsDisconnected), 5000);
    // The count taken after the close must stand still, since no request can reach the board any
    // more.
    QCOMPARE(f.board.requests().size(), requests);
    f.close();
    QVERIFY(f.seen(CommThread::PortClosed));
    // Nothing of the old run is left open.
    QCOMPARE(ECanVci::OpenDevice(ECanVci::deviceTypeTwoChannel, 0, 0), 1);
    QCOMPARE(ECanVci::CloseDevice(ECanVci::deviceTypeTwoChannel, 0), 1);
}

void TstCanLink::openFailures_data()
{
    QTest::addColumn<PortKind>("kind");
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<bool>("heldElsewhere");
    QTest::newRow("socketcan without kernel support") << ECanPortKind << "socketcan" << "can0" << false;
    QTest::newRow("no such plugin") << ECanPortKind << "nosuchcan" << "can0" << false;
    // The plugin exists here but its server cannot be reached, unlike the row above where loading
    // the plugin already fails.
    QTest::newRow("no such virtual channel") << ECanPortKind << "virtualcan" << "tcp://127.0.0.1:1/can0" << false;
    QTest::newRow("adapter held elsewhere") << ECanPortKind << "virtualcan" << CanLinkFixture::virtualInterface() << true;
    QTest::newRow("own adapter missing") << AdapterPortKind << "" << "" << false;
}

void TstCanLink::openFailures()
{
    QFETCH(PortKind, kind);
    QFETCH(QString, plugin);
    QFETCH(QString, interfaceName);
    QFETCH(bool, heldElsewhere);
    CanLinkFixture f(kind);
    // The test takes the device before the engine tries, so the engine's own open is refused.
    if (heldElsewhere)
        QCOMPARE(ECanVci::OpenDevice(ECanVci::deviceTypeTwoChannel, 0, 0), 1);
    if (kind == ECanPortKind)
        CanLinkFixture::setChannel0(plugin, interfaceName);
    else
        f.usb->setPresent(false);
    QVERIFY(!f.openPort());
    QVERIFY(f.seen(CommThread::PortOpenError));
    // The run ends by itself, without a closed report.
    QVERIFY(f.engine.wait(30000));
    // Delivers signals still queued from the worker; without this the two checks below could pass
    // too early.
    QCoreApplication::processEvents();
    QVERIFY(!f.seen(CommThread::PortClosed));
    QVERIFY(!f.seen(CommThread::PortOpened));
    if (heldElsewhere) {
        // The failed open left the other holder's device alone.
        QCOMPARE(ECanVci::CloseDevice(ECanVci::deviceTypeTwoChannel, 0), 1);
    } else if (kind == ECanPortKind) {
        // Closed once and not left open.
        QCOMPARE(ECanVci::CloseDevice(ECanVci::deviceTypeTwoChannel, 0), 0);
        // A device left open would refuse this call, so the result 1 shows that it was released
        // and can be used again.
        QCOMPARE(ECanVci::OpenDevice(ECanVci::deviceTypeTwoChannel, 0, 0), 1);
        QCOMPARE(ECanVci::CloseDevice(ECanVci::deviceTypeTwoChannel, 0), 1);
    } else {
        QCOMPARE(f.usb->openCount(), 0);
    }
    // The port did not open, so there was no link on which to send a disconnect notice.
    QCOMPARE(f.board.disconnectNotices(), 0);
}

QTEST_MAIN(TstCanLink)
#include "tst_canlink.moc"
