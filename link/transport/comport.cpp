#include "comport.h"

#include "redactedhex.h"
#include "serialframe.h"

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
    if (!payload.isEmpty() && payload == inFlight)
        return 2;
    slot = payload;
    slotFull = true;
    if (!isRunning()) {
        start(QThread::InheritPriority);
        return 2;
    }
    // Woken after the unlock, the worker does not block on the mutex at once.
    lock.unlock();
    wake.notify_all();
    return 2;
}

int ComPort::writeFrame(QSerialPort &port, const QByteArray &payload, QString &logLine)
{
    if (payload.isEmpty())
        return 0;
    if (!port.isOpen())
        return -1;
    const QByteArray frame = SerialFrame::build(SerialFrame::toolAddress, SerialFrame::boardAddress, payload);
    replies.requestWritten(payload);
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

bool ComPort::takeStale(QSerialPort &port, bool keepPartial)
{
    stale += takeBuffered(port);
    bool any = false;
    for (QByteArray payload; !(payload = parseFrame(stale)).isEmpty();) {
        logRead(payload);
        replies.push(payload);
        any = true;
    }
    // A reply still arriving stays for the next look; the most a frame can
    // hold bounds what is kept.
    if (!keepPartial || stale.size() > SerialFrame::maxFrameSize)
        stale.clear();
    return any;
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
    // Input left from earlier transactions never answers this request: whole
    // replies in it go on with the requests they answer, the rest is dropped.
    if (port.isOpen() && !request.isEmpty() && takeStale(port, false))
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
    // The write is reported together with a prompt reply, or as soon as the
    // reply is late, so that the GUI thread wakes once per request.
    const bool prompt = port.waitForReadyRead(qMin(wait, lateReplyMs));
    if (!prompt) {
        reportWritten(writeLine);
        if (!port.waitForReadyRead(qMax(wait - lateReplyMs, 0))) {
            emit comState(ReadTimeout);
            return false;
        }
    }
    // The reply ends as soon as a whole valid frame is there; until then,
    // bytes arriving within the quiet gap still belong to it.
    QByteArray buffer = takeBuffered(port);
    QByteArray payload = parseFrame(buffer);
    // A whole frame that fails its checksum ends the read at once.
    bool spoiled = false;
    while (payload.isEmpty() && !(spoiled = SerialFrame::holdsWholeFrame(buffer, SerialFrame::boardAddress))
           && waitForMore(port, buffer, baud)) {
        buffer += takeBuffered(port);
        payload = parseFrame(buffer);
    }
    if (prompt) {
        replyInHand = !payload.isEmpty();
        reportWritten(writeLine);
        replyInHand = false;
    }
    if (!payload.isEmpty())
        logRead(payload);
    emit comState(DataRead);
    stale = buffer;
    if (payload.isEmpty()) {
        if (spoiled)
            emit replySpoiled();
        return false;
    }
    replies.push(payload);
    {
        // Answered: the same request handed over from now on goes out again.
        std::unique_lock<std::mutex> lock(mutex);
        inFlight.clear();
    }
    emit comReadyRead(true);
    return true;
}

void ComPort::listenForLateReplies(QSerialPort &port, std::unique_lock<std::mutex> &lock)
{
    constexpr int listenMs = 20;
    while (!slotFull && !quit && port.isOpen()) {
        lock.unlock();
        if (port.waitForReadyRead(listenMs) && takeStale(port, true))
            emit comReadyRead(true);
        lock.lock();
    }
}

void ComPort::run()
{
    QSerialPort port;
    QString appliedName;
    qint32 appliedBaud = 0;
    bool configure = true;
    bool answered = true;

    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (!answered)
            listenForLateReplies(port, lock);
        while (!slotFull && !quit)
            wake.wait(lock);
        if (quit)
            break;
        const QByteArray request = slot;
        slotFull = false;
        inFlight = request;
        if (portName != appliedName || baudRate != appliedBaud) {
            appliedName = portName;
            appliedBaud = baudRate;
            configure = true;
        }
        const int wait = waitMs;
        lock.unlock();

        if (configure) {
            configure = false;
            emit comState(configurePort(port, appliedName, appliedBaud) ? PortOpenOk : PortOpenFailed);
        }
        answered = transact(port, request, wait, appliedBaud) || request.isEmpty();

        lock.lock();
        inFlight.clear();
    }
    // A request handed over before the close still goes out (the request that
    // sends the board to its boot loader is one), without waiting for a reply.
    if (slotFull) {
        const QByteArray request = slot;
        slotFull = false;
        const int wait = waitMs;
        lock.unlock();
        QString writeLine;
        if (writeFrame(port, request, writeLine) > 0) {
            emit addLog(writeLine);
            port.waitForBytesWritten(wait);
        }
    }
}
