/*
 * Decides whether a reply is lost and how long it waits, restarting the random sequence only when
 * the seed in the given faults changes.
 */
#include "faultdice.h"

#include <algorithm>

void FaultDice::reseed(const BoardSimFaults &faults)
{
    if (faults.seed == seed)
        return;
    seed = faults.seed;
    generator.seed(seed);
}

bool FaultDice::drops(const BoardSimFaults &faults, quint8 command)
{
    reseed(faults);
    // With dropEvery 3, the third, sixth and ninth matching replies are lost; replies with another
    // command than dropCommand do not move the counter.
    if (faults.dropEvery > 0 && (faults.dropCommand == 0 || faults.dropCommand == command)
        && ++counted % faults.dropEvery == 0)
        return true;
    return faults.lossPercent > 0 && std::uniform_int_distribution<int>(0, 99)(generator) < faults.lossPercent;
}

int FaultDice::delayMs(const BoardSimFaults &faults)
{
    reseed(faults);
    const int base = std::max(0, faults.replyDelayMs);
    if (faults.jitterMs <= 0)
        return base;
    return base + std::uniform_int_distribution<int>(0, faults.jitterMs)(generator);
}
