#ifndef CANFRAMERECORD_H
#define CANFRAMERECORD_H

// One CAN frame in the own adapter's USB packets, 20 bytes:
//   0 identifier (32-bit little-endian), 4 reserved, 8 extended flag,
//   9 data length 0..8, 10 data (8 bytes, zero beyond the length), 18 reserved.

#include "canmessage.h"

#include <QByteArray>
#include <QtEndian>

struct CanFrameRecord
{
    static constexpr int size = 20;

    quint32 id = 0;
    bool extended = true;
    QByteArray data; // 0..8 bytes

    static CanFrameRecord fromFrame(const CanFrame &frame) { return {frame.id, true, frame.data.left(8)}; }
    CanFrame frame() const { return {id, data}; }

    QByteArray encode() const
    {
        QByteArray out(size, '\0');
        qToLittleEndian<quint32>(id, out.data());
        out[8] = extended ? 1 : 0;
        const QByteArray bytes = data.left(8);
        out[9] = char(bytes.size());
        out.replace(10, bytes.size(), bytes);
        return out;
    }

    // `bytes` holds at least `size` bytes from `offset`.
    static CanFrameRecord decode(const QByteArray &bytes, int offset)
    {
        CanFrameRecord r;
        r.id = qFromLittleEndian<quint32>(bytes.constData() + offset);
        r.extended = bytes.at(offset + 8) != 0;
        const int length = qMin<int>(quint8(bytes.at(offset + 9)), 8);
        r.data = bytes.mid(offset + 10, length);
        return r;
    }
};

#endif
