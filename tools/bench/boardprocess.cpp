/*
 * Runs the simulated board as a child process and exchanges text lines with it over standard input
 * and output. start() skips output until the line naming the port, and later calls send one
 * command and read its answer through the same readLine(). Nothing tags an answer with its
 * command, so each answer has to be read to its end before the next command goes out. The port
 * name learned at the start is what addToSettings() stores.
 */
#include "boardprocess.h"

#include "threadcpu.h"

#include <QDeadlineTimer>
#include <QSettings>

namespace {

constexpr int answerMs = 5000;

struct IntArgument
{
    const char *name;
    int BoardSimOptions::*field;
};

// Pairs an option with the member that holds its value, so arguments() can loop over them: a
// cellCount of 32 becomes --cells 32.
constexpr IntArgument intArguments[] = {
    {"--cells", &BoardSimOptions::cellCount},
    {"--sensors", &BoardSimOptions::sensorCount},
    {"--log-length", &BoardSimOptions::eventLogLength},
    {"--config-size", &BoardSimOptions::configMemorySize},
    {"--pace", &BoardSimOptions::paceSpeed},
};

} // namespace

BoardProcess::BoardProcess(const BoardSimOptions &options) : options_(options)
{
    process_.setProgram(QStringLiteral(VOLTARO_BOARDSIM_PROGRAM));
    process_.setArguments(arguments());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

BoardProcess::~BoardProcess()
{
    stop();
}

QStringList BoardProcess::arguments() const
{
    QStringList args{QStringLiteral("--commands")};
    for (const IntArgument &a : intArguments)
        args << QString::fromLatin1(a.name) << QString::number(options_.*a.field);
    args << QStringLiteral("--map-version") << QString::number(options_.memoryMapVersion);
    if (!options_.drift)
        args << QStringLiteral("--steady");
    if (options_.validConfig)
        args << QStringLiteral("--valid-config");
    return args;
}

bool BoardProcess::start(int timeoutMs)
{
    process_.start();
    if (!process_.waitForStarted(timeoutMs))
        return false;
    // Counted afresh once the process runs, so start() can wait up to about twice timeoutMs before
    // giving up.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QByteArray line = readLine(int(deadline.remainingTime()));
        if (line.startsWith("port: ")) {
            portName_ = QString::fromLocal8Bit(line.mid(6));
            return true;
        }
        if (process_.state() != QProcess::Running)
            break;
    }
    stop();
    return false;
}

void BoardProcess::stop()
{
    portName_.clear();
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool BoardProcess::setSilent(bool silent)
{
    return command(silent ? "silent on" : "silent off") == "ok";
}

QList<QByteArray> BoardProcess::requests()
{
    QList<QByteArray> payloads;
    // The first line comes from the command itself, the rest follow until "end". Each line gets
    // its own answerMs, and a timeout partway drops the payloads already collected.
    for (QByteArray line = command("requests"); line != "end"; line = readLine(answerMs)) {
        if (line.isEmpty())
            return {};
        payloads << QByteArray::fromHex(line);
    }
    return payloads;
}

bool BoardProcess::clearRequests()
{
    return command("clear") == "ok";
}

double BoardProcess::cpuSeconds() const
{
    return process_.state() == QProcess::Running ? ThreadCpu::ofProcess(process_.processId()) : 0.0;
}

void BoardProcess::addToSettings(const QString &settingsFile) const
{
    QSettings s(settingsFile, QSettings::IniFormat);
    // Reads the list back first, so ports already stored there are kept.
    QStringList ports = s.value(QStringLiteral("ports/extra")).toStringList();
    ports << portName_;
    s.setValue(QStringLiteral("ports/extra"), ports);
}

QByteArray BoardProcess::command(const QByteArray &line)
{
    if (process_.state() != QProcess::Running)
        return {};
    process_.write(line + '\n');
    process_.waitForBytesWritten(answerMs);
    return readLine(answerMs);
}

QByteArray BoardProcess::readLine(int timeoutMs)
{
    // One deadline spans all the waits, since output may arrive in pieces and a wake-up need not
    // mean a whole line.
    const QDeadlineTimer deadline(timeoutMs);
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime())))
            return {};
    }
    return process_.readLine().trimmed();
}
