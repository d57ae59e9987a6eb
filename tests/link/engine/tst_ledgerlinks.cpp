#include <QtTest>

#include "anylinkfixture.h"
#include "bootloader.h"
#include "boardprotocol.h"
#include "charlist.h"
#include "logvalues.h"
#include "serialframe.h"
#include "spyvalues.h"

#include <ctime>

using namespace BoardProtocol;

namespace {

const struct
{
    PortKind kind;
    const char *text;
} links[] = {{SerialPortKind, "serial"}, {ECanPortKind, "ECanVci"}, {AdapterPortKind, "own adapter"}};

// The links this run covers: VOLTARO_TEST_LINK names one (serial, ECanVci,
// own_adapter), so that the three tables can run side by side; unset, all three.
bool covered(const char *link)
{
    const QByteArray only = qgetenv("VOLTARO_TEST_LINK");
    return only.isEmpty() || only == QByteArray(link).replace(' ', '_');
}

void addLinkRows()
{
    AnyLinkFixture::addKindColumn();
    for (const auto &link : links)
        if (covered(link.text))
            QTest::addRow("%s", link.text) << link.kind;
}

// One request at a time, each answer 50 to 1500 ms after its request, and a
// share of the answers lost, from a seed.
BoardSimFaults jitteredLossy(quint32 seed, int lossPercent)
{
    BoardSimFaults f;
    f.oneAtATime = true;
    f.replyDelayMs = 50;
    f.jitterMs = 1450;
    f.lossPercent = lossPercent;
    f.seed = seed;
    return f;
}

void addSeededRows(const char *name)
{
    AnyLinkFixture::addKindColumn();
    QTest::addColumn<quint32>("seed");
    quint32 seed = 7;
    for (const auto &link : links) {
        if (covered(link.text))
            QTest::addRow("%s, %s, seed %u", link.text, name, seed) << link.kind << seed;
        seed += 14;
    }
}

} // namespace

// What the ledger of requests in flight guarantees on every link, against a
// board with jittered answers, lost answers and answers in two parts: each
// reply is taken for the request it answers, and success is reported only
// for what the board holds.
class TstLedgerLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void logReadExact_data();
    void logReadExact();
    void configTransferExact_data();
    void configTransferExact();
    void flashWriteAfterLostAcks_data() { addLinkRows(); }
    void flashWriteAfterLostAcks();
    void secondWriteWins_data();
    void secondWriteWins();
    void splitReplyTakenWhole();
    void giveUpAfterSilence_data() { addLinkRows(); }
    void giveUpAfterSilence();
    void paceAfterFreeze_data() { addLinkRows(); }
    void paceAfterFreeze();
};


void TstLedgerLinks::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

void TstLedgerLinks::logReadExact_data()
{
    addSeededRows("10 % lost");
}

// Each record once, in order, all of them, and nothing reported after the end.
void TstLedgerLinks::logReadExact()
{
    QFETCH(PortKind, kind);
    QFETCH(quint32, seed);
    BoardSimOptions options = LinkFixture::quietOptions();
    options.eventLogLength = 40;
    AnyLinkFixture link(kind, options);
    QSignalSpy rows(&link.engine(), &CommThread::setLog);
    QSignalSpy info(&link.engine(), &CommThread::setLogInfo);
    QVERIFY2(link.open(), link.trace().constData());
    link.setFaults(jitteredLossy(seed, 10));
    link.engine().getReadLog(1, 40);
    const auto states = [&info] { return values<CommThread::LogStateInfo>(info); };
    QTRY_VERIFY2_WITH_TIMEOUT(states().contains(CommThread::ReadLogDone) || states().contains(CommThread::ReadLogFailed),
                              link.trace().constData(), 120000);
    QList<quint64> expected;
    for (int i = 1; i <= 40; ++i)
        expected.append(3000 + 10 * quint64(i));
    QCOMPARE(logValues(rows), expected);
    QTest::qWait(1500); // late answers still on their way
    QCOMPARE(states().count(CommThread::ReadLogDone), 1);
    QCOMPARE(states().last(), CommThread::ReadLogDone);
    QVERIFY(!states().contains(CommThread::ReadLogFailed));
}

void TstLedgerLinks::configTransferExact_data()
{
    addSeededRows("10 % lost");
}

