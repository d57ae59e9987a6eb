#include "comport.h"

#include "redactedhex.h"
#include "serialframe.h"

#include <QElapsedTimer>
#include <QSerialPort>

namespace {
// What the port has buffered. readAll() would grow a 16 KiB array and shrink
// it again on every call.
QByteArray takeBuffered(QSerialPort &port)
{
    return port.read(port.bytesAvailable());
}

constexpr int replyGapMs = 50; // bytes arriving within this gap belong to the same reply
// A reply not begun by then is late: the write is reported without waiting for it.
constexpr int lateReplyMs = 20;
constexpr int bitsPerByte = 10; // start, 8 data, stop
constexpr qint64 sleepShortUs = 1000; // what a wake for the first bytes and a sleep's overshoot may take
}

ComPort::ComPort() = default;

ComPort::~ComPort()
{
    {
        std::unique_lock<std::mutex> lock(mutex);
        quit = true;
    }
    while (isRunning()) {
        wake.notify_all();
        if (wait(10))
            break;
    }
    wait();
}

void ComPort::setPortSettings(const QString &name, qint32 baud, qint32 wait)
{
    std::unique_lock<std::mutex> lock(mutex);
    portName = name;
    baudRate = baud;
    waitMs = wait;
}

int ComPort::queueRequest(const QByteArray &payload)
{
    std::unique_lock<std::mutex> lock(mutex);
    queue.append(payload);
    if (!isRunning()) {
        start(QThread::InheritPriority);
        return 2;
    }
    // Woken after the unlock, the worker does not block on the mutex at once.
    lock.unlock();
    wake.notify_all();
    return 2;
}

bool ComPort::requestWaiting()
{
    std::unique_lock<std::mutex> lock(mutex);
    return !queue.isEmpty() || quit;
}

int ComPort::writeFrame(QSerialPort &port, const QByteArray &payload, QString &logLine)
{
    if (payload.isEmpty())
        return 0;
    if (!port.isOpen())
        return -1;
    const QByteArray frame = SerialFrame::build(SerialFrame::toolAddress, SerialFrame::boardAddress, payload);
    const qint64 written = port.write(frame);
    logLine = QStringLiteral("com write :") + redactedHex(frame, 3);
    ++writeCount;
    emit writePackageCount(writeCount);
    emit readPackageCount(readCount);
    return int(written);
}

QByteArray ComPort::parseFrame(QByteArray &buffer)
{
    const QByteArray payload = SerialFrame::parse(buffer, SerialFrame::boardAddress);
    if (!payload.isEmpty())
        ++readCount;
    return payload;
}

void ComPort::logRead(const QByteArray &payload)
{
    emit addLog(QStringLiteral("com valid read :") + redactedHex(payload, 0));
}

void ComPort::reportWritten(const QString &logLine)
{
    if (!logLine.isEmpty())
        emit addLog(logLine);
    emit comState(DataWritten);
}

bool ComPort::configurePort(QSerialPort &port, const QString &name, qint32 baud)
{
    port.close();
    port.setPortName(name);
    return port.setBaudRate(baud, QSerialPort::AllDirections)
        && port.setDataBits(QSerialPort::Data8)
        && port.setParity(QSerialPort::NoParity)
        && port.setStopBits(QSerialPort::OneStop)
        && port.setFlowControl(QSerialPort::NoFlowControl)
        && port.open(QIODevice::ReadWrite);
}

void ComPort::handOn(const QByteArray &first, QByteArray &buffer)
{
    for (QByteArray payload = first; !payload.isEmpty(); payload = parseFrame(buffer)) {
        logRead(payload);
        replies.push(payload);
        outstanding = qMax(0, outstanding - 1);
    }
    // A reply still arriving stays for the next look; the most a frame can
    // hold bounds what is kept.
    stale = buffer.size() > SerialFrame::maxFrameSize ? QByteArray() : buffer;
}

bool ComPort::takeStale(QSerialPort &port)
{
    QByteArray buffer = stale + takeBuffered(port);
    const QByteArray first = parseFrame(buffer);
    handOn(first, buffer);
    return !first.isEmpty();
}

bool ComPort::waitForMore(QSerialPort &port, const QByteArray &buffer, qint32 baud)
{
    // With the frame's length known, sleep through the wire time of its
    // missing bytes rather than waking for every chunk the port delivers.
    // The sleep ends a little early: the last bytes, which came over the wire
    // while the thread was waking for the first, then wake it as they arrive,
    // not a sleep's overshoot later. The sleep stays inside the gap, and
    // counts towards it.
    const qint64 missing = SerialFrame::missingBytes(buffer, SerialFrame::boardAddress);
    const qint64 sleepUs = baud > 0 ? qMin(missing * bitsPerByte * 1000000 / baud - sleepShortUs,
                                           qint64(replyGapMs - 1) * 1000)
                                    : 0;
    if (sleepUs <= 0)
        return port.waitForReadyRead(replyGapMs);
    usleep(quint64(sleepUs));
    return port.waitForReadyRead(0) || port.waitForReadyRead(replyGapMs - int(sleepUs / 1000));
}

