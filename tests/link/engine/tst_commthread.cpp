/*
 * Drives CommThread against a simulated board: requests enter through the engine's slots, cross a
 * serial port, and the board's answers come back as signals that spies record. LinkFixture holds
 * the engine, the simulator and the log together, and a few tests build the engine or the port by
 * themselves. Engine reports reach the test through the event loop, so results are awaited with
 * the QTRY macros, which keep it running. Faults set in the simulator, such as silence, lost,
 * spoiled or late replies, lead into the resend and give-up paths, and the requests the board
 * received show what really went out.
 */
#include <QtTest>

#include "spyvalues.h"
#include "linkfixture.h"
#include "boardprotocol.h"
#include "charlist.h"
#include "comport.h"
#include "eventcounter.h"
#include "pollcyclecheck.h"

#include <atomic>
#include <ctime>
#include <memory>

using namespace BoardProtocol;

// The engine end to end: real serial transport, pseudo-terminal, simulated board.
class TstCommThread : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pollCycleAndValues_data();
    void pollCycleAndValues();
    void calibrations();
    void identification();
    void eventLog_data();
    void eventLog();
    void configTransfer();
    void shortUploadChunksAreAskedAgain();
    void flashDownload();
    void giveUpAfterElevenUnanswered();
    void giveUpTakesTheBatteryReadsTogether();
    void recoversFromDroppedAndCorruptReplies();
    void disconnectReportsDroppedOperations();
    void disconnectReportsInFailOrder();
    void linkWatchdog();
    void openFailure();
    void serialPortWritesEveryRequest();
    void writeReportSaysWhetherAReplyFollows_data();
    void writeReportSaysWhetherAReplyFollows();
    void logHidesMemoryContents();
    void logFollowsTheWire_data();
    void logFollowsTheWire();
    void signalsComeFromTheGuiThread();
    void destroyedWhileRunning();
};

void TstCommThread::initTestCase()
{
    // The time calibration is sent as local calendar time, so the zone is fixed before any test
    // builds one.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    // An argument that crosses threads in a queued signal, or is stored by a spy, must be a
    // registered type, under the name used in the signal.
    qRegisterMetaType<ComPort::ComState>("ComPort::ComState");
}

void TstCommThread::pollCycleAndValues_data()
{
    QTest::addColumn<int>("mapVersion");
    QTest::newRow("layout 2") << 2;
    QTest::newRow("layout 4") << 4;
}

void TstCommThread::pollCycleAndValues()
{
    QFETCH(int, mapVersion);
    BoardSimOptions o = LinkFixture::quietOptions();
    o.memoryMapVersion = quint8(mapVersion);
    o.cellCount = 5;
    // Bit 47 is the highest the 48-bit status of layout 4 can carry. Layout 2 has 32 bits and must
    // report 3 for the same board.
    o.status = 0x0000800000000003ULL;
    LinkFixture f(o);
    PollCycleCheck poll(f.engine);
    // The spies have to be connected before the port opens, or they would miss the first reports.
    QSignalSpy state(&f.engine, &CommThread::getBatteryState);
    QSignalSpy version(&f.engine, &CommThread::setVersion);
    QSignalSpy vcc(&f.engine, &CommThread::setShellToBatteryVccRes);
    QSignalSpy temps(&f.engine, &CommThread::setTemperature);
    QSignalSpy balance(&f.engine, &CommThread::setCellEqualization);
    QVERIFY(f.open());
    poll.check([&f] { return f.commands(); }, [&f] { return f.sim.model(); }, o);
    // A failed check inside the helper returns only from the helper, so the test must stop here
    // itself.
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(state.last().at(0).toULongLong(), mapVersion == 4 ? o.status & 0xFFFFFFFFFFFFULL : o.status & 0xFFFFFFFFULL);
    QCOMPARE(version.last().at(2).toUInt(), uint(mapVersion));
    // Layout 4 has no resistances, so the engine reports -1 in their place.
    QCOMPARE(vcc.last().at(0).toInt(), mapVersion == 4 ? -1 : int(o.vccResistance));
    QCOMPARE(values<QList<float>>(temps).last().size(), o.sensorCount);
    QCOMPARE(balance.last().at(0).toULongLong(), o.balancingMask);
    QVERIFY(values<CommThread::PortInfo>(f.portInfo).contains(CommThread::BmsConnected));
}

