/*
 * Lets the same test body run over a serial or a CAN link by owning exactly one of two fixtures
 * and passing each call on to it. The constructor makes the choice once: from then on a set
 * `serial` means the serial link and a null one means that `can` is set, so the other methods test
 * `serial` alone. The simulated board is `sim` on the serial side and `board` on the CAN side.
 */
#include "anylinkfixture.h"

#include <QTest>

AnyLinkFixture::AnyLinkFixture(PortKind kind, const BoardSimOptions &options)
{
    // Every kind but SerialPortKind goes to CanLinkFixture, which tells ECanPortKind from the rest
    // itself.
    if (kind == SerialPortKind)
        serial = std::make_unique<LinkFixture>(options);
    else
        can = std::make_unique<CanLinkFixture>(kind, options);
}

// Call this before addKindRows(): QTest needs the column before a row can fill it.
void AnyLinkFixture::addKindColumn()
{
    QTest::addColumn<PortKind>("kind");
}

void AnyLinkFixture::addKindRows(const char *name)
{
    const struct { PortKind kind; const char *text; } rows[] = {
        {SerialPortKind, "serial"},
        {ECanPortKind, "ECanVci"},
        {AdapterPortKind, "own adapter"},
    };
    for (const auto &row : rows) {
        // The name "open" gives the rows "serial, open", "ECanVci, open" and "own adapter, open",
        // so calls with different names can fill one table without equal row names.
        if (name)
            QTest::addRow("%s, %s", row.text, name) << row.kind;
        else
            QTest::addRow("%s", row.text) << row.kind;
    }
}

CommThread &AnyLinkFixture::engine()
{
    return serial ? serial->engine : can->engine;
}

QSignalSpy &AnyLinkFixture::portInfo()
{
    return serial ? serial->portInfo : can->portInfo;
}

bool AnyLinkFixture::open()
{
    return serial ? serial->open() : can->open();
}

QList<QByteArray> AnyLinkFixture::requests() const
{
    return serial ? serial->sim.requests() : can->board.requests();
}

QList<quint8> AnyLinkFixture::commands() const
{
    return serial ? serial->commands() : can->commands();
}

BoardSimFaults AnyLinkFixture::faults() const
{
    return serial ? serial->sim.faults() : can->board.faults();
}

void AnyLinkFixture::setFaults(const BoardSimFaults &faults)
{
    if (serial)
        serial->sim.setFaults(faults);
    else
        can->board.setFaults(faults);
}

QByteArray AnyLinkFixture::configMemory() const
{
    return serial ? serial->sim.configMemory() : can->board.configMemory();
}

void AnyLinkFixture::setConfigMemory(const QByteArray &contents)
{
    if (serial)
        serial->sim.setConfigMemory(contents);
    else
        can->board.setConfigMemory(contents);
}

QByteArray AnyLinkFixture::flash() const
{
    return serial ? serial->sim.flash() : can->board.flash();
}

PackState AnyLinkFixture::model()
{
    return serial ? serial->sim.model() : can->board.model();
}

QByteArray AnyLinkFixture::trace() const
{
    return serial ? serial->trace() : can->trace();
}
