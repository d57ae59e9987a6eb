#ifndef COMPORT_H
#define COMPORT_H

#include <QByteArray>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

class QSerialPort;

// Serial transport: a worker thread that owns the serial port, writes one
// request frame at a time and hands the first valid reply payload on.
//
// Threads: the engine thread calls queueRequest(), setPortSettings() and the
// destructor; the worker runs run(); the GUI thread calls reply(). `mutex`
// guards portName, baudRate, waitMs, pending, inFlight, replyPayload,
// replyRequest and quit. The frame
// counters and the serial port belong to the worker alone.
class ComPort : public QThread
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

    // Requests waiting while the worker is busy. A request equal to one still
    // waiting, or to the one awaiting its reply, is not queued again: a slow or
    // silent board, to which the engine repeats its requests, neither gets
    // them twice nor piles them up. Past this bound a request is refused
    // (result 0), which the engine reports as a link error.
    static constexpr int maxPendingRequests = 32;

    ComPort();
    ~ComPort() override;

    void setPortSettings(const QString &name, qint32 baud, qint32 waitMs);

    // Send operation of the link: queues the payload for the worker and starts
    // or wakes it. Returns 2 when queued (or already waiting), 0 when refused.
    int queueRequest(const QByteArray &payload);

    // Payload of the last accepted reply, and the request it answers.
    QByteArray reply() const;
    QByteArray replyRequest() const;

    // Builds and writes one request frame. 0 for an empty payload, -1 when the
    // port is not open, else the write call's result.
    int writeFrame(QSerialPort &port, const QByteArray &payload);
    // First valid reply payload in `buffer` (consumed), or empty.
    QByteArray parseFrame(QByteArray &buffer);

signals:
    void addLog(const QString &text);
    void comReadyRead(bool ready);
    void comState(ComPort::ComState state);
    void writePackageCount(quint64 count);
    void readPackageCount(quint64 count);

protected:
    void run() override;

private:
    bool configurePort(QSerialPort &port, const QString &name, qint32 baud);
    void transact(QSerialPort &port, const QByteArray &request, int waitMs);

    quint64 writeCount = 0;
    quint64 readCount = 0;

    mutable QMutex mutex;
    QWaitCondition wake;
    QString portName;
    qint32 baudRate = 0;
    qint32 waitMs = 1000;
    QQueue<QByteArray> pending;
    QByteArray inFlight;
    QByteArray replyPayload;
    QByteArray replyRequest_;
    bool quit = false;
};

#endif
