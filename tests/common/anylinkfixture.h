#ifndef ANYLINKFIXTURE_H
#define ANYLINKFIXTURE_H

#include "canlinkfixture.h"
#include "linkfixture.h"
#include "portkind.h"

#include <QList>

#include <memory>

Q_DECLARE_METATYPE(PortKind)

// A simulated board and an engine linked to it over any of the three links:
// the serial transport on a pseudo-terminal, or either CAN link.
class AnyLinkFixture
{
public:
    AnyLinkFixture(PortKind kind, const BoardSimOptions &options = LinkFixture::quietOptions());

    // Adds the column "kind" with one row per link, each name prefixed.
    static void addKindColumn();
    static void addKindRows(const char *name = nullptr);

    CommThread &engine();
    QSignalSpy &portInfo();
    bool open();

    QList<QByteArray> requests() const;
    QList<quint8> commands() const;
    BoardSimFaults faults() const;
    void setFaults(const BoardSimFaults &faults);
    QByteArray configMemory() const;
    void setConfigMemory(const QByteArray &contents);
    PackState model();
    QByteArray flash() const;
    QByteArray trace() const;

private:
    std::unique_ptr<LinkFixture> serial;
    std::unique_ptr<CanLinkFixture> can;
};

#endif
