/*
 * Runs the simulated board as a command-line program. Command-line values go into one
 * BoardSimOptions, from which the serial board and the CAN board are both built; the CAN board
 * joins a bus only when one is named. After that the main thread just waits for a signal or, with
 * --commands, reads lines that switch faults on both boards or list what the serial board
 * recorded. Exit code 2 means a bad number, 1 that a port or bus could not be opened.
 */
#include "boardsim.h"
#include "canboard.h"
#include "canbusboard.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <csignal>

#include <poll.h>
#include <unistd.h>

namespace {

// Set in a signal handler and polled by the main loop; the handler does nothing else, as little
// more is allowed there.
std::atomic<bool> quitRequested{false};

void onSignal(int)
{
    quitRequested = true;
}

// Ties an option name to the int that receives its value. The target keeps its default when the
// option is not given, and has to outlive the parsing.
struct IntOption
{
    const char *name;
    const char *help;
    int *target;
};

// Faults that --commands switches at run time: "<name> on", "<name> off".
constexpr struct
{
    // This name is also the word typed in the command, so a further bool fault needs only one more
    // row in the table.
    const char *name;
    bool BoardSimFaults::*field;
} switchableFaults[] = {
    {"silent", &BoardSimFaults::silent},
    {"frozen", &BoardSimFaults::frozen},
};

// One line read with --commands: a switchable fault on or off (on the serial
// and the CAN side alike), "requests" (the recorded request payloads in hex,
// one a line, then "end"), "clear" (forget them). Answers "ok", or "unknown
// command" for anything else.
void runCommand(BoardSim &sim, CanBoard &canBoard, const QByteArray &line)
{
    QTextStream out(stdout);
    const QByteArray command = line.trimmed();
    for (const auto &fault : switchableFaults) {
        const QByteArray name(fault.name);
        // The whole line has to match: "silent on" works, while "silent" or two spaces between the
        // words ends as an unknown command.
        if (command != name + " on" && command != name + " off")
            continue;
        const bool on = command.endsWith(" on");
        // The two boards hold separate copies of the faults. Each copy is read, changed in one
        // field and written back, so that its other faults stay as they were.
        BoardSimFaults faults = sim.faults();
        faults.*fault.field = on;
        sim.setFaults(faults);
        faults = canBoard.faults();
        faults.*fault.field = on;
        canBoard.setFaults(faults);
        // Qt::endl also flushes, so a program waiting on a pipe gets the answer at once.
        out << "ok" << Qt::endl;
        return;
    }
    if (command == "requests") {
        // Lists the serial board's requests only, as "clear" forgets only those; the CAN board's
        // own list is not touched by either.
        for (const QByteArray &payload : sim.requests())
            out << payload.toHex() << '\n';
        out << "end" << Qt::endl;
    } else if (command == "clear") {
        sim.clearRequests();
        out << "ok" << Qt::endl;
    } else {
        out << "unknown command" << Qt::endl;
    }
}

// Command lines read from standard input.
struct CommandReader
{
    // Input after the last line break, kept until the rest of its line arrives. A line that is
    // still unfinished when the input ends is not run.
    QByteArray pending;
    bool overlong = false; // the line now read is too long: dropped up to its end

    // Waits up to 100 ms for input and runs the whole lines that came; false
    // once the input has ended.
    bool read(BoardSim &sim, CanBoard &canBoard)
    {
        constexpr int longestCommand = 256;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        // The 100 ms limit also bounds how long a quit request waits to be noticed. A signal makes
        // poll() return early with an error, which counts as no input, so that the caller looks at
        // quitRequested again.
        if (::poll(&in, 1, 100) <= 0)
            return true; // nothing yet, or a signal
        char chunk[4096];
        // Read straight from the descriptor, because poll() knows nothing of bytes that a buffered
        // stream has already taken in.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        pending.append(chunk, int(n));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            // The tail of an overlong line is replaced by an empty command, which answers "unknown
            // command", so each finished line still gets a reply.
            runCommand(sim, canBoard, overlong ? QByteArray() : pending.left(end));
            overlong = false;
            pending.remove(0, end + 1);
        }
        // Checked once the whole lines are gone, so it limits only an unfinished line. After 300
        // bytes without a line break the buffer is emptied, and what follows is thrown away up to
        // the next break.
        if (pending.size() > longestCommand) {
            overlong = true;
            pending.clear();
        }
        return true;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("voltaro-boardsim");
    BoardSimOptions options;
    // The version, the noise count and the seed pass through plain ints, because the table can
    // only store into an int; they are converted once all options are read.
    int mapVersion = options.memoryMapVersion;
    // A reference into options, so faults set through it reach the boards built from options
    // further down.
    BoardSimFaults &faults = options.faults;
    int noiseBytes = 0;
    int seed = int(faults.seed);