bool ComPort::transact(QSerialPort &port, const QByteArray &request, int wait, qint32 baud)
{
    // Input left from earlier transactions: whole replies in it go on to the
    // engine, which knows what they answer; a reply still arriving is kept.
    if (port.isOpen() && !request.isEmpty() && takeStale(port))
        emit comReadyRead(true);
    QString writeLine;
    const int sent = writeFrame(port, request, writeLine);
    // flush() hands the frame to the port at once; only what it does not
    // take waits for the port to be writable.
    const bool written = (sent > 0 && port.flush() && port.bytesToWrite() == 0) || port.waitForBytesWritten(wait);
    if (!written) {
        if (!writeLine.isEmpty())
            emit addLog(writeLine);
        emit comState(WriteTimeout);
        return false;
    }
    ++outstanding;
    // The write is reported together with a prompt reply, or as soon as the
    // reply is late, so that the GUI thread wakes once per request.
    const bool prompt = !stale.isEmpty() || port.waitForReadyRead(qMin(wait, lateReplyMs));
    if (!prompt) {
        reportWritten(writeLine);
        // A request handed over meanwhile goes out without waiting longer for
        // this reply: the engine sends one only when it may be written, and
        // the late reply is taken with the input of the next transaction.
        constexpr int sliceMs = 50;
        QElapsedTimer waited;
        waited.start();
        bool arrived = false;
        while (!arrived && waited.elapsed() < wait - lateReplyMs && !requestWaiting())
            arrived = port.waitForReadyRead(int(qMin<qint64>(sliceMs, wait - lateReplyMs - waited.elapsed())));
        // Not in time, or the engine sent on: the read is over.
        if (!arrived) {
            emit comState(ReadTimeout);
            return false;
        }
    }
    // The reply ends as soon as a whole valid frame is there; until then,
    // bytes arriving within the quiet gap still belong to it. A frame whole
    // by its length that fails its checksum may be a frame start inside the
    // data of a reply still arriving: only the quiet gap ends the read.
    QByteArray buffer = stale + takeBuffered(port);
    stale.clear();
    QByteArray payload = parseFrame(buffer);
    while (payload.isEmpty() && waitForMore(port, buffer, baud)) {
        buffer += takeBuffered(port);
        payload = parseFrame(buffer);
    }
    if (prompt) {
        replyInHand = !payload.isEmpty();
        reportWritten(writeLine);
        replyInHand = false;
    }
    emit comState(DataRead);
    if (payload.isEmpty()) {
        // The line went quiet on bytes that make no valid reply: dropped.
        if (SerialFrame::holdsWholeFrame(buffer, SerialFrame::boardAddress)) {
            outstanding = qMax(0, outstanding - 1);
            replies.push(QByteArray());
            emit comReadyRead(true);
        }
        return false;
    }
    handOn(payload, buffer);
    emit comReadyRead(true);
    return true;
}

void ComPort::listenForLateReplies(QSerialPort &port, std::unique_lock<std::mutex> &lock)
{
    constexpr int listenMs = 20;
    // After this long without a byte no more replies are coming.
    constexpr qint64 quietMs = 2000;
    QElapsedTimer quiet;
    quiet.start();
    while (queue.isEmpty() && !quit && port.isOpen() && (outstanding > 0 || !stale.isEmpty())) {
        if (quiet.elapsed() >= quietMs) {
            outstanding = 0;
            stale.clear();
            break;
        }
        lock.unlock();
        if (port.waitForReadyRead(listenMs)) {
            quiet.start();
            if (takeStale(port))
                emit comReadyRead(true);
        }
        lock.lock();
    }
}

void ComPort::run()
{
    QSerialPort port;
    QString appliedName;
    qint32 appliedBaud = 0;
    bool configure = true;

    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        listenForLateReplies(port, lock);
        while (queue.isEmpty() && !quit)
            wake.wait(lock);
        if (quit)
            break;
        const QByteArray request = queue.takeFirst();
        if (portName != appliedName || baudRate != appliedBaud) {
            appliedName = portName;
            appliedBaud = baudRate;
            configure = true;
        }
        const int wait = waitMs;
        lock.unlock();

        if (configure) {
            configure = false;
            stale.clear();
            outstanding = 0;
            emit comState(configurePort(port, appliedName, appliedBaud) ? PortOpenOk : PortOpenFailed);
        }
        transact(port, request, wait, appliedBaud);

        lock.lock();
    }
    // Requests handed over before the close still go out (the request that
    // sends the board to its boot loader is one), without waiting for replies.
    const QList<QByteArray> left = queue;
    queue.clear();
    const int wait = waitMs;
    lock.unlock();
    for (const QByteArray &request : left) {
        QString writeLine;
        if (writeFrame(port, request, writeLine) > 0) {
            emit addLog(writeLine);
            port.waitForBytesWritten(wait);
        }
    }
}
