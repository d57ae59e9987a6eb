#ifndef BOARDSIM_H
#define BOARDSIM_H

#include "boardsimoptions.h"
#include "faultdice.h"
#include "packstate.h"
#include "ptyport.h"
#include "requesthandler.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A simulated board on a pseudo-terminal: start() opens the pty and starts the
// board's thread, which reads request frames, answers them through the request
// handler and writes framed replies, applying the faults on the way.
//
// Threads: start() and stop() are called from the owner's thread; they open and
// close the pty only while the board thread is not running. The board thread
// reads and writes the pty and owns its receive buffer, replyNumber_ and
// delayed_.
// mutex_ guards stopping_, handler_, faults_ and requests_, which the public
// accessors read or change from any thread; wake_ (with mutex_) ends pauses on
// stop() and wakes waitForRequests().
class BoardSim
{
public:
    struct Request
    {
        QByteArray payload;
        QByteArray frame;   // the whole frame as received
        int lineSpeed = 0;  // the speed the tool's side of the line was set to
    };

    explicit BoardSim(const BoardSimOptions &options = BoardSimOptions());
    ~BoardSim();
    BoardSim(const BoardSim &) = delete;
    BoardSim &operator=(const BoardSim &) = delete;

    bool start();
    void stop();
    bool isRunning() const { return running_; }
    // The path the tool opens, e.g. /dev/pts/4; empty while stopped.
    QString portName() const;

    BoardSimFaults faults() const;
    void setFaults(const BoardSimFaults &faults);

    QList<QByteArray> requests() const;
    QList<Request> requestRecords() const;
    void clearRequests();
    // True once at least `count` requests are recorded.
    bool waitForRequests(int count, int timeoutMs) const;

    QByteArray configMemory() const;
    void setConfigMemory(const QByteArray &contents);
    QByteArray flash() const;
    // The live values now.
    PackState model();

private:
    using LineClock = std::chrono::steady_clock;

    void run();
    bool bootMode() const;
    // Answers the whole frames in `buffer`, or only the first; true when it took one.
    bool takeFrames(QByteArray &buffer, bool justOne);
    void answer(const QByteArray &payload, const QByteArray &frame);
    // A reply's line time starts at `from` at the earliest.
    void writeReply(const QByteArray &payload, const BoardSimFaults &faults, int number, LineClock::time_point from);
    // Writes the delayed replies whose time has come.
    void writeDue();
    // Writes `bytes` at the line speed, the first not before `from` nor before
    // the last reply is through; each chunk once the line would have carried
    // its last byte.
    bool writePaced(const QByteArray &bytes, LineClock::time_point from);
    // Line speed of the pacing now, in bit/s; 0 when off.
    int paceSpeed() const;
    // False when stop() interrupted the pause.
    bool pause(int ms);
    qint64 nowMs() const { return clock_.elapsed(); }

    const BoardSimOptions options_;
    QElapsedTimer clock_;
    PtyPort port_;
    std::thread thread_;
    std::atomic<bool> running_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    bool stopping_ = false;
    RequestHandler handler_;
    BoardSimFaults faults_;
    QList<Request> requests_;

    int replyNumber_ = 0;
    FaultDice dice_; // under mutex_
    // The paced line's clock: when bytes last came in, when the last request
    // was through the line and when the last reply will have been. One
    // schedule per exchange, so the sleeps' overshoots do not add up.
    LineClock::time_point readAt_;
    LineClock::time_point requestEnd_;
    LineClock::time_point replyEnd_;
    // Replies waiting out the reply delay, in order; the board reads on
    // meanwhile, so late answers overlap later requests as on a real line.
    struct Delayed
    {
        qint64 dueMs;
        QByteArray payload;
        BoardSimFaults faults;
        int number;
    };
    QList<Delayed> delayed_;
};

#endif