    const IntOption intOptions[] = {
        {"cells", "Number of cells, 1 to 32.", &options.cellCount},
        {"sensors", "Number of temperature sensors.", &options.sensorCount},
        {"map-version", "Memory-map version (4 selects the second base-information layout).", &mapVersion},
        {"log-length", "Number of event-log records.", &options.eventLogLength},
        {"config-size", "Configuration memory size in bytes.", &options.configMemorySize},
        {"boot-restart", "After entering the boot loader hear nothing for this many ms.", &options.bootLoaderRestartMs},
        {"pace", "Pace replies at this serial speed; -1 follows the port's speed.", &options.paceSpeed},
        {"delay", "Delay every reply by this many ms (serial and CAN); later requests are read meanwhile.",
         &faults.replyDelayMs},
        {"jitter", "Add a random 0 to this many ms to each reply's delay.", &faults.jitterMs},
        {"drop-every", "Drop every k-th reply.", &faults.dropEvery},
        {"loss", "Drop each reply with this chance, in percent.", &faults.lossPercent},
        {"seed", "Seed of the random faults.", &seed},
        {"corrupt-every", "Corrupt the checksum of every k-th reply.", &faults.corruptEvery},
        {"noise", "Write this many noise bytes before every reply.", &noiseBytes},
        {"truncate", "Cut this many data bytes off every reply.", &faults.truncateBytes},
    };

    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated BMS board on a pseudo-terminal.");
    parser.addHelpOption();
    for (const IntOption &o : intOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(o.name), QString::fromLatin1(o.help), "n"));
    const QCommandLineOption silentOption("silent", "Answer nothing.");
    const QCommandLineOption oneAtATimeOption("one-at-a-time",
                                              "Take the next request only after answering the last; "
                                              "--delay then counts from taking it.");
    const QCommandLineOption splitOption("split-gap", "Write every reply in two parts with this gap in ms.", "ms");
    const QCommandLineOption wrongAddressOption("wrong-address", "Reply from address 0x03 instead of 0x06.");
    const QCommandLineOption steadyOption("steady", "Keep the live values fixed.");
    const QCommandLineOption validConfigOption("valid-config",
                                               "Start with a configuration the memory-map version's map takes whole.");
    const QCommandLineOption eraseOption("no-erase-check",
                                         "Let the boot loader write flash that was not erased first.");
    const QCommandLineOption identityNotStoredOption("identity-not-stored",
                                                     "Acknowledge identification writes without storing them.");
    const QCommandLineOption identityReadSilentOption("identity-read-silent", "Answer no identification read.");
    const QCommandLineOption exitUnansweredOption("exit-unanswered",
                                                  "Let the boot loader neither take nor answer a request to leave it.");
    const QCommandLineOption commandsOption("commands",
                                            "Read commands from standard input: \"silent on\", \"silent off\", "
                                            "\"frozen on\", \"frozen off\", "
                                            "\"requests\" (the payloads received, in hex), \"clear\"; "
                                            "the board ends with the input.");
    const QCommandLineOption canOption("can",
                                       "Also answer on a CAN bus, given as plugin:interface "
                                       "(socketcan:vcan0, virtualcan:can0).",
                                       "bus");
    parser.addOptions({silentOption, oneAtATimeOption, splitOption, wrongAddressOption, steadyOption, eraseOption,
                       canOption});
    parser.addOptions({identityNotStoredOption, identityReadSilentOption, exitUnansweredOption, validConfigOption,
                       commandsOption});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    for (const IntOption &o : intOptions) {
        const QString name = QString::fromLatin1(o.name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        // The default in the target is overwritten only after the text proved to be a whole
        // number; "12x" ends the program with code 2.
        const int value = parser.value(name).toInt(&ok);
        if (!ok) {
            QTextStream(stderr) << "invalid value for --" << name << "\n";
            return 2;
        }
        *o.target = value;
    }
    options.memoryMapVersion = quint8(mapVersion);
    // A negative count is treated as no noise.
    faults.noise = QByteArray(qMax(0, noiseBytes), char(0xAA));
    faults.seed = quint32(seed);
    faults.silent = parser.isSet(silentOption);
    faults.oneAtATime = parser.isSet(oneAtATimeOption);
    faults.wrongAddress = parser.isSet(wrongAddressOption);
    faults.identityNotStored = parser.isSet(identityNotStoredOption);
    faults.identityReadSilent = parser.isSet(identityReadSilentOption);
    faults.exitUnanswered = parser.isSet(exitUnansweredOption);
    // These two options switch a default behaviour off, so their flags are stored inverted.
    options.drift = !parser.isSet(steadyOption);
    options.flashNeedsErase = !parser.isSet(eraseOption);
    options.validConfig = parser.isSet(validConfigOption);
    if (parser.isSet(splitOption)) {
        faults.split = true;
        faults.splitGapMs = parser.value(splitOption).toInt();
    }

    // The options have to be complete by here, as both boards are built from them.
    BoardSim sim(options);
    if (!sim.start()) {
        QTextStream(stderr) << "cannot open a pseudo-terminal\n";
        return 1;
    }
    // Built even without --can, because the commands set faults on both boards. It is declared
    // before canBus, which refers to it and is therefore destroyed first.
    CanBoard canBoard(options);
    CanBusBoard canBus(canBoard);
    if (parser.isSet(canOption)) {
        const QString bus = parser.value(canOption);
        const int colon = bus.indexOf(QLatin1Char(':'));
        // Split at the first colon: "socketcan:vcan0" gives plugin socketcan and interface vcan0.
        // A missing colon or an empty plugin name is refused before start() is tried.
        if (colon <= 0 || !canBus.start(bus.left(colon), bus.mid(colon + 1))) {
            QTextStream(stderr) << "cannot join the CAN bus " << bus << "\n";
            sim.stop();
            return 1;
        }
        QTextStream(stdout) << "can: " << bus << Qt::endl;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Printed after the port is open and the bus, if named, is joined, so a program that waits for
    // this line can connect straight away.
    QTextStream(stdout) << "port: " << sim.portName() << Qt::endl;

    // With --commands the end of the input ends the board, so that it does
    // not outlive the program that started it.
    const bool commands = parser.isSet(commandsOption);
    CommandReader reader;
    // This thread runs no Qt event loop; it only waits, in steps of about 100 ms, for a reason to
    // end.
    while (!quitRequested) {
        if (!commands)
            QThread::msleep(100);
        else if (!reader.read(sim, canBoard))
            break;
    }
    // Closed before canBoard goes out of scope, since the bus callbacks call into it.
    canBus.stop();
    sim.stop();
    return 0;
}
