#include "boardsim.h"

#include "boardprotocol.h"
#include "serialframe.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int readWaitMs = 20;
constexpr int writeWaitMs = 1000;
// Bytes that make no frame start are dropped after this quiet time.
constexpr qint64 staleMs = 200;
constexpr int maxBufferSize = 0x10000 + 16;
constexpr int bitsPerByte = 10;
constexpr std::chrono::microseconds maxCatchUp{1000};

// How long `count` bytes take on the line at `speed` baud.
std::chrono::microseconds wireTime(qint64 count, int speed)
{
    return std::chrono::microseconds(count * bitsPerByte * 1000000 / speed);
}

// The identification texts: a request without data reads one, with data writes it.
bool isIdentityCommand(const QByteArray &payload)
{
    if (payload.isEmpty())
        return false;
    const quint8 command = quint8(payload.at(0));
    return command >= BoardProtocol::CmdManufacturer && command <= BoardProtocol::CmdBmsModelNumber;
}

bool hasData(const QByteArray &payload)
{
    return payload.size() > BoardProtocol::headerSize;
}

} // namespace

BoardSim::BoardSim(const BoardSimOptions &options)
    : options_(options),
      handler_(options, 0),
      faults_(options.faults),
      dice_(options.faults.seed)
{
    clock_.start();
}

BoardSim::~BoardSim()
{
    stop();
}

bool BoardSim::start()
{
    if (running_)
        return true;
    if (!port_.open())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
    }
    running_ = true;
    thread_ = std::thread(&BoardSim::run, this);
    return true;
}

void BoardSim::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    running_ = false;
    port_.close();
}

QString BoardSim::portName() const
{
    return running_ ? port_.slaveName() : QString();
}

BoardSimFaults BoardSim::faults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

void BoardSim::setFaults(const BoardSimFaults &faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_ = faults;
}

QList<QByteArray> BoardSim::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QList<QByteArray> out;
    for (const Request &r : requests_)
        out.append(r.payload);
    return out;
}

QList<BoardSim::Request> BoardSim::requestRecords() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void BoardSim::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

bool BoardSim::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this, count] { return requests_.size() >= count; });
}

QByteArray BoardSim::configMemory() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_.configMemory().contents();
}

void BoardSim::setConfigMemory(const QByteArray &contents)
{
    std::lock_guard<std::mutex> lock(mutex_);
    handler_.configMemory().setContents(contents);
}

QByteArray BoardSim::flash() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_.bootLoader().flash();
}

PackState BoardSim::model()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_.state(nowMs());
}

bool BoardSim::bootMode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return handler_.bootLoader().active();
}

void BoardSim::run()
{
    QByteArray buffer;
    qint64 lastByteMs = nowMs();
    for (;;) {
        BoardSimFaults faults;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
            faults = faults_;
        }
        // Frozen: the requests wait in the line, the answers in the board.
        if (faults.frozen) {
            pause(readWaitMs);
            lastByteMs = nowMs();
            continue;
        }
        writeDue();
        int wait = readWaitMs;
        if (!delayed_.isEmpty())
            wait = int(std::clamp<qint64>(delayed_.first().dueMs - nowMs(), 0, readWaitMs));
        // One at a time: the next request is read only once the last is answered.
        if (faults.oneAtATime && !delayed_.isEmpty()) {
            pause(wait);
            continue;
        }
        if (faults.oneAtATime && !buffer.isEmpty())
            wait = 0;
        const QByteArray in = port_.read(wait);
        if (!in.isEmpty()) {
            buffer.append(in);
            lastByteMs = nowMs();
            readAt_ = LineClock::now();
        }
        if (this->faults().frozen)
            continue; // frozen while reading: what came waits
        if (takeFrames(buffer, faults.oneAtATime))
            continue;
        // A frame start that never completes would block every later frame.
        if (!buffer.isEmpty() && (nowMs() - lastByteMs > staleMs || buffer.size() > maxBufferSize)) {
            const int next = buffer.indexOf(char(SerialFrame::startByte), 1);
            buffer = next < 0 ? QByteArray() : buffer.mid(next);
            takeFrames(buffer, faults.oneAtATime);
        }
    }
}

bool BoardSim::takeFrames(QByteArray &buffer, bool justOne)
{
    bool taken = false;
    for (;;) {
        const QByteArray before = buffer;
        const QByteArray payload = SerialFrame::parse(buffer, SerialFrame::toolAddress);
        if (payload.isEmpty())
            return taken;
        // parse() removed the frame and whatever preceded it.
        const int end = before.size() - buffer.size();
        const int frameSize = payload.size() + SerialFrame::overhead;
        answer(payload, before.mid(end - frameSize, frameSize));
        taken = true;
        if (justOne)
            return taken;
    }
}

