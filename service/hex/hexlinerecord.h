#ifndef HEXLINERECORD_H
#define HEXLINERECORD_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One Intel-HEX line, parsed only to tell HEX files from other content.
struct HexLineRecord
{
    enum Result : qint32 {
        Ok = 0,
        NoRecordMark = -1,
        UnknownType = -2,
        BadChecksum = -3,
        Malformed = -4, // too short for its fields, or a character that is no hex digit
    };

    quint8 count = 0;
    quint16 address = 0;
    quint8 type = 0;
    QByteArray data;
    quint8 checksum = 0;

    qint32 parse(const QString &line);
};

#endif
