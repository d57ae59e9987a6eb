/*
 * Drives the board simulator through a real serial port, so that framing, timing and injected
 * faults are tested on the wire and not only in memory. A Bench starts the simulator and opens its
 * pty; a test then sends payloads, which request() wraps in frames, and reads back raw bytes or a
 * parsed reply. Options are fixed when the Bench is built, while faults and configuration memory
 * can be replaced on the running simulator. Requests without a reply are followed through
 * waitForRequests(), which must succeed before a test relies on the board's new state.
 */
#include <QtTest>

#include <QSerialPort>

#include "boardprotocol.h"
#include "serialframe.h"
#include "configimage.h"
#include "configmap.h"
#include "parametermapformat.h"
#include "boardsim.h"
#include "configmemory.h"

using namespace BoardProtocol;

// Lets the fault settings travel through a QTest column and QFETCH; it has to stand at global
// scope, ahead of the first addColumn<BoardSimFaults>().
Q_DECLARE_METATYPE(BoardSimFaults)

namespace {

// Literals are often split between fields, as in "1000040020" "0010"; the compiler joins them
// before the hex is decoded, so the split is for the reader and has no effect on the bytes.
QByteArray h(const char *hexDigits)
{
    return QByteArray::fromHex(hexDigits);
}

QByteArray request(const QByteArray &payload)
{
    return SerialFrame::build(SerialFrame::toolAddress, SerialFrame::boardAddress, payload);
}

// Everything that arrives within `ms`.
QByteArray readFor(QSerialPort &port, int ms)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    // The time left is worked out again on each pass, so a steady trickle of bytes cannot stretch
    // the wait beyond about `ms`.
    while (timer.elapsed() < ms) {
        // The clock can pass the limit between the loop test and this subtraction. The lower bound
        // of 1 keeps the timeout from going negative, which Qt takes as waiting without limit.
        if (port.waitForReadyRead(int(qMax<qint64>(1, ms - timer.elapsed()))))
            out += port.readAll();
    }
    return out + port.readAll();
}

// Reads until a reply frame from the board is complete; its payload, or empty.
QByteArray readReply(QSerialPort &port, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray buffer;
    while (timer.elapsed() < timeoutMs) {
        // The parser removes what it has consumed from the buffer it is given. Working on a copy
        // keeps the bytes of a half-received frame for the next attempt, at the cost of parsing
        // from the start again.
        QByteArray copy = buffer;
        const QByteArray payload = SerialFrame::parse(copy, SerialFrame::boardAddress);
        if (!payload.isEmpty())
            return payload;
        // The short slices bring control back to the loop test, so the overall timeout holds even
        // when nothing arrives.
        if (port.waitForReadyRead(50))
            buffer += port.readAll();
    }
    return QByteArray();
}

// A board on its pty with the tool's port opened on the other end.
struct Bench
{
    // A failure leaves the port closed and is not reported here, so a test has to check ready()
    // before it sends anything. The port name is asked for after start(), when the pty exists.
    explicit Bench(const BoardSimOptions &options, qint32 speed = QSerialPort::Baud115200)
        : sim(options)
    {
        if (!sim.start())
            return;
        port.setPortName(sim.portName());
        port.setBaudRate(speed);
        port.open(QIODevice::ReadWrite);
    }

    bool ready() const { return sim.isRunning() && port.isOpen(); }

    // Returns once the bytes have left the port or a second has passed. That says nothing about
    // the board having handled them; use waitForRequests() or read the reply for that.
    void send(const QByteArray &payload)
    {
        port.write(request(payload));
        // The tests run no event loop of their own, so the write has to be pushed out here.
        port.waitForBytesWritten(1000);
    }

    // Declared before the port, hence destroyed after it: the tool's end closes while the
    // simulator still exists.
    BoardSim sim;
    QSerialPort port;
};

// With drift off the measured values hold still, so replies can be compared byte for byte; the
// clock keeps running.
BoardSimOptions steadyPack()
{
    BoardSimOptions o;
    o.drift = false;
    return o;
}

} // namespace

// The tests build their own Bench, per data row where there are rows, so memory, faults and
// recorded requests do not carry over from one to the next.
class TstBoardSim : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pollReplies_data();
    void pollReplies();
    void recordsRequestsAsReceived();
    void faultsOnTheWire_data();
    void faultsOnTheWire();
    void splitReplyArrivesInTwoParts();
    void faultsChangeWhileRunning();
    void memoriesThroughTheWire();
    void pacingTakesWireTime_data();
    void pacingTakesWireTime();
    void recoversFromAnIncompleteFrame();
    void validConfig_data();
    void validConfig();
};

