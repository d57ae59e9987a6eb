/*
 * Produces pack values that change with the time the caller passes in. advance() sets the clock
 * from an anchor and, with drift on, runs step() once for each full second passed. Each step moves
 * the values by small random amounts and holds them near a base, which the setters move along with
 * the visible value. The draws come in a fixed order from one seeded generator, so the same seed,
 * options and calls give the same values.
 */
#include "livedata.h"

#include <QDateTime>

#include <algorithm>

namespace {

constexpr int maxCells = 32;
constexpr int maxSensors = 255;
constexpr int cellSpreadMv = 20;     // cells stay this close to the nominal voltage
constexpr int currentSpreadMa = 500;
constexpr int temperatureSpread = 30; // 0.1 K
constexpr qint64 stepMs = 1000;
constexpr qint64 maxCatchUpSteps = 60;

} // namespace

LiveData::LiveData(const BoardSimOptions &options, qint64 nowMs)
    : options_(options),
      random_(options.randomSeed),
      clockAnchorSeconds_(options.clockSeconds > 0 ? options.clockSeconds : QDateTime::currentSecsSinceEpoch()),
      clockAnchorMs_(nowMs),
      lastStepMs_(nowMs),
      currentBaseMa_(options.currentMa),
      remainingExact_(options.remainingMah)
{
    const int cells = std::clamp(options.cellCount, 1, maxCells);
    const int sensors = std::clamp(options.sensorCount, 0, maxSensors);
    state_.cellVoltages = QVector<quint16>(cells, options.cellVoltageMv);
    // Each cell wanders around its own base, which setCellVoltages() can change later.
    cellBaseMv_ = state_.cellVoltages;
    state_.temperatures = QVector<quint16>(sensors, options.temperature);
    state_.currentMa = options.currentMa;
    state_.highTemperature = options.highTemperature;
    state_.lowTemperature = options.temperature;
    state_.mosTemperature = options.mosTemperature;
    state_.socPercent = options.socPercent;
    state_.remainingMah = options.remainingMah;
    state_.fullMah = options.fullMah;
    state_.designMah = options.designMah;
    state_.cycles = options.cycles;
    state_.maxUnchangedTime = options.maxUnchangedTime;
    state_.vccResistance = options.vccResistance;
    state_.gndResistance = options.gndResistance;
    state_.balancingMask = options.balancingMask;
    state_.status = options.status;
    state_.hardwareVersion = options.hardwareVersion;
    state_.softwareVersion = options.softwareVersion;
    state_.memoryMapVersion = options.memoryMapVersion;
    state_.serialNumber = options.serialNumber;
    state_.serialPrefix = options.serialPrefix;
    state_.manufacturer = options.manufacturer;
    state_.model = options.model;
    state_.productionTime = options.productionTime;
    state_.bmsModelNumber = options.bmsModelNumber;
    state_.clockSeconds = clockAnchorSeconds_;
}

void LiveData::advance(qint64 nowMs)
{
    // Worked out from the anchor each time, so fractions of a second are not lost over many calls.
    state_.clockSeconds = clockAnchorSeconds_ + (nowMs - clockAnchorMs_) / 1000;
    if (!options_.drift) {
        lastStepMs_ = nowMs;
        return;
    }
    // A long pause is not replayed second by second.
    if (nowMs - lastStepMs_ > maxCatchUpSteps * stepMs)
        lastStepMs_ = nowMs - maxCatchUpSteps * stepMs;
    while (nowMs - lastStepMs_ >= stepMs) {
        // Moving on by whole steps keeps the rest for the next call: 2500 ms after the last step,
        // two steps run and 500 ms remain.
        lastStepMs_ += stepMs;
        step();
    }
}

void LiveData::setClock(qint64 seconds, qint64 nowMs)
{
    // Only the clock gets a new anchor; lastStepMs_ stays, so setting the clock neither skips nor
    // repeats drift steps.
    clockAnchorSeconds_ = seconds;
    clockAnchorMs_ = nowMs;
    state_.clockSeconds = seconds;
}

void LiveData::setCurrent(qint32 currentMa)
{
    // The base has to move too, or the next step would pull the current back to within 500 mA of
    // the old one.
    currentBaseMa_ = currentMa;
    state_.currentMa = currentMa;
}

void LiveData::setCellVoltages(const QVector<quint16> &millivolts)
{
    const int n = std::min(millivolts.size(), state_.cellVoltages.size());
    for (int i = 0; i < n; ++i) {
        state_.cellVoltages[i] = millivolts.at(i);
        cellBaseMv_[i] = millivolts.at(i);
    }
}

void LiveData::step()
{
    for (int i = 0; i < state_.cellVoltages.size(); ++i) {
        const int base = cellBaseMv_.at(i);
        // The upper bound of bounded() is exclusive, so a cell moves by -2 to 2 mV. A base of 3300
        // mV keeps it within 3280 to 3320 mV.
        const int moved = state_.cellVoltages.at(i) + random_.bounded(-2, 3);
        state_.cellVoltages[i] =
            quint16(std::clamp(moved, std::max(0, base - cellSpreadMv), std::min(0xFFFF, base + cellSpreadMv)));
    }

    const qint64 current = qint64(state_.currentMa) + random_.bounded(-50, 51);
    state_.currentMa = qint32(std::clamp<qint64>(current, qint64(currentBaseMa_) - currentSpreadMa,
                                                 qint64(currentBaseMa_) + currentSpreadMa));

    // One offset is shared by all temperatures, so they rise and fall together, by at most 3 K. It
    // is added to the configured values rather than the last ones: 2980 with an offset of -4 gives
    // 2976.
    temperatureOffset_ = std::clamp(temperatureOffset_ + random_.bounded(-1, 2), -temperatureSpread, temperatureSpread);
    const auto shifted = [this](quint16 base) { return quint16(std::clamp(base + temperatureOffset_, 0, 0xFFFF)); };
    for (quint16 &t : state_.temperatures)
        t = shifted(options_.temperature);
    state_.lowTemperature = shifted(options_.temperature);
    state_.highTemperature = shifted(options_.highTemperature);
    state_.mosTemperature = shifted(options_.mosTemperature);

    // One second of current, in mAh.
    remainingExact_ = std::clamp(remainingExact_ + state_.currentMa / 3600.0, 0.0, double(state_.fullMah));
    state_.remainingMah = quint32(remainingExact_);
    // Multiplied in 64 bits, as a large capacity times 100 may not fit 32. The result is rounded
    // down: 45900 of 100000 mAh gives 45. With fullMah 0 the percentage stays as it was.
    if (state_.fullMah > 0)
        state_.socPercent = quint8(std::min<quint64>(100, quint64(state_.remainingMah) * 100 / state_.fullMah));
}
