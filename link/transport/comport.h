#ifndef COMPORT_H
#define COMPORT_H

#include "linktransport.h"

#include <QByteArray>
#include <QList>
#include <QThread>

#include <condition_variable>
#include <mutex>

class QSerialPort;

// Serial transport: a worker thread that owns the serial port, writes one
// request frame at a time and hands the first valid reply payload on.
//
// Threads: the engine thread calls queueRequest(), setPortSettings() and the
// destructor; the worker runs run(); the GUI thread calls takeReplies().
// `mutex` guards portName, baudRate, waitMs, queue and quit; `replies` has a
// lock of its own. The frame counters, `stale`, `outstanding` and the serial
// port belong to the worker alone.
class ComPort : public LinkTransport
{
    Q_OBJECT
public:
    enum ComState : qint32 {
        PortOpenOk = 0,
        PortOpenFailed = 1,
        DataWritten = 2,
        WriteTimeout = 3,
        DataRead = 4,
        ReadTimeout = 5,
    };
    Q_ENUM(ComState)

    ComPort();
    ~ComPort() override;

    void setPortSettings(const QString &name, qint32 baud, qint32 waitMs);

    // Send operation of the link: queues the payload behind those not yet
    // written, and starts or wakes the worker. Every request queued is
    // written, in order. Returns 2.
    int queueRequest(const QByteArray &payload);


    // Builds and writes one request frame, leaving its log line in `logLine`.
    // 0 for an empty payload, -1 when the port is not open, else the write
    // call's result.
    int writeFrame(QSerialPort &port, const QByteArray &payload, QString &logLine);
    // First valid reply payload in `buffer` (consumed), or empty.
    QByteArray parseFrame(QByteArray &buffer);
    // Waits for more bytes of a reply in `buffer` arriving on `port` at
    // `baud`; false after the quiet gap.
    static bool waitForMore(QSerialPort &port, const QByteArray &buffer, qint32 baud);
    // While a write is reported (comState DataWritten): true when the reply
    // to it is already in hand and comReadyRead follows. Worker thread only.
    bool holdsReply() const { return replyInHand; }

signals:
    void comReadyRead(bool ready);
    void comState(ComPort::ComState state);

protected:
    void run() override;

private:
    bool configurePort(QSerialPort &port, const QString &name, qint32 baud);
    // True when the request was answered.
    bool transact(QSerialPort &port, const QByteArray &request, int waitMs, qint32 baud);
    // Takes the whole replies in the input left from earlier transactions,
    // keeping a reply still arriving; true when there were any.
    bool takeStale(QSerialPort &port);
    // Hands on every whole reply in `buffer`, first `first` (already taken
    // from it); keeps what is left for the next look.
    void handOn(const QByteArray &first, QByteArray &buffer);
    // Between requests, while replies may still come: hands them on as they
    // arrive, until the next request is handed over or the line stays quiet.
    void listenForLateReplies(QSerialPort &port, std::unique_lock<std::mutex> &lock);
    bool requestWaiting();
    void logRead(const QByteArray &payload);
    // The write's log line and DataWritten.
    void reportWritten(const QString &logLine);

    quint64 writeCount = 0;
    quint64 readCount = 0;
    QByteArray stale; // bytes after the last reply taken
    int outstanding = 0; // requests written and not matched by a reply, as far as the worker can tell
    bool replyInHand = false;

    // The standard pair, not QWaitCondition: its wake holds an inner lock
    // that the woken worker then collides with, two more system calls per
    // request.
    std::mutex mutex;
    std::condition_variable wake;
    QString portName;
    qint32 baudRate = 0;
    qint32 waitMs = 1000;
    QList<QByteArray> queue;
    bool quit = false;
};

#endif