void TstBoardSim::initTestCase()
{
    // Clock fields are sent as local time. Fixing the zone before the first test makes them
    // independent of the machine's setting.
    qputenv("TZ", "Asia/Shanghai");
}

// dataLength counts the data bytes alone, without the payload header or the framing around it.
void TstBoardSim::pollReplies_data()
{
    QTest::addColumn<int>("mapVersion");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("dataLength");

    // One count byte, then two bytes per cell: 1 + 2 * 16 = 33 for the default 16 cells. The
    // temperature row follows the same scheme with 4 sensors.
    QTest::newRow("cells") << 2 << h("a10000") << 1 + 2 * 16;
    QTest::newRow("clock") << 2 << h("a40000") << 6;
    QTest::newRow("balancing") << 2 << h("a50000") << 9;
    QTest::newRow("versions") << 2 << h("6a0000") << 5;
    QTest::newRow("serial number") << 2 << h("a60000") << 20;
    QTest::newRow("temperatures") << 2 << h("a20000") << 1 + 2 * 4;
    QTest::newRow("base info, map 2") << 2 << h("a00000") << 39;
    QTest::newRow("base info, map 4") << 4 << h("a00000") << 37;
}

void TstBoardSim::pollReplies()
{
    QFETCH(int, mapVersion);
    QFETCH(QByteArray, request);
    QFETCH(int, dataLength);

    BoardSimOptions options = steadyPack();
    options.memoryMapVersion = quint8(mapVersion);
    Bench bench(options);
    QVERIFY(bench.ready());
    bench.send(request);

    QByteArray wire;
    // Ten bytes surround the data: 3 of payload header and 7 of framing, so the 6-byte clock reply
    // takes 16 on the wire. The loop may read more than asked for, and the exact comparison after
    // it catches surplus bytes.
    while (wire.size() < dataLength + 10 && bench.port.waitForReadyRead(10000))
        wire += bench.port.readAll();
    QCOMPARE(wire.size(), dataLength + 10);
    QCOMPARE(wire.left(3), h("3a0603"));
    QByteArray buffer = wire;
    const QByteArray payload = SerialFrame::parse(buffer, SerialFrame::boardAddress);
    QCOMPARE(payload.size(), dataLength + headerSize);
    // A reply repeats the command byte of its request, followed by the data length in two
    // big-endian bytes.
    QCOMPARE(payload.at(0), request.at(0));
    QCOMPARE(int(readBe16(payload, 1)), dataLength);
    // Nothing may be left over once the one frame has been parsed.
    QVERIFY(buffer.isEmpty());
}

void TstBoardSim::recordsRequestsAsReceived()
{
    Bench bench(steadyPack());
    QVERIFY(bench.ready());
    // Command 10 with 4 data bytes: address 0x0020 and count 0x0010.
    const QByteArray read = h("1000040020" "0010");
    // Noise before a frame is skipped, as the tool's own parser does.
    bench.port.write("zz");
    bench.send(read);
    bench.send(h("a00000"));
    // The requests are recorded on the simulator's side some time after send() returns, so the
    // list is compared only once both are in.
    QVERIFY(bench.sim.waitForRequests(2, 2000));
    QCOMPARE(bench.sim.requests(), (QList<QByteArray>{read, h("a00000")}));
    // The record keeps the whole frame as well as the payload; the noise ahead of it is not part
    // of either.
    QCOMPARE(bench.sim.requestRecords().at(0).frame, request(read));

    bench.sim.clearRequests();
    QVERIFY(bench.sim.requests().isEmpty());
}

