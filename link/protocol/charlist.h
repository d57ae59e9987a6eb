#ifndef CHARLIST_H
#define CHARLIST_H

// The identification texts travel between the codec, the engine and the
// calibration page as QList<char>; these convert them to and from bytes.

#include <QByteArray>
#include <QList>

inline QByteArray fromCharList(const QList<char> &list)
{
    QByteArray bytes;
    bytes.reserve(list.size());
    for (char c : list)
        bytes.append(c);
    return bytes;
}

inline QList<char> toCharList(const QByteArray &bytes)
{
    return QList<char>(bytes.cbegin(), bytes.cend());
}

#endif