int BoardSim::paceSpeed() const
{
    int speed = options_.paceSpeed;
    if (speed < 0)
        speed = port_.lineSpeed();
    else if (speed > 0 && bootMode())
        speed = options_.bootLoaderSpeed;
    return speed;
}

void BoardSim::answer(const QByteArray &payload, const QByteArray &frame)
{
    // A paced board takes the request in at the line speed, as a UART would;
    // the pseudo-terminal hands it over at once. The line is taken to start
    // carrying it when it was read, or when the request before it was through.
    if (const int speed = paceSpeed(); speed > 0) {
        requestEnd_ = std::max(readAt_, requestEnd_) + wireTime(frame.size(), speed);
        std::this_thread::sleep_until(requestEnd_);
    } else {
        requestEnd_ = LineClock::now();
    }
    QList<QByteArray> replies;
    QList<int> delays; // -1: lost
    BoardSimFaults faults;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.append({payload, frame, port_.lineSpeed()});
        faults = faults_;
        const bool identity = isIdentityCommand(payload);
        // A write answered as a read carries the old text back: acknowledged, not stored.
        if (identity && hasData(payload) && faults.identityNotStored)
            replies = handler_.handle(BoardProtocol::makePayload(quint8(payload.at(0))), nowMs());
        else if (!(faults.exitUnanswered && payload.startsWith(char(BoardProtocol::CmdExitBootLoader))))
            replies = handler_.handle(payload, nowMs());
        if (identity && !hasData(payload) && faults.identityReadSilent)
            replies.clear();
        for (const QByteArray &reply : qAsConst(replies))
            delays.append(dice_.drops(faults, quint8(reply.at(0))) ? -1 : dice_.delayMs(faults));
    }
    wake_.notify_all();
    if (faults.silent)
        return;
    for (int i = 0; i < replies.size(); ++i) {
        ++replyNumber_;
        if (delays.at(i) < 0)
            continue;
        // Replies go out in order: one due sooner still waits for those before it.
        if (delays.at(i) > 0 || !delayed_.isEmpty())
            delayed_.append({nowMs() + delays.at(i), replies.at(i), faults, replyNumber_});
        else
            writeReply(replies.at(i), faults, replyNumber_, requestEnd_);
    }
}

void BoardSim::writeDue()
{
    while (!delayed_.isEmpty() && delayed_.first().dueMs <= nowMs()) {
        const Delayed d = delayed_.takeFirst();
        writeReply(d.payload, d.faults, d.number, LineClock::now());
    }
}

void BoardSim::writeReply(const QByteArray &payload, const BoardSimFaults &faults, int number,
                          LineClock::time_point from)
{
    QByteArray body = payload;
    if (faults.truncateBytes > 0) {
        const int length = BoardProtocol::readBe16(payload, 1);
        const int kept = std::max(0, length - faults.truncateBytes);
        body = BoardProtocol::makePayload(quint8(payload.at(0)), payload.mid(BoardProtocol::headerSize, kept));
    }
    const quint8 sender = faults.wrongAddress ? SerialFrame::toolAddress : SerialFrame::boardAddress;
    QByteArray frame = SerialFrame::build(sender, SerialFrame::toolAddress, body);
    if (faults.corruptEvery > 0 && number % faults.corruptEvery == 0) {
        const int checksumLow = frame.size() - 3;
        frame[checksumLow] = char(frame.at(checksumLow) ^ 0xFF);
    }
    frame.prepend(faults.noise);

    if (faults.split) {
        const int first = faults.splitAt > 0 ? std::min(faults.splitAt, int(frame.size())) : frame.size() / 2;
        if (writePaced(frame.left(first), from) && pause(faults.splitGapMs))
            writePaced(frame.mid(first), LineClock::now());
    } else {
        writePaced(frame, from);
    }
}

bool BoardSim::writePaced(const QByteArray &bytes, LineClock::time_point from)
{
    const int speed = paceSpeed();
    if (speed <= 0)
        return port_.write(bytes, writeWaitMs);

    // One write per millisecond of wire time.
    const int perMs = std::max(1, speed / bitsPerByte / 1000);
    // A late wake is made up for, a stall (a freeze, a busy machine) is not:
    // the line never carries more than its speed allows for long.
    const LineClock::time_point start = std::max({from, replyEnd_, LineClock::now() - maxCatchUp});
    replyEnd_ = start + wireTime(bytes.size(), speed);
    for (int done = 0; done < bytes.size(); done += perMs) {
        const qint64 sent = std::min(done + perMs, bytes.size());
        std::this_thread::sleep_until(start + wireTime(sent, speed));
        if (!port_.write(bytes.mid(done, perMs), writeWaitMs))
            return false;
    }
    return true;
}

bool BoardSim::pause(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(std::max(0, ms)), [this] { return stopping_; });
}
