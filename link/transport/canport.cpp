/*
 * Carries board payloads over a USB-CAN adapter. The device has to be open before the channel can
 * be initialised or started, and the type that opened goes into the later adapter calls.
 * writePayload() sends a payload as one batch of frames, while run() polls for frames, feeds them
 * to an assembler and queues the outcome before signalling. Handshake answers take another path,
 * through readCanFrames() and collectCanReply(), which use no assembler and test no checksum.
 */
#include "canport.h"

#include "boardprotocol.h"
#include "canmessage.h"
#include "redactedhex.h"

#include <cstring>
#include <vector>

using namespace ECanVci;

namespace {

CanFrame toFrame(const CanObj &obj)
{
    // The length reported by the adapter is capped, so that no more than 8 data bytes are read.
    return {obj.id, QByteArray(reinterpret_cast<const char *>(obj.data), qMin<int>(obj.dataLen, 8))};
}

CanObj toObj(quint32 id, const QByteArray &data)
{
    CanObj obj;
    obj.id = id & canIdMask;
    obj.dataLen = quint8(qMin(data.size(), 8));
    std::memcpy(obj.data, data.constData(), obj.dataLen);
    return obj;
}

} // namespace

CanPort::CanPort(quint32 channel)
    : canIndex(channel)
{
}

CanPort::~CanPort()
{
    // The notice needs a started channel, which closeDevice() ends, so it goes first. After an
    // earlier closeDevice() both calls return their error codes without touching the adapter.
    sendDisconnectNotice();
    closeDevice();
}

bool CanPort::openDevice()
{
    for (quint32 candidate : {preferredType, alternativeType}) {
        if (OpenDevice(candidate, deviceIndex, reserved) == 1) {
            // Remembered because the later adapter calls must name the type that opened.
            type = candidate;
            deviceOpen = true;
            return true;
        }
    }
    return false;
}

bool CanPort::initChannel(quint8 timing0, quint8 timing1)
{
    // Starting from a fresh record keeps nothing from an earlier initialisation but the timing
    // pair set here.
    initRecord = InitConfig();
    initRecord.timing0 = timing0;
    initRecord.timing1 = timing1;
    return deviceOpen && InitCAN(type, deviceIndex, canIndex, &initRecord) == 1;
}

bool CanPort::startChannel()
{
    channelStarted = deviceOpen && StartCAN(type, deviceIndex, canIndex) == 1;
    return channelStarted;
}

void CanPort::readBoardInfo()
{
    ReadBoardInfo(type, deviceIndex, &boardInfo);
}

void CanPort::clearBuffer()
{
    ClearBuffer(type, deviceIndex, canIndex);
}

int CanPort::transmitCanFrame(quint32 id, const QByteArray &data)
{
    const CanObj obj = toObj(id, data);
    return Transmit(type, deviceIndex, canIndex, &obj, 1);
}

QByteArray CanPort::readCanFrames()
{
    // The handshake has its own array, since the worker fills `receiveFrames` from another thread.
    const int count = Receive(type, deviceIndex, canIndex, handshakeFrames, frameArraySize, receiveWaitMs);
    return count > 0 ? collectCanReply(handshakeFrames, count) : QByteArray();
}

int CanPort::writePayload(const QByteArray &payload)
{
    const QByteArray message = payload + BoardProtocol::frameChecksum(payload);
    const QString redacted = redactedHex(message, 0);
    // The two texts differ only for commands whose data must stay out of the log. Such a message
    // gets one shortened line here, and the per-frame lines below are skipped, as they would show
    // the data.
    const bool protectedData = redacted != BoardProtocol::hex(message);
    if (protectedData)
        emit addLog(QStringLiteral("can write :") + redacted);
    // All frames in one Transmit: the adapter gets them back to back, and a bus
    // reached over a socket gets them in one write instead of one small write
    // each, which a socket may hold back until the other end acknowledges.
    const QList<CanFrame> frames = CanMessage::request(payload);
    std::vector<CanObj> objs;
    objs.reserve(frames.size());
    for (const CanFrame &frame : frames) {
        objs.push_back(toObj(frame.id, frame.data));
        if (!protectedData)
            emit addLog(QStringLiteral("can write :") + BoardProtocol::hex(frame.data));
    }
    // A negative result counts as nothing sent. If 2 of 3 frames go out, `complete` is false and
    // the caller gets 0.
    const int sent = qMax(0, Transmit(type, deviceIndex, canIndex, objs.data(), int(objs.size())));
    const bool complete = sent == int(objs.size());
    ++writeCount;
    emit writePackageCount(writeCount);
    // A message with a missing frame cannot be answered.
    return complete ? sent : 0;
}