void TstCommThread::calibrations()
{
    LinkFixture f;
    QSignalSpy info(&f.engine, &CommThread::setCalibrationInfo);
    QVERIFY(f.open());
    // Reads the spy anew at each call, so it can be polled while reports are still coming in.
    const auto seen = [&info](CommThread::CalibrationInfo code) {
        return values<CommThread::CalibrationInfo>(info).contains(code);
    };

    const QList<quint16> cells = QList<quint16>() << 3400 << 3401 << 3402;
    f.engine.getCellVoltage(cells);
    QTRY_VERIFY2_WITH_TIMEOUT(seen(CommThread::VoltageCalibrationOk), f.trace().constData(), 5000);
    // The success report alone does not show what was sent, so the bytes the board received are
    // compared as well.
    QVERIFY(f.sim.requests().contains(CommonDeal::voltageCalibrationPayload(cells)));

    f.engine.getCurrent(-2500);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::CurrentCalibrationOk), 5000);
    // The current goes out as a signed 32-bit number, high byte first: -2500 is fffff63c.
    QVERIFY(f.sim.requests().contains(QByteArray::fromHex("a30004fffff63c")));

    const quint64 when = quint64(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5)).toSecsSinceEpoch());
    f.engine.getTime(when);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::TimeCalibrationOk), 5000);
    // 1e is 30, the year less 2000, followed by 2 January, 03:04:05.
    QVERIFY(f.sim.requests().contains(QByteArray::fromHex("a400061e0102030405")));

    f.engine.getSerialNumber(QStringLiteral("QA"), 777);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::SerialNumberCalibrationOk), 5000);
    QCOMPARE(f.sim.model().serialNumber, 777u);

    f.engine.getSaveCalibrationToRom();
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::SaveCalibrationOk), 5000);

    // Taken after the last calibration has finished, so all five sent reports must be in it.
    const QList<CommThread::CalibrationInfo> codes = values<CommThread::CalibrationInfo>(info);
    for (auto sent : {CommThread::VoltageCalibrationSent, CommThread::CurrentCalibrationSent, CommThread::TimeCalibrationSent,
                      CommThread::SerialNumberCalibrationSent, CommThread::SaveCalibrationSent})
        QVERIFY(codes.contains(sent));
    QVERIFY(!codes.contains(CommThread::VoltageCalibrationFailed));
}

void TstCommThread::identification()
{
    LinkFixture f;
    QSignalSpy state(&f.engine, &CommThread::setBatteryInfoState);
    QSignalSpy manufacturer(&f.engine, &CommThread::setBatteryManufacturer);
    QSignalSpy production(&f.engine, &CommThread::setBatteryProductionTime);
    QVERIFY(f.open());

    QList<char> written;
    for (char c : QByteArray("Kestrune"))
        written.append(c);
    // The write is awaited before the read below, so the name read back can only be the one
    // written here.
    f.engine.setBatteryInfoManufacturer(written);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::BatteryInfo>(state).contains(CommThread::ManufacturerWritten), 5000);

    f.engine.getBatteryInfo();
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::BatteryInfo>(state).contains(CommThread::BatteryInfoReadDone), 5000);
    const auto codes = values<CommThread::BatteryInfo>(state);
    QVERIFY(codes.indexOf(CommThread::BatteryInfoReadBusy) < codes.indexOf(CommThread::BatteryInfoReadDone));
    // The text field is 24 bytes wide: the eight letters come back with 16 zero bytes behind them.
    QCOMPARE(fromCharList(values<QList<char>>(manufacturer).last()), QByteArray("Kestrune") + QByteArray(16, '\0'));
    QCOMPARE(fromCharList(values<QList<char>>(production).last()), LinkFixture::quietOptions().productionTime);

    // The four reads go out one after another.
    QList<quint8> reads;
    // A read is the bare command with length 0, three bytes in all. The size check leaves out the
    // manufacturer write, which has the same command byte but carries text.
    for (const QByteArray &p : f.sim.requests())
        if (p.size() == 3 && quint8(p.at(0)) >= 0xA9 && quint8(p.at(0)) <= 0xAC)
            reads.append(quint8(p.at(0)));
    QCOMPARE(reads, (QList<quint8>{0xA9, 0xAA, 0xAB, 0xAC}));
}

void TstCommThread::eventLog_data()
{
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("last");
    QTest::addColumn<int>("dropEvery");
    QTest::addColumn<int>("rows");
    // 65535 stands for an open end: reading goes on until the board has no further record, here
    // after 20.
    QTest::newRow("to the end") << 1u << 65535u << 0 << 20;
    // Both ends of the range belong to it, so 3 to 5 gives three rows.
    QTest::newRow("range 3..5") << 3u << 5u << 0 << 3;
    QTest::newRow("lost replies skip nothing") << 1u << 65535u << 3 << 20;
}

void TstCommThread::eventLog()
{
    QFETCH(quint32, first);
    QFETCH(quint32, last);
    QFETCH(int, dropEvery);
    QFETCH(int, rows);
    BoardSimOptions o = LinkFixture::quietOptions();
    o.eventLogLength = 20;
    LinkFixture f(o);
    QSignalSpy logRows(&f.engine, &CommThread::setLog);
    QSignalSpy info(&f.engine, &CommThread::setLogInfo);
    QVERIFY(f.open());
    // Faults start only after seven requests have gone out, so that losses hit the log read and
    // not the start of the link.
    QTRY_VERIFY(f.commands().size() >= 7);
    BoardSimFaults faults;
    faults.dropEvery = dropEvery;
    f.sim.setFaults(faults);
    f.engine.getReadLog(first, last);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogDone), 30000);
    QCOMPARE(logRows.size(), rows);
    QVERIFY(!values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogFailed));

    // Records arrive in order, each once: the simulated log holds one record
    // an hour.
    const QList<LogRowData> got = values<LogRowData>(logRows);
    // A record delivered twice would give a difference of 0, and a skipped one 7200.
    for (int i = 1; i < got.size(); ++i)
        QCOMPARE(got[i].time - got[i - 1].time, qint64(3600));
    const QList<QByteArray> asked = f.sim.requests();
    QVERIFY(asked.contains(CommonDeal::logRecordPayload(first)));
    // With the range 3..5 the engine must not ask for record 6. With an open end it has to ask for
    // record 21, since only the answer to that shows that the log is over.
    QVERIFY(!asked.contains(CommonDeal::logRecordPayload(first + quint32(rows))) || last == 65535u);
}

