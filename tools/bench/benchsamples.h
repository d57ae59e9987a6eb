#ifndef BENCHSAMPLES_H
#define BENCHSAMPLES_H

// The made-up recording the benchmarks feed the sample store: the value of
// each quantity in sample k, and one sample through the engine's slots.

#include "chartsdata.h"

#include <QList>

#include <cmath>

inline quint16 cellMv(int k, int i) { return quint16(3300 + 40 * std::sin(k / 900.0 + i) - k / 1000); }
inline float sensorC(int k, int j) { return float(-5 + 2 * j + 3 * std::sin(k / 1200.0 + j)); }
inline qint32 currentMa(int k) { return qint32(-20000 * std::sin(k / 3000.0)); }

struct BenchSample
{
    int index = 0;
    QList<quint16> cells;
    QList<float> sensors;
};

inline BenchSample benchSample(int k, int cells, int sensors)
{
    BenchSample s;
    s.index = k;
    for (int i = 0; i < cells; ++i)
        s.cells.append(cellMv(k, i));
    for (int j = 0; j < sensors; ++j)
        s.sensors.append(sensorC(k, j));
    return s;
}

inline void feedSample(ChartsData *store, const BenchSample &s)
{
    store->getTotalVoltage(quint32(s.cells.size() * 3300));
    store->addCurrentData(currentMa(s.index));
    store->addMosTemperatureData(30.0f);
    store->getBatteryState(0x1);
    store->setCellEqualization(0x5);
    store->addVoltageData(s.cells);
    store->addTemperatureData(s.sensors);
    store->timerUp();
}

#endif // BENCHSAMPLES_H