// Returns 0 only when a matching answer is found in the one read after the pause; an unstarted
// channel, a failed send and silence all give -11.
int CanPort::sendDisconnectNotice()
{
    if (!channelStarted)
        return -11;
    if (transmitCanFrame(CanFrameId::toBoard(CanFunction::DisconnectNotice), QByteArray()) < 1)
        return -11;
    msleep(10);
    return readCanFrames().isEmpty() ? -11 : 0;
}

int CanPort::closeDevice()
{
    if (!deviceOpen)
        return -3;
    QMutexLocker lock(&mutex);
    // Clearing both flags makes a second close return -3 and a later notice return -11, whatever
    // CloseDevice reports.
    deviceOpen = false;
    channelStarted = false;
    return CloseDevice(type, deviceIndex) == 1 ? 0 : -3;
}

// Unlike the assembler's output, a reply returned here still ends with its checksum bytes. Frames
// before the first match are skipped. A first, a middle and a last frame of 8, 8 and 3 bytes give
// 19 bytes; if `count` runs out before a last frame, the part gathered so far is returned.
QByteArray CanPort::collectCanReply(const CanObj *frames, int count)
{
    const quint32 connectReply = CanFrameId::toTool(CanFunction::ConnectReply);
    const quint32 single = CanFrameId::toTool(CanFunction::Reply);
    const quint32 first = CanFrameId::toTool(CanFunction::Reply, CanSegment::First);
    const quint32 middle = CanFrameId::toTool(CanFunction::Reply, CanSegment::Middle);
    const quint32 last = CanFrameId::toTool(CanFunction::Reply, CanSegment::Last);
    for (int i = 0; i < count; ++i) {
        const quint32 id = frames[i].id;
        if (id == connectReply)
            return QByteArray(1, '\x01');
        if (id == single)
            return toFrame(frames[i]).data;
        if (id != first)
            continue;
        QByteArray out = toFrame(frames[i]).data;
        for (int k = i + 1; k < count; ++k) {
            const quint32 next = frames[k].id;
            if (next == first || next == middle || next == last)
                out += toFrame(frames[k]).data;
            if (next == last)
                break;
        }
        return out;
    }
    return QByteArray();
}

QList<QByteArray> CanPort::pollReplies(CanAssembler &assembler, const CanObj *frames, int count)
{
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        // A frame that neither completes nor spoils a message adds nothing. A failed checksum adds
        // an empty array in its place in the order, and takeSpoiled() resets the count so that it
        // is reported once.
        if (auto done = assembler.feed(toFrame(frames[i])))
            out.append(*done);
        else if (assembler.takeSpoiled() > 0)
            out.append(QByteArray());
    }
    return out;
}

void CanPort::run()
{
    // The assembler lives outside the loop, so a reply whose frames are split over two polls is
    // still put together.
    CanAssembler assembler(CanFrameId::toTool(CanFunction::Reply));
    while (runFlag) {
        msleep(pollMs);
        const int count = Receive(type, deviceIndex, canIndex, receiveFrames, frameArraySize, receiveWaitMs);
        if (count <= 0)
            continue;
        for (const QByteArray &payload : pollReplies(assembler, receiveFrames, count)) {
            {
                QMutexLocker lock(&mutex);
                // Queued before canReadyRead() is emitted, so the reply is already there when a
                // receiver reacts to the signal.
                replies.push(payload);
                // An empty one failed its checksum: the engine takes the read as failed.
                if (!payload.isEmpty()) {
                    emit addLog(QStringLiteral("can valid read :") + redactedHex(payload, 0));
                    ++readCount;
                    emit readPackageCount(readCount);
                }
            }
            emit canReadyRead(true);
        }
    }
}