// 2 KiB into the configuration memory and back, byte for byte.
void TstLedgerLinks::configTransferExact()
{
    QFETCH(PortKind, kind);
    QFETCH(quint32, seed);
    BoardSimOptions options = LinkFixture::quietOptions();
    options.configMemorySize = 4096;
    AnyLinkFixture link(kind, options);
    QSignalSpy reset(&link.engine(), &CommThread::setConfigResetInfo);
    QSignalSpy uploaded(&link.engine(), &CommThread::setUploadConfigData);
    QVERIFY2(link.open(), link.trace().constData());
    BoardSimFaults faults = jitteredLossy(seed, 10);
    faults.replyDelayMs = 0;
    faults.jitterMs = 20;
    link.setFaults(faults);
    QByteArray image(2048, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char((i * 37 + 11) ^ (i >> 8));
    const auto seen = [&reset](CommThread::ConfigResetInfo code) {
        return values<CommThread::ConfigResetInfo>(reset).contains(code);
    };
    link.engine().getConfigDownload(0x100, image);
    QTRY_VERIFY2_WITH_TIMEOUT(seen(CommThread::ConfigDownloadDone) || seen(CommThread::ConfigDownloadFailed),
                              link.trace().constData(), 120000);
    QVERIFY(!seen(CommThread::ConfigDownloadFailed));
    QCOMPARE(link.configMemory().mid(0x100, image.size()), image);

    link.engine().getConfigUpload(0x100, quint16(image.size()));
    QTRY_VERIFY2_WITH_TIMEOUT(!uploaded.isEmpty() || seen(CommThread::ConfigUploadFailed), link.trace().constData(),
                              120000);
    QVERIFY(!seen(CommThread::ConfigUploadFailed));
    QCOMPARE(uploaded.first().first().toByteArray(), image);
}

// A prompt boot loader that loses every fourth write acknowledgement: the
// packet goes again once its answer time is out, never twice in a row
// acknowledged by one answer, and the write takes at most 5 s longer than
// without losses.
void TstLedgerLinks::flashWriteAfterLostAcks()
{
    QFETCH(PortKind, kind);
    BoardSimOptions options = LinkFixture::quietOptions();
    options.flashPageSize = 1024;
    AnyLinkFixture link(kind, options);
    QSignalSpy isp(&link.engine(), &CommThread::setIspInfo);
    QVERIFY2(link.open(), link.trace().constData());
    const auto count = [&isp](CommThread::IspInfo code) { return values<CommThread::IspInfo>(isp).count(code); };
    link.engine().gotoBootLoader();
    QTRY_VERIFY_WITH_TIMEOUT(count(CommThread::GotoBootLoaderSent) == 1, 10000);

    QByteArray image(2048, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + (i >> 7));
    const quint32 start = options.flashStart;
    qint64 lossFreeMs = 0;
    for (int lossy = 0; lossy < 2; ++lossy) {
        link.engine().clearFlash(start, 2, 1024);
        QTRY_VERIFY2_WITH_TIMEOUT(count(CommThread::FlashClearDone) == lossy + 1, link.trace().constData(), 20000);
        BoardSimFaults faults;
        if (lossy) {
            faults.dropEvery = 4;
            faults.dropCommand = CmdWriteFlashReply;
        }
        link.setFaults(faults);
        QElapsedTimer took;
        took.start();
        link.engine().writeFlash(start, image, 128);
        QTRY_VERIFY2_WITH_TIMEOUT(count(CommThread::FlashWriteDone) == lossy + 1, link.trace().constData(), 60000);
        if (!lossy)
            lossFreeMs = took.elapsed();
        else
            QVERIFY2(took.elapsed() <= lossFreeMs + 5000,
                     qPrintable(QStringLiteral("%1 ms, without losses %2 ms").arg(took.elapsed()).arg(lossFreeMs)));
        QCOMPARE(link.flash().left(image.size()), image);
        link.setFaults(BoardSimFaults());
    }
    link.engine().flashDone(1, 2, start, start + quint32(image.size()), quint32(image.size()),
                            BootLoader::imageCrc32(image));
    QTRY_VERIFY2_WITH_TIMEOUT(count(CommThread::ExitBootLoaderOk) == 1, link.trace().constData(), 20000);
}

void TstLedgerLinks::secondWriteWins_data()
{
    AnyLinkFixture::addKindColumn();
    QTest::addColumn<QString>("what");
    for (const auto &link : links)
        for (const char *what : {"current", "manufacturer", "configuration"})
            if (covered(link.text))
                QTest::addRow("%s, %s", link.text, what) << link.kind << QString::fromLatin1(what);
}

// A board that answers 1.5 s late; a second write of the same kind with other
// contents asked for as soon as the first has gone out. Success is reported
// only for the second, and then the board holds it.
void TstLedgerLinks::secondWriteWins()
{
    QFETCH(PortKind, kind);
    QFETCH(QString, what);
    AnyLinkFixture link(kind);
    QSignalSpy calibration(&link.engine(), &CommThread::setCalibrationInfo);
    QSignalSpy battery(&link.engine(), &CommThread::setBatteryInfoState);
    QSignalSpy reset(&link.engine(), &CommThread::setConfigResetInfo);
    QVERIFY2(link.open(), link.trace().constData());
    BoardSimFaults late;
    late.replyDelayMs = 1500;
    link.setFaults(late);
    const auto boardHas = [&link](quint8 command) {
        for (const QByteArray &r : link.requests())
            if (quint8(r.at(0)) == command && r.size() > headerSize)
                return true;
        return false;
    };
    if (what == QLatin1String("current")) {
        link.engine().getCurrent(1111);
        QTRY_VERIFY_WITH_TIMEOUT(boardHas(CmdCurrent), 10000);
        link.engine().getCurrent(2222);
        QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::CalibrationInfo>(calibration).contains(CommThread::CurrentCalibrationOk),
                                  link.trace().constData(), 30000);
        QCOMPARE(link.model().currentMa, 2222);
        QTest::qWait(2000);
        QCOMPARE(values<CommThread::CalibrationInfo>(calibration).count(CommThread::CurrentCalibrationOk), 1);
    } else if (what == QLatin1String("manufacturer")) {
        link.engine().setBatteryInfoManufacturer(toCharList("FIRST"));
        QTRY_VERIFY_WITH_TIMEOUT(boardHas(CmdManufacturer), 10000);
        link.engine().setBatteryInfoManufacturer(toCharList("SECOND"));
        QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::BatteryInfo>(battery).contains(CommThread::ManufacturerWritten),
                                  link.trace().constData(), 30000);
        QVERIFY2(link.model().manufacturer.startsWith("SECOND"), link.model().manufacturer.constData());
    } else {
        const QByteArray first(64, 'X');
        const QByteArray second(64, 'Y');
        link.engine().getConfigDownload(0, first);
        QTRY_VERIFY_WITH_TIMEOUT(boardHas(CmdWriteRam), 10000);
        link.engine().getConfigDownload(0, second);
        QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigDownloadDone),
                                  link.trace().constData(), 60000);
        QCOMPARE(link.configMemory().left(64), second);
    }
}