void TstCommThread::configTransfer()
{
    LinkFixture f;
    QByteArray memory(1024, '\0');
    // The pattern repeats only after 256 bytes, so a chunk taken from a nearby wrong address does
    // not match.
    for (int i = 0; i < memory.size(); ++i)
        memory[i] = char(i * 7 + 3);
    f.sim.setConfigMemory(memory);
    QSignalSpy reset(&f.engine, &CommThread::setConfigResetInfo);
    QSignalSpy uploaded(&f.engine, &CommThread::setUploadConfigData);
    QSignalSpy progress(&f.engine, &CommThread::setDownloadConfigProgress);
    QVERIFY(f.open());

    // Whole chunks; then chunks cut short by the end of the memory, taken
    // when they hold exactly the bytes still wanted.
    const QList<QPair<quint32, quint16>> uploads = {{0x20, 100}, {1016, 8}, {1004, 20}};
    // The memory ends at 1024, where 1016 + 8 and 1004 + 20 both end too. The last upload takes
    // one chunk of 16 bytes and then 4, though a read always asks for 16.
    for (const auto &u : uploads) {
        // Cleared for each upload, so that the count of 1 below means this one's result.
        uploaded.clear();
        f.engine.getConfigUpload(u.first, u.second);
        QTRY_VERIFY_WITH_TIMEOUT(uploaded.size() == 1, 10000);
        QCOMPARE(uploaded.at(0).at(0).toByteArray(), memory.mid(int(u.first), u.second));
    }
    QVERIFY(!values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigUploadFailed));

    // Two whole chunks and a short one, then the empty write at start + 40.
    const QByteArray data = QByteArray("manufacturing password and limits").repeated(2).left(40);
    // Leaves only what the download sends, so the list of writes below starts with its first
    // chunk.
    f.sim.clearRequests();
    f.engine.getConfigDownload(0x100, data);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigDownloadDone), 10000);
    QCOMPARE(f.sim.configMemory().mid(0x100, 40), data);
    QList<QByteArray> writes;
    for (const QByteArray &p : f.sim.requests())
        if (quint8(p.at(0)) == CmdWriteRam && (writes.isEmpty() || writes.last() != p)) // a resent chunk once
            writes.append(p);
    // The 40 bytes split into 16, 16 and 8. The closing write without data goes to 0x100 + 40,
    // which is 0x128.
    QCOMPARE(writes, (QList<QByteArray>{CommonDeal::writeRamPayload(0x100, data.left(16)),
                                        CommonDeal::writeRamPayload(0x110, data.mid(16, 16)),
                                        CommonDeal::writeRamPayload(0x120, data.mid(32)),
                                        CommonDeal::writeRamPayload(0x128, QByteArray())}));
    // Progress counts the bytes written so far; the empty write adds none and reports 40 again.
    QCOMPARE(values<quint32>(progress), (QList<quint32>{16, 32, 40, 40}));
}

void TstCommThread::shortUploadChunksAreAskedAgain()
{
    LinkFixture f;
    QSignalSpy reset(&f.engine, &CommThread::setConfigResetInfo);
    QSignalSpy uploaded(&f.engine, &CommThread::setUploadConfigData);
    QVERIFY(f.open());
    QTRY_VERIFY(f.commands().size() >= 7);
    BoardSimFaults faults;
    faults.truncateBytes = 4; // every chunk arrives 4 bytes short
    f.sim.setFaults(faults);
    // With 64 bytes wanted, a chunk of 12 is neither whole nor the exact rest. Taking it would
    // shift everything after it, so the engine must ask for address 0 again.
    f.engine.getConfigUpload(0, 64);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigUploadFailed), 20000);
    QVERIFY(uploaded.isEmpty());
    int reads = 0;
    for (const QByteArray &p : f.sim.requests())
        if (quint8(p.at(0)) == CmdReadRam) {
            QCOMPARE(p, CommonDeal::readRamPayload(0)); // never moved past the first chunk
            ++reads;
        }
    // Asked again until given up (polls before it may already count).
    QVERIFY2(reads >= 5, qPrintable(QString::number(reads) + f.trace()));
}

