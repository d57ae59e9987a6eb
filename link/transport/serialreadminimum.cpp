/*
 * Sets VMIN through termios on the open port, effective at once and with no timer; elsewhere a
 * stub reports false.
 */
#include "serialreadminimum.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <termios.h>

bool setSerialReadMinimum(QSerialPort &port, int count)
{
    termios t;
    if (tcgetattr(port.handle(), &t) != 0)
        return false;
    t.c_cc[VMIN] = cc_t(count);
    t.c_cc[VTIME] = 0;
    return tcsetattr(port.handle(), TCSANOW, &t) == 0;
}
#else
bool setSerialReadMinimum(QSerialPort &, int)
{
    return false;
}
#endif
