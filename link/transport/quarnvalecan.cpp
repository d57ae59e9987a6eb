/*
 * Talks to the CAN adapter in fixed-size USB packets, each holding a group of frame records.
 * setUp() opens and starts the adapter; writePayload() splits a request into frames and sends them
 * in groups. The worker in run() reads packets, rebuilds reply payloads with a CanAssembler,
 * queues them in `replies` and signals each one. The connect and disconnect exchanges read their
 * answers directly instead of through that worker.
 */
#include "quarnvalecan.h"

#include "adapterpacket.h"
#include "boardprotocol.h"
#include "canmessage.h"
#include "redactedhex.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAdapter, "voltaro.adapter")

QuarnvaleCan::QuarnvaleCan(std::shared_ptr<AdapterUsb> access)
    : usb(std::move(access))
{
}

QuarnvaleCan::~QuarnvaleCan()
{
    if (usb) {
        usb->close();
        usb->exit();
    }
    deviceOpen = false;
}

int QuarnvaleCan::transferOut(const QByteArray &packet)
{
    // transfer() takes a writable pointer, so the packet is copied. It must hold at least
    // AdapterPacket::size bytes, since that many are sent whatever its length.
    QByteArray buffer = packet;
    int transferred = 0;
    usb->transfer(AdapterPacket::outEndpoint, reinterpret_cast<unsigned char *>(buffer.data()), AdapterPacket::size,
                  &transferred, unsigned(transferTimeoutMs.load()));
    // Callers compare this count with the packet size; a failed transfer shows up as a short
    // count.
    return transferred;
}

bool QuarnvaleCan::setUp(quint32 bitRate)
{
    if (!usb || usb->init() < 0)
        return false;
    if (!usb->open(AdapterPacket::vendorId, AdapterPacket::productId))
        return false;
    if (usb->claimInterface(AdapterPacket::interfaceNumber) < 0)
        return false;
    // The bit rate is sent before the start packet, and `deviceOpen` is set only after both went
    // out whole.
    if (transferOut(AdapterPacket::setBitRate(bitRate)) < AdapterPacket::size)
        return false;
    if (transferOut(AdapterPacket::start()) < AdapterPacket::size)
        return false;
    deviceOpen = true;
    return true;
}

int QuarnvaleCan::sendPacket(const QList<CanFrameRecord> &records)
{
    const QByteArray packet = AdapterPacket::data(records);
    if (packet.isEmpty() || !usb || !usb->isOpen())
        return 0;
    // A packet counts whole or not at all: a short transfer reports none of its records as sent.
    return transferOut(packet) >= AdapterPacket::size ? records.size() : 0;
}

int QuarnvaleCan::sendFrames(const QList<CanFrameRecord> &records)
{
    if (!deviceOpen && !(usb && usb->isOpen()))
        return 0;
    int sent = 0;
    // If maxRecords were 3, seven records would go out as 3, 3 and 1. The first failed group ends
    // the loop, so the result always counts records from the front of the list.
    for (int at = 0; at < records.size(); at += AdapterPacket::maxRecords) {
        const QList<CanFrameRecord> group = records.mid(at, AdapterPacket::maxRecords);
        if (sendPacket(group) != group.size())
            break;
        sent += group.size();
    }
    return sent;
}

QList<CanFrameRecord> QuarnvaleCan::receivePacket(bool shortWait)
{
    if (!usb || !usb->isOpen())
        return {};
    QByteArray buffer(AdapterPacket::size, '\0');
    int transferred = 0;
    // The short wait serves the connect and disconnect exchanges, the longer one the worker loop.
    const int wait = transferTimeoutMs + (shortWait ? 0 : longWaitExtraMs);
    usb->transfer(AdapterPacket::inEndpoint, reinterpret_cast<unsigned char *>(buffer.data()), AdapterPacket::size,
                  &transferred, unsigned(wait));
    // A partly filled packet is dropped, not parsed.
    if (transferred < AdapterPacket::size)
        return {};
    return AdapterPacket::records(buffer);
}

int QuarnvaleCan::writePayload(const QByteArray &payload)
{
    QList<CanFrameRecord> records;
    for (const CanFrame &frame : CanMessage::request(payload))
        records.append(CanFrameRecord::fromFrame(frame));
    const int sent = sendFrames(records);
    emit addLog(QStringLiteral("can write :") + redactedHex(payload + BoardProtocol::frameChecksum(payload), 0));
    ++writeCount;
    emit writePackageCount(writeCount);
    // A message with a missing frame cannot be answered.
    return sent == records.size() ? sent : 0;
}

// Sends the one-byte request up to connectTries times. Any frame addressed to the tool counts as
// the answer, whatever its function; without one, the caller's own `failure` code comes back.
int QuarnvaleCan::exchange(quint32 id, int failure)
{
    const QList<CanFrameRecord> request{CanFrameRecord{id, true, QByteArray(1, '\x01')}};
    for (int attempt = 0; attempt < connectTries; ++attempt) {
        if (sendFrames(request) >= 1) {
            for (const CanFrameRecord &r : receivePacket(true))
                if (CanFrameId::fromRaw(r.id).destination == ToolNodeAddress)
                    return 0;
        }
        msleep(10);
    }
    return failure;
}

int QuarnvaleCan::sendConnectRequest()
{
    return exchange(CanFrameId::toBoard(CanFunction::ConnectRequest), -10);
}

int QuarnvaleCan::sendDisconnectNotice()
{
    return exchange(CanFrameId::toBoard(CanFunction::DisconnectNotice), -11);
}

int QuarnvaleCan::closeDevice()
{
    if (!usb || !usb->isOpen())
        return -1;
    // If the stop packet does not go out whole, the device stays open and the call can be
    // repeated.
    if (transferOut(AdapterPacket::stop()) < AdapterPacket::size)
        return -1;
    deviceOpen = false;
    usb->close();
    replies.clear(); // nothing is handed on once the device is closed
    return 0;
}

// A reply may span several packets, so the caller must pass the same assembler each time. A
// spoiled message yields an empty payload, which keeps its place among the good ones.
QList<QByteArray> QuarnvaleCan::packetReplies(CanAssembler &assembler, const QList<CanFrameRecord> &records)
{
    QList<QByteArray> out;
    for (const CanFrameRecord &r : records) {
        if (auto payload = assembler.feed(r.frame()))
            out.append(*payload);
        else if (assembler.takeSpoiled() > 0)
            out.append(QByteArray());
    }
    return out;
}

void QuarnvaleCan::run()
{
    CanAssembler assembler(CanFrameId::toTool(CanFunction::Reply));
    quint64 accepted = 0;
    // The flag is looked at between packets, so stopping can take as long as one full receive
    // wait.
    while (runFlag) {
        const QList<CanFrameRecord> records = receivePacket(false);
        // With the device closed, receivePacket() returns at once; this pause keeps the loop from
        // spinning.
        msleep(1);
        for (const QByteArray &payload : packetReplies(assembler, records)) {
            // Queued before the signal goes out, so a receiver calling takeReplies() finds the
            // payload there.
            replies.push(payload);
            if (payload.isEmpty()) {
                emit canReadyRead(true); // the checksum failed: the engine takes the read as failed
                continue;
            }
            emit addLog(QStringLiteral("can valid read :") + redactedHex(payload, 0));
            ++readCount;
            emit readPackageCount(readCount);
            qCDebug(lcAdapter).nospace() << "read ok " << accepted++;
            emit canReadyRead(true);
        }
    }
}