void TstCommThread::flashDownload()
{
    BoardSimOptions o = LinkFixture::quietOptions();
    o.flashPageSize = 1024;
    LinkFixture f(o);
    QSignalSpy isp(&f.engine, &CommThread::setIspInfo);
    QSignalSpy ispProgress(&f.engine, &CommThread::setIspProgress);
    QVERIFY(f.open());
    const auto seen = [&isp](CommThread::IspInfo code) { return values<CommThread::IspInfo>(isp).contains(code); };

    f.engine.gotoBootLoader();
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::GotoBootLoaderSent), 5000);

    QByteArray image(1000, '\0');
    // Neighbouring bytes differ, so swapped or shifted packets show in the comparison with the
    // flash.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i ^ 0x5A);
    const quint32 start = o.flashStart;
    // The flash has to be erased before it is written; two pages of 1024 bytes leave room beyond
    // the 1000 of the image.
    f.engine.clearFlash(start, 2, 1024);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::FlashClearDone), 10000);
    f.engine.writeFlash(start, image, 128);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::FlashWriteDone), 20000);
    QCOMPARE(f.sim.flash().left(image.size()), image);

    // Packets of 128 bytes, the last one short, then one with no data.
    QList<int> packets;
    for (const QByteArray &p : f.sim.requests())
        if (quint8(p.at(0)) == CmdWriteFlash)
            packets.append(p.size() - 7);
    // The 7 taken off above are the command, the length and the four address bytes. 1000 is 7 *
    // 128 + 104, so the last packet with data holds 104. Looking only at the end keeps resent
    // earlier packets out of the comparison.
    QCOMPARE(packets.mid(packets.size() - 3), (QList<int>{128, 104, 0}));

    const quint32 crc = BootLoader::imageCrc32(image);
    // One flipped bit in the checksum: the board must refuse the image, and the engine must report
    // that as a failure.
    f.engine.flashDone(1, 2, start, start + 1000, 1000, crc ^ 1);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::ExitBootLoaderFailed), 5000);

    // The boot loader is entered anew before the second attempt, this time with the right
    // checksum.
    f.engine.gotoBootLoader();
    f.engine.flashDone(1, 2, start, start + 1000, 1000, crc);
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::ExitBootLoaderOk), 5000);
    QCOMPARE(values<quint32>(ispProgress).last(), 1024u);

    // An exit left unanswered is no failed check: it is asked again past the
    // eleven sends after which other requests are given up, and a late answer
    // completes it.
    BoardSimFaults exitUnanswered;
    exitUnanswered.exitUnanswered = true;
    f.sim.setFaults(exitUnanswered);
    // Drops the results of the two exits above, which would otherwise satisfy or spoil the checks
    // that follow.
    isp.clear();
    f.engine.gotoBootLoader();
    f.engine.flashDone(1, 2, start, start + 1000, 1000, crc);
    // Calls the engine's timerOut every 20 ms from the test, so that its waits run out within the
    // time limits used here.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &f.engine, &CommThread::timerOut);
    tick.start(20);
    const auto exits = [&f] { return f.commands().count(CmdExitBootLoader); };
    // Exits sent earlier are in the same request list, so only the growth beyond this count is
    // measured.
    const int before = exits();
    // A failure report also ends the wait, so a broken run stops at once instead of after 40
    // seconds; the next line then tells the two cases apart.
    QTRY_VERIFY_WITH_TIMEOUT(exits() > before + 11 || seen(CommThread::ExitBootLoaderFailed), 40000);
    QVERIFY(!seen(CommThread::ExitBootLoaderFailed) && !seen(CommThread::ExitBootLoaderOk));
    // The board answers again: the next exit sent completes the operation that has been pending
    // all the time.
    f.sim.setFaults(BoardSimFaults());
    QTRY_VERIFY_WITH_TIMEOUT(seen(CommThread::ExitBootLoaderOk), 5000);
    QVERIFY(!seen(CommThread::ExitBootLoaderFailed));
}

void TstCommThread::giveUpAfterElevenUnanswered()
{
    LinkFixture f;
    BoardSimFaults silent;
    silent.silent = true;
    // Set before the port opens, so the board does not answer even the first request.
    f.sim.setFaults(silent);
    QVERIFY(f.open());
    QString events; // S: reboot sent, C: clear log given up, R: reboot given up
    // Both signals write into one string, because two separate spies would not show which report
    // came first.
    connect(&f.engine, &CommThread::setConfigResetInfo, this, [&events](CommThread::ConfigResetInfo info) {
        if (info == CommThread::RebootSent)
            events += QLatin1Char('S');
        else if (info == CommThread::RebootFailed)
            events += QLatin1Char('R');
    });
    connect(&f.engine, &CommThread::setLogInfo, this, [&events](CommThread::LogStateInfo info) {
        // The small letter does not occur in the pattern below, so a report that the clear log was
        // sent fails the test.
        if (info == CommThread::ClearLogSent)
            events += QLatin1Char('s');
        else if (info == CommThread::ClearLogFailed)
            events += QLatin1Char('C');
    });
    f.engine.getMcuReset();
    f.engine.getClearLog();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &f.engine, &CommThread::timerOut);
    tick.start(20);

    // The reboot goes out first, but the clear log is given up first; then
    // the reboot. The reboot is not sent again while its first request may
    // still be answered: only once it has waited long with nothing answered.
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QLatin1Char('R')), 20000);
    // SCR and SCSR match. SRC does not, since the clear log has to be given up before the reboot.
    QVERIFY2(QRegularExpression(QStringLiteral("^S+CS*R$")).match(events).hasMatch(), qPrintable(events));
}

