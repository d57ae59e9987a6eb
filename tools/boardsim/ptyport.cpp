/*
 * Gives the simulator a serial line by way of a pseudo-terminal. open() creates both ends, makes
 * the line raw and the master non-blocking; read() and write() then use poll() to wait for a
 * limited time. The line speed does not slow the data down: lineSpeed() merely reports what stands
 * in the terminal settings that both ends share. Both descriptors are -1 while the port is closed,
 * and the transfer calls test the master for that.
 */
#include "ptyport.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SpeedEntry
{
    speed_t code;
    int baud;
};

// POSIX does not promise that a speed code equals its baud number, hence the table.
constexpr SpeedEntry speeds[] = {
    {B1200, 1200},       {B2400, 2400},       {B4800, 4800},       {B9600, 9600},
    {B19200, 19200},     {B38400, 38400},     {B57600, 57600},     {B115200, 115200},
    {B230400, 230400},   {B460800, 460800},   {B500000, 500000},   {B576000, 576000},
    {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000},
    {B4000000, 4000000},
};

} // namespace

PtyPort::~PtyPort()
{
    close();
}

bool PtyPort::open()
{
    // Reopening must release the earlier pair first, or its descriptors would be overwritten and
    // leak.
    close();
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return false;
    }
    // On a pty the master's terminal settings are the slave's: raw means no
    // echo and no CR/LF translation in either direction.
    termios settings{};
    if (::tcgetattr(master_, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(master_, TCSANOW, &settings);
    }
    // On a blocking master, write() could hang in the system call when the line is full, and its
    // time-out would not hold.
    const int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    slaveName_ = QString::fromLocal8Bit(name);
    return true;
}

void PtyPort::close()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    master_ = slave_ = -1;
    slaveName_.clear();
}

QByteArray PtyPort::read(int timeoutMs)
{
    if (master_ < 0)
        return QByteArray();
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return QByteArray();
    if (!(p.revents & POLLIN)) {
        // A hang-up or error stays reported; wait instead of spinning on it.
        ::poll(nullptr, 0, timeoutMs);
        return QByteArray();
    }
    char chunk[4096];
    const ssize_t n = ::read(master_, chunk, sizeof chunk);
    return n > 0 ? QByteArray(chunk, int(n)) : QByteArray();
}

bool PtyPort::write(const QByteArray &bytes, int timeoutMs)
{
    int done = 0;
    // A partial write moves `done` on: if 4 of 10 bytes went out, the next round sends 6 from
    // offset 4.
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{master_, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return false;
    }
    // With no bytes to write the loop is skipped, and the result tells only whether the port is
    // open.
    return master_ >= 0;
}

int PtyPort::lineSpeed() const
{
    termios settings{};
    if (master_ < 0 || ::tcgetattr(master_, &settings) != 0)
        return 0;
    const speed_t code = ::cfgetospeed(&settings);
    for (const SpeedEntry &entry : speeds) {
        if (entry.code == code)
            return entry.baud;
    }
    return 0;
}
