#ifndef SPYVALUES_H
#define SPYVALUES_H

#include <QList>
#include <QSignalSpy>

// One argument of every signal a spy recorded, in order.
template <typename T>
QList<T> values(const QSignalSpy &spy, int arg = 0)
{
    QList<T> out;
    for (const auto &args : spy)
        out.append(args.at(arg).value<T>());
    return out;
}

// Whether any signal the spy recorded carried `value` as its first argument.
template <typename T>
bool recorded(const QSignalSpy &spy, T value)
{
    return values<T>(spy).contains(value);
}

#endif
