#ifndef REQUESTHANDLER_H
#define REQUESTHANDLER_H

#include "bootloader.h"
#include "boardsimoptions.h"
#include "configmemory.h"
#include "eventlog.h"
#include "livedata.h"

#include <QByteArray>
#include <QList>

// The board's side of the protocol without any I/O: one request payload in,
// the reply payloads out (none when the board stays silent: unknown or
// malformed requests, wrong guards, the boot-loader entry). Time comes from the
// caller as monotonic milliseconds. Not thread-safe; the owner serialises calls.
class RequestHandler
{
public:
    explicit RequestHandler(const BoardSimOptions &options, qint64 nowMs = 0);

    QList<QByteArray> handle(const QByteArray &payload, qint64 nowMs);

    // The live values moved on to `nowMs`.
    PackState state(qint64 nowMs);

    ConfigMemory &configMemory() { return configMemory_; }
    const ConfigMemory &configMemory() const { return configMemory_; }
    const BootLoader &bootLoader() const { return bootLoader_; }

private:
    QList<QByteArray> handleNormal(quint8 command, const QByteArray &data, qint64 nowMs);
    QList<QByteArray> handleBootLoader(quint8 command, const QByteArray &data);

    QByteArray baseInfo() const;
    QByteArray cellVoltages() const;
    QByteArray temperatures() const;
    QByteArray clock() const;
    QByteArray serialNumber() const;
    QByteArray *textField(quint8 command);
    bool setClockFromFields(const QByteArray &fields, qint64 nowMs);

    BoardSimOptions options_;
    LiveData live_;
    EventLog eventLog_;
    ConfigMemory configMemory_;
    BootLoader bootLoader_;
    qint64 deafUntilMs_ = 0; // restarting into the boot loader
};

#endif