void TstCommThread::giveUpTakesTheBatteryReadsTogether()
{
    LinkFixture f;
    BoardSimFaults silent;
    silent.silent = true;
    f.sim.setFaults(silent);
    QSignalSpy state(&f.engine, &CommThread::setBatteryInfoState);
    QVERIFY(f.open());
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &f.engine, &CommThread::timerOut);
    tick.start(20);
    f.engine.getBatteryInfo();

    // Eleven unanswered reads give up all four at once: the polls come back,
    // not the next read.
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::BatteryInfo>(state).contains(CommThread::BatteryInfoReadFailed), 10000);
    // Marks how many requests the board had received by the time the failure was seen. At least
    // six more must follow, which shows that the engine keeps working after giving up.
    const int given = f.commands().size();
    QTRY_VERIFY_WITH_TIMEOUT(f.commands().size() >= given + 6, 30000);
    // The first two are left out, because a request may already have been on its way when the
    // failure was reported.
    const QList<quint8> later = f.commands().mid(given + 2);
    for (quint8 read : {CmdManufacturer, CmdModel, CmdProductionTime, CmdBmsModelNumber})
        QVERIFY2(!later.contains(read), f.trace().constData());
    // Four reads were waiting, but the user asked for one operation and gets one failure.
    QCOMPARE(values<CommThread::BatteryInfo>(state).count(CommThread::BatteryInfoReadFailed), 1);
}

void TstCommThread::recoversFromDroppedAndCorruptReplies()
{
    LinkFixture f;
    BoardSimFaults faults;
    faults.dropEvery = 3;
    faults.corruptEvery = 4;
    // The noise contains 3a 03, the two bytes that request frames start with, so the receiver must
    // also get past what looks like the beginning of a frame.
    faults.noise = QByteArray::fromHex("00ff3a0300");
    f.sim.setFaults(faults);
    QSignalSpy voltage(&f.engine, &CommThread::setTotalVoltage);
    QSignalSpy info(&f.engine, &CommThread::setLogInfo);
    QVERIFY(f.open());
    f.engine.getReadLog(1, 8);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::LogStateInfo>(info).contains(CommThread::ReadLogDone), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!voltage.isEmpty(), 10000);
    // The errors are reported even though the log read ends well: recovering does not hide them.
    QVERIFY(values<CommThread::PortInfo>(f.portInfo).contains(CommThread::LinkError));

    f.sim.setFaults(BoardSimFaults());
    // Counted from here, so that only values read after the faults ended can satisfy the wait.
    const int before = voltage.size();
    QTRY_VERIFY_WITH_TIMEOUT(voltage.size() >= before + 3, 10000);
}

void TstCommThread::disconnectReportsDroppedOperations()
{
    LinkFixture f;
    BoardSimFaults silent;
    silent.silent = true;
    f.sim.setFaults(silent);
    QSignalSpy calibration(&f.engine, &CommThread::setCalibrationInfo);
    QSignalSpy logInfo(&f.engine, &CommThread::setLogInfo);
    QSignalSpy reset(&f.engine, &CommThread::setConfigResetInfo);
    QVERIFY(f.open());
    // Three operations of different kinds are pending when the disconnect comes. None can finish
    // with a silent board, so each must end in its own failure report, or the window that started
    // it would wait forever.
    f.engine.getCellVoltage({3300});
    f.engine.getReadLog(1, 10);
    f.engine.getConfigDownload(0, QByteArray(32, 'x'));
    f.engine.getPortHandle(CommThread::DisconnectBms);
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::LogStateInfo>(logInfo).contains(CommThread::ReadLogFailed), 5000);
    QTest::qWait(200); // several not-connected passes
    // Exactly one each: dropping an operation must also clear it, or the following passes would
    // report it again.
    QCOMPARE(values<CommThread::CalibrationInfo>(calibration).count(CommThread::VoltageCalibrationFailed), 1);
    QCOMPARE(values<CommThread::LogStateInfo>(logInfo).count(CommThread::ReadLogFailed), 1);
    QCOMPARE(values<CommThread::ConfigResetInfo>(reset).count(CommThread::ConfigDownloadFailed), 1);
    QVERIFY(values<CommThread::PortInfo>(f.portInfo).contains(CommThread::BmsDisconnected));
}

void TstCommThread::disconnectReportsInFailOrder()
{
    LinkFixture f;
    BoardSimFaults silent;
    silent.silent = true;
    f.sim.setFaults(silent);
    QSignalSpy calibration(&f.engine, &CommThread::setCalibrationInfo);
    QSignalSpy state(&f.engine, &CommThread::setBatteryInfoState);
    QVERIFY(f.open());
    // Sent first, the save is reported after the voltage calibration; the
    // battery information read not yet begun fails once.
    f.engine.getSaveCalibrationToRom();
    f.engine.getCellVoltage({3300});
    f.engine.getBatteryInfo();
    f.engine.getPortHandle(CommThread::DisconnectBms);

    // The silent board is reported not connected all along: wait for the
    // failures themselves.
    const auto failed = [&calibration] {
        QList<CommThread::CalibrationInfo> codes = values<CommThread::CalibrationInfo>(calibration);
        codes.removeAll(CommThread::SaveCalibrationSent);
        codes.removeAll(CommThread::VoltageCalibrationSent);
        return codes;
    };
    QTRY_COMPARE_WITH_TIMEOUT(failed(), (QList<CommThread::CalibrationInfo>{CommThread::VoltageCalibrationFailed,
                                                                           CommThread::SaveCalibrationFailed}),
                              10000);
    // The whole list is compared: a busy report would show up here as well, as would a second
    // failure.
    QTRY_COMPARE_WITH_TIMEOUT(values<CommThread::BatteryInfo>(state),
                              QList<CommThread::BatteryInfo>{CommThread::BatteryInfoReadFailed}, 10000);
}

