#ifndef POLLCYCLECHECK_H
#define POLLCYCLECHECK_H

#include "boardsimoptions.h"
#include "commthread.h"
#include "packstate.h"

#include <QList>
#include <QSignalSpy>

#include <functional>

// The engine's first poll cycles on any link: made before the link opens,
// it spies on the values the polls report; check() waits for two whole cycles
// at the board, in the engine's order, then compares the first values with
// the board's. A failure returns from check(); the caller ends the test on
// QTest::currentTestFailed().
class PollCycleCheck
{
public:
    explicit PollCycleCheck(CommThread &engine);

    void check(const std::function<QList<quint8>()> &commands, const std::function<PackState()> &model,
               const BoardSimOptions &options);

    QSignalSpy voltage;
    QSignalSpy cells;
    QSignalSpy serial;
};

#endif