void TstBoardSim::faultsOnTheWire_data()
{
    QTest::addColumn<BoardSimFaults>("faults");
    QTest::addColumn<int>("replies");      // of four requests, answered with valid frames
    QTest::addColumn<QByteArray>("start"); // how the wire starts, when it is not empty
    QTest::addColumn<int>("dataLength");   // of each valid reply

    BoardSimFaults none;
    QTest::newRow("none") << none << 4 << h("3a0603") << 5;
    BoardSimFaults silent;
    silent.silent = true;
    QTest::newRow("silent") << silent << 0 << QByteArray() << 0;
    // The second byte of the frame becomes 03 where 06 is expected, so a parser looking for the
    // board's address finds no reply in otherwise normal traffic.
    BoardSimFaults wrongAddress;
    wrongAddress.wrongAddress = true;
    QTest::newRow("wrong address") << wrongAddress << 0 << h("3a0303") << 0;
    BoardSimFaults corruptAll;
    corruptAll.corruptEvery = 1;
    QTest::newRow("every checksum corrupted") << corruptAll << 0 << h("3a0603") << 0;
    // Of four replies the second and fourth are spoiled, which leaves two that parse. Dropping
    // every second reply gives the same count, but there the frames are missing altogether.
    BoardSimFaults corruptSecond;
    corruptSecond.corruptEvery = 2;
    QTest::newRow("every second checksum corrupted") << corruptSecond << 2 << h("3a0603") << 5;
    BoardSimFaults dropSecond;
    dropSecond.dropEvery = 2;
    QTest::newRow("every second reply dropped") << dropSecond << 2 << h("3a0603") << 5;
    BoardSimFaults noise;
    noise.noise = h("aa55");
    QTest::newRow("noise before each frame") << noise << 4 << h("aa553a06") << 5;
    // The versions reply has 5 data bytes; cutting 3 leaves 2, and the length field says 0002 to
    // match. The frame therefore parses, and a reader has to notice the short data by itself.
    BoardSimFaults shortReplies;
    shortReplies.truncateBytes = 3;
    QTest::newRow("short replies, still well framed") << shortReplies << 4 << h("3a06036a0002") << 2;
}

void TstBoardSim::faultsOnTheWire()
{
    QFETCH(BoardSimFaults, faults);
    QFETCH(int, replies);
    QFETCH(QByteArray, start);
    QFETCH(int, dataLength);

    BoardSimOptions options = steadyPack();
    options.faults = faults;
    Bench bench(options);
    QVERIFY(bench.ready());
    for (int i = 0; i < 4; ++i)
        bench.send(h("6a0000"));
    // Without this wait a request still on its way could be handled after the faults are cleared,
    // and its valid reply would upset the count.
    QVERIFY(bench.sim.waitForRequests(4, 10000));
    // A request once the faults are gone: its reply follows all of theirs.
    bench.sim.setFaults(BoardSimFaults());
    bench.send(h("a00000"));
    QByteArray wire;
    QList<QByteArray> payloads;
    // The reply to a0 marks the end of the traffic, so the loop needs no guess about how long to
    // wait for replies that a fault has suppressed. The cast matters where char is signed: the
    // stored byte would then be negative and differ from the int 0xa0.
    while ((payloads.isEmpty() || payloads.last().at(0) != char(0xa0)) && bench.port.waitForReadyRead(10000)) {
        wire += bench.port.readAll();
        // The whole capture is parsed afresh after each read, so a frame cut between two reads is
        // found once its rest has come in. `wire` itself stays untouched for the check of its
        // first bytes.
        QByteArray rest = wire;
        payloads.clear();
        for (QByteArray p; !(p = SerialFrame::parse(rest, SerialFrame::boardAddress)).isEmpty();)
            payloads << p;
    }
    QVERIFY(wire.startsWith(start));
    QVERIFY(!payloads.isEmpty());
    // Takes off the closing a0 reply, so that what remains answers the four faulty requests.
    payloads.removeLast();
    for (const QByteArray &payload : payloads)
        QCOMPARE(payload.size(), headerSize + dataLength);
    QCOMPARE(payloads.size(), replies);
}

void TstBoardSim::splitReplyArrivesInTwoParts()
{
    BoardSimOptions options = steadyPack();
    options.faults.split = true;
    // Long enough that the first part is read well before the second comes.
    options.faults.splitGapMs = 2000;
    Bench bench(options);
    QVERIFY(bench.ready());
    bench.send(h("a00000"));

    QByteArray wire;
    // The base information reply is 39 data bytes plus 10, 49 in all, and the cut falls after 49 /
    // 2 = 24. The comparison below is exact: even one byte of the second part arriving early fails
    // it.
    while (wire.size() < 49 / 2 && bench.port.waitForReadyRead(10000))
        wire += bench.port.readAll();
    QCOMPARE(wire.size(), 49 / 2);

    while (wire.size() < 49 && bench.port.waitForReadyRead(10000))
        wire += bench.port.readAll();
    // The two parts joined give one valid frame; its header is command a0 with length 0x0027, or
    // 39.
    QCOMPARE(SerialFrame::parse(wire, SerialFrame::boardAddress).left(3), h("a00027"));
}

