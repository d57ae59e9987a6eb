/*
 * Attaches its spies when constructed, waits until the board's command list covers two poll
 * cycles, then compares the last recorded voltages and the serial number with the model and
 * options.
 */
#include "pollcyclecheck.h"

#include "spyvalues.h"

#include <QtTest>

PollCycleCheck::PollCycleCheck(CommThread &engine)
    : voltage(&engine, &CommThread::setTotalVoltage),
      cells(&engine, &CommThread::setCellVoltage),
      serial(&engine, &CommThread::setSerialNumber)
{
}

void PollCycleCheck::check(const std::function<QList<quint8>()> &commands, const std::function<PackState()> &model,
                           const BoardSimOptions &options)
{
    // Two seven-command cycles make 14 commands; a fifteenth shows that polling has gone past the
    // second.
    QTRY_VERIFY_WITH_TIMEOUT(commands().size() >= 15, 10000);
    const QList<quint8> order = {0xA1, 0xA4, 0xA5, 0x6A, 0xA6, 0xA2, 0xA0};
    QCOMPARE(commands().mid(0, 14), order + order);

    QTRY_VERIFY(!voltage.isEmpty());
    const PackState m = model();
    QCOMPARE(voltage.last().at(0).toUInt(), m.totalVoltageMv());
    QCOMPARE(values<QList<quint16>>(cells).last(), m.cellVoltages.toList());
    QTRY_VERIFY(!serial.isEmpty());
    QCOMPARE(serial.last().at(0).toString(), QString::fromLatin1(options.serialPrefix));
    QCOMPARE(serial.last().at(1).toUInt(), options.serialNumber);
}
