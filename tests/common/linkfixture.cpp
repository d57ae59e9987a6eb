/*
 * Links an engine to a simulated board over a serial port. The constructor starts the board;
 * open() hands the engine the port name and rate, starts its thread, and connects once the port is
 * reported open. close() ends the thread and can be called again, as the destructor does before it
 * stops the board.
 */
#include "linkfixture.h"

#include <QTest>

LinkFixture::LinkFixture(const BoardSimOptions &options)
    : sim(options)
{
    // The result is not kept: open() asks isRunning() and returns false if the board did not
    // start.
    sim.start();
}

LinkFixture::~LinkFixture()
{
    close();
    sim.stop();
}

BoardSimOptions LinkFixture::quietOptions()
{
    BoardSimOptions o;
    o.drift = false;
    return o;
}

bool LinkFixture::open(const QString &baud)
{
    if (!sim.isRunning())
        return false;
    engine.getComNameBaudSignal(sim.portName(), baud);
    engine.getPortHandle(CommThread::OpenPort);
    engine.start();
    // Only PortOpened ends this wait early, so a failed open takes the full 5 seconds.
    const bool opened = QTest::qWaitFor([this] {
        for (const auto &args : portInfo)
            if (args.at(0).value<CommThread::PortInfo>() == CommThread::PortOpened)
                return true;
        return false;
    }, 5000);
    if (!opened)
        return false;
    // Commands given before the engine thread saw the connect would be
    // dropped by its last not-connected pass: wait for the first request.
    const int before = sim.requests().size();
    engine.getPortHandle(CommThread::ConnectBms);
    return QTest::qWaitFor([this, before] { return sim.requests().size() > before; }, 5000);
}

void LinkFixture::close()
{
    if (!engine.isRunning())
        return;
    engine.getPortHandle(CommThread::ClosePort);
    engine.wait(10000);
    QCoreApplication::processEvents(); // deliver what the engine thread queued
}

QList<quint8> LinkFixture::commands() const
{
    QList<quint8> out;
    // Takes the first byte of each request and skips empty ones, so the list can be shorter than
    // requests().
    for (const QByteArray &p : sim.requests())
        if (!p.isEmpty())
            out.append(quint8(p.at(0)));
    return out;
}

QByteArray LinkFixture::trace() const
{
    QByteArray out = "\nrequests:";
    for (const QByteArray &p : sim.requests())
        out += ' ' + p.toHex();
    // Keeps the last 40 log lines: 100 lines start at index 60, and qMax() makes a shorter log
    // start at 0.
    out += "\nlog:\n" + log.lines.mid(qMax(0, log.lines.size() - 40)).join(QLatin1Char('\n')).toUtf8();
    return out;
}
