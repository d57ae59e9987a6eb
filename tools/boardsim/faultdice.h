#ifndef FAULTDICE_H
#define FAULTDICE_H

#include "boardsimfaults.h"

#include <QtGlobal>

#include <random>

// Which replies a misbehaving board loses and how late it sends each: the
// counted faults (every k-th reply) and the random ones, from one seeded
// generator so that a run can be repeated. Not thread-safe: the board's
// lock guards it.
class FaultDice
{
public:
    explicit FaultDice(quint32 seed) : generator(seed), seed(seed) {}

    // True when the reply with this command is to be lost.
    bool drops(const BoardSimFaults &faults, quint8 command);
    // How long after taking its request the board sends a reply.
    int delayMs(const BoardSimFaults &faults);

private:
    void reseed(const BoardSimFaults &faults);

    std::mt19937 generator;
    quint32 seed;
    int counted = 0; // replies counted towards dropEvery
};

#endif
