#ifndef CANLINKFIXTURE_H
#define CANLINKFIXTURE_H

#include "linkfixture.h"
#include "portkind.h"
#include "canboard.h"
#include "canbusboard.h"
#include "usbadaptersim.h"

#include <memory>

// A simulated board on CAN and an engine linked to it: kind 1 through the
// adapter layer on Qt's virtual CAN bus, kind 2 through the own adapter's
// transport with a simulated adapter behind the USB seam.
class CanLinkFixture
{
public:
    explicit CanLinkFixture(PortKind kind, const BoardSimOptions &options = LinkFixture::quietOptions());
    ~CanLinkFixture();

    // Opens the link; true on PortOpened, false on PortOpenError or no answer.
    bool openPort(const QString &rate = QStringLiteral("250K"));
    // Opens, connects and waits for the first request at the board.
    bool open(const QString &rate = QStringLiteral("250K"));
    void close();

    // The virtual bus of this process: a loopback port of its own, so that
    // test programs running side by side do not share a bus.
    static QString virtualInterface();
    // Points channel 0 of the adapter layer at a plugin and interface.
    static void setChannel0(const QString &plugin, const QString &interfaceName);

    QList<quint8> commands() const;
    QByteArray trace() const;
    bool seen(CommThread::PortInfo info) const;

    const PortKind kind;
    CanBoard board;
    CanBusBoard bus{board};
    std::shared_ptr<UsbAdapterSim> usb;
    LogSink log;
    CommThread engine{&log};
    QSignalSpy portInfo{&engine, &CommThread::setPortInfo};
};

#endif