void TstBoardSim::faultsChangeWhileRunning()
{
    BoardSimOptions options = steadyPack();
    options.faults.silent = true;
    Bench bench(options);
    QVERIFY(bench.ready());
    bench.send(h("6a0000"));
    QVERIFY(bench.sim.waitForRequests(1, 2000));
    // The request is known to have reached the board by now, so the quiet line means it was not
    // answered, not that it was still under way.
    QVERIFY(readFor(bench.port, 200).isEmpty());

    BoardSimFaults late;
    late.replyDelayMs = 200;
    bench.sim.setFaults(late);
    QElapsedTimer timer;
    timer.start();
    bench.send(h("6a0000"));
    QCOMPARE(readReply(bench.port), h("6a00050102020302"));
    // The timer started before the request was sent, so the full delay lies within the measured
    // time. The limit is 20 ms below the configured 200 to leave room for timer granularity.
    QVERIFY2(timer.elapsed() >= 180, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(bench.sim.faults().replyDelayMs, 200);
}

void TstBoardSim::memoriesThroughTheWire()
{
    Bench bench(steadyPack());
    QVERIFY(bench.ready());

    QByteArray memory(64, Qt::Uninitialized);
    // Gives the 64 bytes distinct values from 0xC0 to 0xFF, so a read from a wrong address cannot
    // match by chance.
    for (int i = 0; i < memory.size(); ++i)
        memory[i] = char(0xC0 ^ i);
    bench.sim.setConfigMemory(memory);
    // Reads 0x10 bytes at address 0x20. The reply's length 0x14 is 20: 4 bytes repeating address
    // and count, then the 16 bytes from offset 32.
    bench.send(h("1000040020" "0010"));
    QCOMPARE(readReply(bench.port), h("110014" "0020" "0010") + memory.mid(32, 16));

    const QByteArray chunk = h("0102030405060708");
    // The length 0x0c covers address, count and the 8 bytes of data. The acknowledgement repeats
    // address and count but not the data.
    bench.send(h("12000c0010" "0008") + chunk);
    QCOMPARE(readReply(bench.port), h("130004" "0010" "0008"));
    QCOMPARE(bench.sim.configMemory().mid(16, 8), chunk);

    // The tool closes its port after the boot-loader request and reopens it
    // at the boot loader's speed.
    bench.send(h("01000400000000"));
    // Entering the boot loader brings no reply, so the third recorded request is the sign that it
    // arrived. Closing the port sooner could lose it.
    QVERIFY(bench.sim.waitForRequests(3, 2000));
    QVERIFY(bench.sim.model().bootMode);
    bench.port.close();
    bench.port.setBaudRate(QSerialPort::Baud9600);
    QVERIFY(bench.port.open(QIODevice::ReadWrite));
    bench.send(h("03000408004000"));
    QCOMPARE(readReply(bench.port), h("13000408004000"));
    bench.send(h("04000708004000") + "abc");
    QCOMPARE(readReply(bench.port), h("14000408004000"));
    // Offset 0 of flash() corresponds to address 08004000. The fourth byte is still 0xFF, the
    // erased state, because three were written.
    QCOMPARE(bench.sim.flash().left(4), QByteArray("abc\xff"));
    // Six 32-bit fields make up the 0x18 data bytes. The second is the new software version
    // 0x0305, the third the start address, and the last two are the image size of 3 and its CRC.
    // The single data byte 00 in the reply means accepted.
    bench.send(h("060018" "00000001" "00000305" "08004000" "08004002" "00000003" "6e4026ec"));
    QCOMPARE(readReply(bench.port), h("16000100"));
    const PackState model = bench.sim.model();
    QVERIFY(!model.bootMode);
    QCOMPARE(model.softwareVersion, quint16(0x0305));
}

void TstBoardSim::pacingTakesWireTime_data()
{
    QTest::addColumn<int>("paceSpeed");
    QTest::addColumn<int>("portSpeed");
    QTest::newRow("fixed 9600") << 9600 << 115200;
    // A pace of -1 makes the simulator use the speed set on the port, so here the speed has to
    // come from portSpeed; the two fixed rows leave the port at 115200.
    QTest::newRow("follows the port's 9600") << -1 << 9600;
    QTest::newRow("fixed 115200") << 115200 << 115200;
}

void TstBoardSim::pacingTakesWireTime()
{
    QFETCH(int, paceSpeed);
    QFETCH(int, portSpeed);

    BoardSimOptions options = steadyPack();
    options.cellCount = 32;
    options.paceSpeed = paceSpeed;
    Bench bench(options, portSpeed);
    QVERIFY(bench.ready());
    const int speed = paceSpeed > 0 ? paceSpeed : portSpeed;
    QElapsedTimer timer;
    timer.start();
    bench.send(h("a10000"));
    // Header, count byte and 32 cells of two bytes: 68 bytes of payload, or 75 with the 7 of
    // framing.
    QCOMPARE(readReply(bench.port).size(), 3 + 1 + 64);
    // The 10-byte request in, then the 75-byte reply out, each byte no
    // earlier than the line could carry it.
    const qint64 wireNs = (10 + 75) * 10 * 1000000000LL / speed;
    // A byte takes 10 bits on the line, with its start and stop bit. At 9600 the 85 bytes need 850
    // / 9600 s, about 88.5 ms; at 115200 about 7.4 ms. Only this lower bound is checked, since a
    // loaded machine may take longer.
    QVERIFY2(timer.nsecsElapsed() >= wireNs,
             qPrintable(QStringLiteral("%1 ns, wire %2 ns").arg(timer.nsecsElapsed()).arg(wireNs)));
}

void TstBoardSim::recoversFromAnIncompleteFrame()
{
    Bench bench(steadyPack());
    QVERIFY(bench.ready());
    // A frame start whose length runs far past anything that follows.
    bench.port.write(h("3a0306a0ffff00"));
    bench.port.waitForBytesWritten(1000);
    // Whether the request comes before or after the board has given up on
    // the frame, it is answered.
    bench.send(h("6a0000"));
    // The broken frame announces 0xFFFF data bytes. A board that went on waiting for them would
    // swallow the request, and this read would time out with an empty payload.
    QCOMPARE(readReply(bench.port), h("6a00050102020302"));
}

void TstBoardSim::validConfig_data()
{
    QTest::addColumn<int>("version");
    for (int version = 0; version <= 11; ++version)
        QTest::addRow("version %d", version) << version;
}

// Every map's valid configuration is one its map takes whole, at the map's
// start address in the fill pattern; a version without a map keeps the
// pattern. A factory reset goes back to it.
void TstBoardSim::validConfig()
{
    QFETCH(int, version);
    BoardSimOptions o = steadyPack();
    o.memoryMapVersion = quint8(version);
    o.validConfig = true;
    Bench bench(o);
    QVERIFY(bench.ready());
    QByteArray expected = ConfigMemory::fillPattern(o.configMemorySize);
    ConfigMap map;
    // Zero means the map was loaded. The versions tried run from 0 to 11, and the else branch
    // accepts a failed load just for those two ends, so a missing map in between fails the test.
    if (map.loadLimitXml(ParameterMapFormat::resourcePath(version)) == 0) {
        const ConfigParameterList list = map.parseLimit();
        QVERIFY(!list.isEmpty());
        // The image begins at the address of the map's first parameter, which need not be 0; the
        // bytes before it must still hold the fill pattern.
        const int start = int(list.first()->startAddress);
        const QByteArray image = bench.sim.configMemory().mid(start, configImageLength(list));
        ConfigRefusalList refused;
        QCOMPARE(unpackConfigImage(image, list, &refused), ConfigImageResult::Complete);
        // Names the refused parameter and its value, which the result code alone would not tell.
        for (const ConfigRefusal &r : refused)
            QFAIL(qPrintable(QStringLiteral("%1 refuses %2").arg(r.parameter->name).arg(r.value)));
        // Replaces as many bytes as it removes, so the expected memory keeps its size.
        expected.replace(start, image.size(), image);
    } else {
        QVERIFY(version == 0 || version == 11);
    }
    // Compares the whole memory, so a stray byte outside the image is found too. Hex keeps a
    // mismatch readable in the log.
    QCOMPARE(bench.sim.configMemory().toHex(), expected.toHex());

    // Changes four bytes at 0x0060 first; without that the reset would have nothing to undo and
    // the last comparison would prove nothing.
    bench.send(makePayload(CmdWriteRam, h("0060" "0004" "deadbeef")));
    QCOMPARE(readReply(bench.port), h("130004" "0060" "0004"));
    bench.send(makePayload(CmdFactoryReset));
    QCOMPARE(readReply(bench.port), h("3e0000"));
    QCOMPARE(bench.sim.configMemory().toHex(), expected.toHex());
}

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstBoardSim)
#include "tst_boardsim.moc"
