#ifndef PORTKIND_H
#define PORTKIND_H

#include <QtGlobal>

// Which transport carries the board link.
enum PortKind : qint32 {
    SerialPortKind = 0,
    ECanPortKind = 1,    // USB-CAN adapter through the ECanVci layer
    AdapterPortKind = 2, // own USB-CAN adapter over libusb
};

#endif
