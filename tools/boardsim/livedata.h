#ifndef LIVEDATA_H
#define LIVEDATA_H

#include "boardsimoptions.h"
#include "packstate.h"

#include <QRandomGenerator>

// The pack's live values. Time is given by the caller as a monotonic count of
// milliseconds, so the values are reproducible in tests. The clock follows that
// time; with drift on, once per second the cells wander by a few mV, the current
// and the temperatures drift, and the remaining capacity follows the current.
class LiveData
{
public:
    LiveData(const BoardSimOptions &options, qint64 nowMs);

    void advance(qint64 nowMs);

    const PackState &state() const { return state_; }
    PackState &state() { return state_; }

    void setClock(qint64 seconds, qint64 nowMs);
    void setCurrent(qint32 currentMa);
    // Sets the first cells (as many as given, at most the cell count).
    void setCellVoltages(const QVector<quint16> &millivolts);

private:
    void step();

    BoardSimOptions options_;
    PackState state_;
    QRandomGenerator random_;
    qint64 clockAnchorSeconds_ = 0;
    qint64 clockAnchorMs_ = 0;
    qint64 lastStepMs_ = 0;
    QVector<quint16> cellBaseMv_;
    qint32 currentBaseMa_ = 0;
    int temperatureOffset_ = 0;
    double remainingExact_ = 0;
};

#endif