void TstCommThread::linkWatchdog()
{
    LogSink sink;
    // The engine's thread is not started and no port is opened, so nothing can answer and only the
    // watchdog reports.
    CommThread engine(&sink);
    int errors = 0;
    connect(&engine, &CommThread::setPortInfo, this, [&errors](CommThread::PortInfo info) {
        if (info == CommThread::LinkError)
            ++errors;
    });
    // Without a reply the first report comes after the connect's interval,
    // then one after each repeat's.
    engine.setWatchdogIntervals(50, 100);
    engine.getPortHandle(CommThread::ConnectBms);
    QTRY_VERIFY_WITH_TIMEOUT(errors >= 2, 30000);
    engine.getPortHandle(CommThread::DisconnectBms);
    const int seen = errors;
    // A port may still deliver a state that was on its way. It must neither count as an error nor
    // set the watchdog going again.
    engine.comState(ComPort::ReadTimeout); // a port's late word after the disconnect
    // Stopped by the disconnect: no report in ten of the repeat's intervals.
    QTest::qWait(1000);
    QCOMPARE(errors, seen);
}

void TstCommThread::openFailure()
{
    LogSink sink;
    CommThread engine(&sink);
    QSignalSpy info(&engine, &CommThread::setPortInfo);
    // The name and the open request are handed over before the thread runs; it finds them when it
    // starts.
    engine.getComNameBaudSignal(QStringLiteral("/dev/no-such-port"), QStringLiteral("9600"));
    engine.getPortHandle(CommThread::OpenPort);
    engine.start();
    QTRY_VERIFY(values<CommThread::PortInfo>(info).contains(CommThread::PortOpenError));
    engine.getPortHandle(CommThread::ClosePort);
    // The close request ends the thread. Its report may still be waiting in the event queue then,
    // which is why the line after this one waits as well.
    QVERIFY(engine.wait(5000));
    QTRY_VERIFY(values<CommThread::PortInfo>(info).contains(CommThread::PortClosed));
}

void TstCommThread::serialPortWritesEveryRequest()
{
    BoardSim sim(LinkFixture::quietOptions());
    QVERIFY(sim.start());
    BoardSimFaults slow;
    // The delay keeps the worker busy with the first reply long enough for the other requests to
    // arrive in the meantime.
    slow.replyDelayMs = 150;
    sim.setFaults(slow);
    {
        // The port's own thread emits: counted there, read here.
        std::atomic<int> states{0};
        auto port = std::make_unique<ComPort>();
        connect(port.get(), &ComPort::comState, this, [&states] { ++states; }, Qt::DirectConnection);
        port->setPortSettings(sim.portName(), 115200, 1000);
        // An empty request makes the worker open the port without sending anything, so the board's
        // request list stays empty.
        QCOMPARE(port->queueRequest(QByteArray()), 2); // opens the port
        QTRY_VERIFY(states >= 2); // opened; the empty request wrote nothing
        // Handed over while the worker waits for the first reply: every one
        // is written, in order, and every reply handed on, in order.
        QCOMPARE(port->queueRequest(makePayload(CmdVersion)), 2);
        // Waits until the first request has reached the board; from then on its reply is 150 ms
        // away.
        QTRY_COMPARE(sim.requests().size(), 1);
        for (quint8 command : {CmdTime, CmdEqualization, CmdSerialNumber})
            QCOMPARE(port->queueRequest(makePayload(command)), 2);
        QList<QByteArray> replies;
        // Replies may come in several portions, and what was taken is not handed out again, so
        // they are added up until all four are there.
        QTRY_VERIFY_WITH_TIMEOUT((replies += port->takeReplies()).size() >= 4, 5000);
        QList<quint8> replied;
        for (const QByteArray &r : qAsConst(replies))
            replied.append(quint8(r.at(0)));
        QCOMPARE(replied, (QList<quint8>{CmdVersion, CmdTime, CmdEqualization, CmdSerialNumber}));
        port.reset();
    }
    QList<quint8> commands;
    for (const QByteArray &p : sim.requests())
        commands.append(quint8(p.at(0)));
    QCOMPARE(commands, (QList<quint8>{CmdVersion, CmdTime, CmdEqualization, CmdSerialNumber}));

    // A request handed over just before the port closes still goes out.
    {
        // Declared before the port, so that the counter outlives the thread that increments it.
        std::atomic<int> states{0};
        auto port = std::make_unique<ComPort>();
        connect(port.get(), &ComPort::comState, this, [&states] { ++states; }, Qt::DirectConnection);
        port->setPortSettings(sim.portName(), 115200, 1000);
        port->queueRequest(QByteArray());
        QTRY_VERIFY(states >= 2);
        port->queueRequest(makePayload(CmdVersion));
        port->queueRequest(makePayload(CmdGotoBootLoader, QByteArray(4, '\0')));
        // The port goes away right after the two requests are queued, while the first reply is
        // still held back. Both must be written before the worker ends, or a command sent just
        // before closing would be lost.
        port.reset();
    }
    // The simulator may take in the last bytes only after the port is gone, so this waits instead
    // of looking once.
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests().contains(makePayload(CmdGotoBootLoader, QByteArray(4, '\0'))), 3000);
}

