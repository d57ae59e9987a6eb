/*
 * Carries termination signals from a handler, where hardly any call is allowed, to the Qt event
 * loop. The handler writes a byte into a socket pair, the notifier wakes readSignals, and that
 * restores the earlier dispositions and emits the signal. The descriptors and the saved
 * dispositions are shared by the process, as a handler has no object to reach.
 */
#include "terminationsignals.h"

#ifdef Q_OS_UNIX

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int handledCount = int(sizeof handledSignals / sizeof handledSignals[0]);

// [0] is read by the notifier, [1] written by the handler.
int wakeFds[2] = {-1, -1};
struct sigaction earlier[handledCount];

extern "C" void onTerminationSignal(int number)
{
    // Only async-signal-safe calls here. A full socket already holds a wake-up.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
    errno = savedErrno;
}

// Neither end may block: the handler would hang on a full socket, and the read loop ends when a
// read finds nothing. Close-on-exec keeps the pair out of programs started from this one.
bool makeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0
           && ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    // Another object holds the pair; this one keeps a null notifier, so its destructor leaves that
    // pair alone.
    if (wakeFds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0)
        return;
    if (!makeNonBlocking(wakeFds[0]) || !makeNonBlocking(wakeFds[1])) {
        ::close(wakeFds[0]);
        ::close(wakeFds[1]);
        wakeFds[0] = wakeFds[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < handledCount; ++i) {
        ::sigaction(handledSignals[i], nullptr, &earlier[i]);
        // The handler goes in only after its descriptors and the notifier are ready.
        if (earlier[i].sa_handler != SIG_IGN)
            ::sigaction(handledSignals[i], &action, nullptr);
    }
    installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier)
        return;
    // Restored before the descriptors close, or a late signal would write to a closed one.
    restoreDispositions();
    delete notifier;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

void TerminationSignals::restoreDispositions()
{
    if (!installed)
        return;
    // Cleared so that the destructor does not restore a second time after a signal already did.
    installed = false;
    for (int i = 0; i < handledCount; ++i)
        ::sigaction(handledSignals[i], &earlier[i], nullptr);
}

void TerminationSignals::readSignals()
{
    // Several signals before this read end the program once, on the first.
    int first = 0;
    unsigned char byte;
    // Drains the socket: SIGINT followed by SIGTERM leaves bytes 2 and 15, and 2 is reported.
    while (::read(wakeFds[0], &byte, 1) == 1) {
        if (first == 0)
            first = byte;
    }
    if (first == 0)
        return;
    restoreDispositions();
    emit received(first);
}

#else

// Without Unix signals the object can be made and connected all the same, but never emits.
TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::readSignals()
{
}

void TerminationSignals::restoreDispositions()
{
}

#endif