// A serial reply that arrives in two parts with 30 ms between them, cut at
// every place, is taken whole, even where a frame start shows in its data:
// a total voltage of 80,390 mV is the bytes 00 01 3A 06, and a current of 0
// after it reads as a frame length of 0.
void TstLedgerLinks::splitReplyTakenWhole()
{
    if (!covered("serial"))
        QSKIP("a serial framing case");
    BoardSimOptions options = LinkFixture::quietOptions();
    options.cellCount = 10;
    options.cellVoltageMv = 8039;
    options.currentMa = 0;
    AnyLinkFixture link(SerialPortKind, options);
    QSignalSpy voltage(&link.engine(), &CommThread::setTotalVoltage);
    QVERIFY2(link.open(), link.trace().constData());
    QTRY_VERIFY_WITH_TIMEOUT(!voltage.isEmpty(), 10000);
    QCOMPARE(voltage.last().first().toUInt(), 80390u);
    const int frameSize = makePayload(CmdBaseInfo, QByteArray(42, '\0')).size() + SerialFrame::overhead;
    for (int at = 1; at < frameSize; ++at) {
        BoardSimFaults split;
        split.split = true;
        split.splitAt = at;
        split.splitGapMs = 30;
        link.setFaults(split);
        const int before = voltage.size();
        QTRY_VERIFY2_WITH_TIMEOUT(voltage.size() >= before + 2, qPrintable(QStringLiteral("cut at %1").arg(at)), 10000);
        QCOMPARE(voltage.last().first().toUInt(), 80390u);
    }
}

// A board that answered 2.5 s late and then goes silent: the operation is
// given up after about 6 s, not after eleven sends at the slow pace.
void TstLedgerLinks::giveUpAfterSilence()
{
    QFETCH(PortKind, kind);
    AnyLinkFixture link(kind);
    QSignalSpy info(&link.engine(), &CommThread::setLogInfo);
    QSignalSpy codes(link.engine().codec(), &CommonDeal::readyRead);
    QVERIFY2(link.open(), link.trace().constData());
    BoardSimFaults slow;
    slow.oneAtATime = true;
    slow.replyDelayMs = 2500;
    link.setFaults(slow);
    const int before = codes.size();
    QTRY_VERIFY_WITH_TIMEOUT(codes.size() >= before + 2, 20000);
    BoardSimFaults silent = slow;
    silent.silent = true;
    link.setFaults(silent);
    QElapsedTimer took;
    took.start();
    link.engine().getClearLog();
    QTRY_VERIFY_WITH_TIMEOUT(values<CommThread::LogStateInfo>(info).contains(CommThread::ClearLogFailed), 30000);
    QVERIFY2(took.elapsed() < 12000, qPrintable(QString::number(took.elapsed())));
}

// After a freeze the board answers what waited; once it answers promptly
// again the poll is back at full pace.
void TstLedgerLinks::paceAfterFreeze()
{
    QFETCH(PortKind, kind);
    AnyLinkFixture link(kind);
    QSignalSpy codes(link.engine().codec(), &CommonDeal::readyRead);
    QVERIFY2(link.open(), link.trace().constData());
    QTRY_VERIFY_WITH_TIMEOUT(codes.size() >= 20, 10000);
    BoardSimFaults frozen;
    frozen.frozen = true;
    link.setFaults(frozen);
    QTest::qWait(4000); // longer than the poll tick and the serial read wait
    link.setFaults(BoardSimFaults());
    const int released = codes.size();
    QTRY_VERIFY_WITH_TIMEOUT(codes.size() > released, 10000);
    QTest::qWait(500); // the answers to what waited
    const int from = codes.size();
    QTest::qWait(2000);
    // A prompt board answers hundreds a second; the slow pace was one every few seconds.
    QVERIFY2(codes.size() - from >= 40, qPrintable(QString::number(codes.size() - from)));
}

QTEST_MAIN(TstLedgerLinks)
#include "tst_ledgerlinks.moc"
