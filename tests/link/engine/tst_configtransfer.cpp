#include <QtTest>

#include "anylinkfixture.h"
#include "spyvalues.h"
#include "boardprotocol.h"

#include <ctime>
#include <random>

using namespace BoardProtocol;

// Configuration images up to the end of the board's 16-bit configuration
// memory, through the engine on each link.
class TstConfigTransfer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void configImagesUpTo64KiB_data();
    void configImagesUpTo64KiB();
};

void TstConfigTransfer::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

namespace {

QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray out(n, Qt::Uninitialized);
    for (char &c : out)
        c = char(gen() & 0xFF);
    return out;
}

} // namespace

void TstConfigTransfer::configImagesUpTo64KiB_data()
{
    AnyLinkFixture::addKindColumn();
    QTest::addColumn<quint32>("start");
    QTest::addColumn<quint32>("length");
    // The CAN links carry far fewer requests a second than the serial one
    // (the virtual bus under the ECanVci layer a few dozen): the whole memory
    // goes over the own adapter too, the long image from 0x0100 only over
    // the serial link, and ECanVci takes the short images that end at the
    // end of the memory.
    const struct { quint32 start, length; const char *name; QList<PortKind> kinds; } ranges[] = {
        {0x0000, 0x10000, "0x0000 + 0x10000", {SerialPortKind, AdapterPortKind}},
        {0xFFF0, 0x10, "0xFFF0 + 0x10", {SerialPortKind, ECanPortKind, AdapterPortKind}},
        {0x0100, 0xFF00, "0x0100 + 0xFF00", {SerialPortKind}},
        {0xF000, 0x1000, "0xF000 + 0x1000", {SerialPortKind, ECanPortKind, AdapterPortKind}},
    };
    for (const auto &r : ranges) {
        for (PortKind kind : r.kinds) {
            const char *link = kind == SerialPortKind ? "serial" : kind == ECanPortKind ? "ECanVci" : "own adapter";
            QTest::addRow("%s, %s", link, r.name) << kind << r.start << r.length;
        }
    }
}

// Images that end at the end of the 16-bit memory: every chunk goes to its
// own address once, the transfer ends at start + length, and an upload of
// 65536 bytes, which the 16-bit length cannot ask for, fails.
void TstConfigTransfer::configImagesUpTo64KiB()
{
    QFETCH(PortKind, kind);
    QFETCH(quint32, start);
    QFETCH(quint32, length);
    BoardSimOptions o = LinkFixture::quietOptions();
    o.configMemorySize = 0x10000;
    AnyLinkFixture f(kind, o);
    const QByteArray before = randomBytes(0x10000, 1);
    f.setConfigMemory(before);
    QSignalSpy reset(&f.engine(), &CommThread::setConfigResetInfo);
    QSignalSpy uploaded(&f.engine(), &CommThread::setUploadConfigData);
    QVERIFY2(f.open(), f.trace().constData());

    const QByteArray image = randomBytes(int(length), start + length);
    f.engine().getConfigDownload(start, image);
    QTRY_VERIFY2_WITH_TIMEOUT(values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigDownloadDone),
                              f.trace().constData(), 240000);
    QVERIFY(!values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigDownloadFailed));
    QByteArray expected = before;
    expected.replace(int(start), int(length), image);
    QVERIFY(f.configMemory() == expected);
    QList<QByteArray> writes;
    for (const QByteArray &p : f.requests())
        if (quint8(p.at(0)) == CmdWriteRam && (writes.isEmpty() || writes.last() != p)) // a resent chunk once
            writes.append(p);
    QCOMPARE(writes.size(), int(length / ramChunkSize) + 1);
    QCOMPARE(writes.first(), CommonDeal::writeRamPayload(start, image.left(ramChunkSize)));
    QCOMPARE(writes.at(writes.size() - 2), CommonDeal::writeRamPayload(start + length - ramChunkSize, image.right(ramChunkSize)));
    QCOMPARE(writes.last(), CommonDeal::writeRamPayload(start + length, QByteArray()));

    reset.clear();
    const int asked = f.requests().size();
    f.engine().getConfigUpload(start, quint16(length));
    if (length == 0x10000) {
        QTRY_VERIFY(values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigUploadFailed));
        QVERIFY(!f.commands().mid(asked).contains(CmdReadRam));
        QVERIFY(uploaded.isEmpty());
        QVERIFY(!values<CommThread::ConfigResetInfo>(reset).contains(CommThread::ConfigUploadDone));
        return;
    }
    QTRY_VERIFY2_WITH_TIMEOUT(uploaded.size() == 1, f.trace().constData(), 240000);
    QVERIFY(uploaded.at(0).at(0).toByteArray() == image);
    QList<QByteArray> reads;
    for (const QByteArray &p : f.requests().mid(asked))
        if (quint8(p.at(0)) == CmdReadRam && (reads.isEmpty() || reads.last() != p))
            reads.append(p);
    // No read beyond the image, which would wrap to the start of the memory.
    QCOMPARE(reads.size(), int(length / ramChunkSize));
    QCOMPARE(reads.last(), CommonDeal::readRamPayload(start + length - ramChunkSize));
}

QTEST_MAIN(TstConfigTransfer)
#include "tst_configtransfer.moc"