void TstCommThread::writeReportSaysWhetherAReplyFollows_data()
{
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<int>("corruptEvery");
    QTest::addColumn<bool>("holdsReply");
    QTest::newRow("prompt reply") << 0 << 0 << true;
    QTest::newRow("late reply") << 150 << 0 << false; // reported before the reply comes
    // With a value of 1 every reply is spoiled, so none can be announced as following.
    QTest::newRow("spoiled reply") << 0 << 1 << false; // nothing follows the write's report
}

// The engine posts a write's reports at once unless the reply follows in the
// same breath and takes them along.
void TstCommThread::writeReportSaysWhetherAReplyFollows()
{
    QFETCH(int, replyDelayMs);
    QFETCH(int, corruptEvery);
    QFETCH(bool, holdsReply);
    BoardSim sim(LinkFixture::quietOptions());
    QVERIFY(sim.start());
    BoardSimFaults faults;
    faults.replyDelayMs = replyDelayMs;
    faults.corruptEvery = corruptEvery;
    sim.setFaults(faults);
    std::atomic<int> holding{0};
    std::atomic<int> notHolding{0};
    std::atomic<int> states{0};
    auto port = std::make_unique<ComPort>();
    ComPort *const p = port.get();
    // The direct connection runs this in the port's thread while the report is being made. Asked
    // any later, holdsReply could already have changed.
    connect(p, &ComPort::comState, this, [&, p](ComPort::ComState state) {
        ++states;
        if (state == ComPort::DataWritten)
            ++(p->holdsReply() ? holding : notHolding);
    }, Qt::DirectConnection);
    port->setPortSettings(sim.portName(), 115200, 1000);
    port->queueRequest(QByteArray());
    QTRY_VERIFY(states >= 2);
    port->queueRequest(makePayload(CmdVersion));
    // One request gives exactly one write report, in one of the two counters.
    QTRY_VERIFY_WITH_TIMEOUT(holding + notHolding == 1, 3000);
    // Opening and the empty request gave two states; the write and the end of the read make four.
    QTRY_VERIFY(states >= 4); // the read is reported too
    port.reset();
    // Just one write was counted, so this is 1 or 0, and 0 means that it was counted as not
    // holding a reply.
    QCOMPARE(holding.load(), int(holdsReply));
}

void TstCommThread::logFollowsTheWire_data()
{
    QTest::addColumn<int>("replyDelayMs");
    QTest::addColumn<int>("requests");
    QTest::addColumn<double>("fewestBatches"); // per request
    QTest::addColumn<double>("mostBatches");
    // The write's reports go with the reply's: the GUI thread wakes once.
    // Its bound leaves room for replies made late by a busy machine.
    QTest::newRow("prompt replies") << 0 << 30 << 0.9 << 1.75;
    // The write is reported before its reply comes.
    QTest::newRow("late replies") << 150 << 6 << 1.5 << 2.5;
}

// A write and its reply reach the log as they happened on the wire, whether
// the write is reported with the reply or ahead of a late one, and the GUI
// thread is woken for them once, or twice when the reply is late.
void TstCommThread::logFollowsTheWire()
{
    QFETCH(int, replyDelayMs);
    QFETCH(int, requests);
    QFETCH(double, fewestBatches);
    QFETCH(double, mostBatches);
    LinkFixture f;
    BoardSimFaults faults;
    faults.replyDelayMs = replyDelayMs;
    f.sim.setFaults(faults);
    // As an event filter on the engine this sees the events delivered to it in the GUI thread, and
    // so how often that thread is woken.
    EventCounter batches;
    f.engine.installEventFilter(&batches);
    QVERIFY(f.open());
    // Four lines are two requests with their replies. Counting starts after them, so that opening
    // the port does not distort the ratio.
    QTRY_VERIFY_WITH_TIMEOUT(f.log.lines.size() >= 4, 10000);
    const int lines0 = f.log.lines.size();
    const int batches0 = batches.count;
    QTRY_VERIFY_WITH_TIMEOUT(f.log.lines.size() >= lines0 + 2 * requests, 10000);
    // Two log lines make one request, so the growth in lines is halved. For example, 33 events
    // over 60 new lines give 1.1 per request, within the bounds for prompt replies.
    const double perRequest = (batches.count - batches0) / ((f.log.lines.size() - lines0) / 2.0);
    QVERIFY2(perRequest >= fewestBatches && perRequest <= mostBatches, qPrintable(QString::number(perRequest)));
    // Closed before the log is copied, so that no line is added between the checks.
    f.close();
    const QStringList lines = f.log.lines;
    // Lines are taken in pairs; a last write whose reply no longer came is left out by the
    // condition.
    for (int i = 0; i + 1 < lines.size(); i += 2) {
        QVERIFY2(lines.at(i).startsWith(QStringLiteral("com write :")), qPrintable(lines.mid(i, 2).join(QLatin1Char('|'))));
        QVERIFY2(lines.at(i + 1).startsWith(QStringLiteral("com valid read :")),
                 qPrintable(lines.mid(i, 2).join(QLatin1Char('|'))));
        // The reply answers the request: same command byte.
        QCOMPARE(lines.at(i + 1).mid(16, 2), lines.at(i).mid(17, 2));
    }
}

void TstCommThread::logHidesMemoryContents()
{
    LinkFixture f;
    QByteArray memory(64, '\0');
    memory.replace(0, 8, QByteArray::fromHex("c0ffee0badc0ffee"));
    // The pattern lies in the first eight bytes, and the download below writes at 0x40, so each
    // operation has data of its own to look for.
    f.sim.setConfigMemory(memory.leftJustified(1024, '\0'));
    QSignalSpy reset(&f.engine, &CommThread::setConfigResetInfo);
    QSignalSpy uploaded(&f.engine, &CommThread::setUploadConfigData);
    QVERIFY(f.open());
    f.engine.getConfigDownload(0x40, QByteArray::fromHex("deadbeefdeadbeef"));
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigDownloadDone), 5000);
    f.engine.getConfigUpload(0, 16);
    QTRY_VERIFY_WITH_TIMEOUT(uploaded.size() == 1, 5000);
    QTRY_VERIFY(f.log.lines.size() > 10);
    // Searched as one text, so that the data is found in whichever line it might appear.
    const QString all = f.log.lines.join(QLatin1Char('\n'));
    QVERIFY(!all.contains(QStringLiteral("deadbeef")));
    QVERIFY(!all.contains(QStringLiteral("c0ffee")));
    // The header stays readable: command 12, length 000c, address 0040 and count 0008. Only the
    // data is replaced by its size.
    QVERIFY(all.contains(QStringLiteral("com write :3a030612000c00400008 <8 data bytes>")));
    QVERIFY(all.contains(QStringLiteral("com valid read :11001400000010 <16 data bytes>")));
    // Requests that carry no memory contents are logged in full, here a read of the cell voltages.
    QVERIFY(all.contains(QStringLiteral("com write :3a0306a10000")));
}

void TstCommThread::signalsComeFromTheGuiThread()
{
    // Receivers connected directly (spies among them) must never run in two
    // threads at once: reports of the engine thread arrive in the GUI thread.
    QThread *const gui = QThread::currentThread();
    // Atomic because the counters would be touched by two threads in just the case this test is
    // meant to catch.
    std::atomic<int> seen{0};
    std::atomic<int> elsewhere{0};
    LinkFixture f;
    // Connected directly, this runs in whichever thread emits, so the current thread shows where
    // the signal came from.
    const auto note = [&] { ++(QThread::currentThread() == gui ? seen : elsewhere); };
    connect(&f.engine, &CommThread::setPortInfo, this, note, Qt::DirectConnection);
    connect(&f.engine, &CommThread::addLog, this, note, Qt::DirectConnection);
    connect(&f.engine, &CommThread::setCalibrationInfo, this, note, Qt::DirectConnection);
    connect(&f.engine, &CommThread::setLogInfo, this, note, Qt::DirectConnection);
    QSignalSpy calibration(&f.engine, &CommThread::setCalibrationInfo);
    QSignalSpy logInfo(&f.engine, &CommThread::setLogInfo);
    QVERIFY(f.open());
    f.engine.getCellVoltage({3300});
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::CalibrationInfo>(calibration).contains(CommThread::VoltageCalibrationOk), 5000);
    BoardSimFaults silent;
    silent.silent = true;
    // The board falls silent only after one calibration has succeeded, so reports of success and
    // of failure are both covered.
    f.sim.setFaults(silent);
    f.engine.getReadLog(1, 10);
    f.engine.getPortHandle(CommThread::DisconnectBms); // the dropped read reports from the engine thread
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::LogStateInfo>(logInfo).contains(CommThread::ReadLogFailed), 5000);
    f.close();
    QVERIFY(values<CommThread::PortInfo>(f.portInfo).contains(CommThread::PortClosed));
    // Without this, the check after it would also pass if no signal had arrived at all.
    QVERIFY(seen > 10);
    QCOMPARE(elsewhere.load(), 0);
}

void TstCommThread::destroyedWhileRunning()
{
    // Not closed first: the engine stops its thread before its members go.
    BoardSim sim(LinkFixture::quietOptions());
    QVERIFY(sim.start());
    // The engine keeps a pointer to the sink, so the sink is declared first and goes last.
    LogSink sink;
    auto engine = std::make_unique<CommThread>(&sink);
    engine->getComNameBaudSignal(sim.portName(), QStringLiteral("115200"));
    engine->getPortHandle(CommThread::OpenPort);
    engine->start();
    engine->getPortHandle(CommThread::ConnectBms);
    // Three requests show that the thread is in the middle of its work when the engine is
    // destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests().size() >= 3, 5000);
    engine.reset();
    const int sent = sim.requests().size();
    // A thread that was still running would go on polling and send more within this time.
    QTest::qWait(300);
    QCOMPARE(sim.requests().size(), sent);
}

// Queued signals and timers need the application object and its event loop, which this main
// provides.
QTEST_MAIN(TstCommThread)
#include "tst_commthread.moc"
