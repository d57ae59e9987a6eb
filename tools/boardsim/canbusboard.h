#ifndef CANBUSBOARD_H
#define CANBUSBOARD_H

#include "canboard.h"

#include <QString>

class QCanBusDevice;

// Puts a simulated CAN board on a Qt CAN bus (the "virtualcan" plugin in the
// tests): every frame from the bus goes to the board, every frame the board
// answers goes onto the bus.
//
// Threads: the bus device lives in the CanBusHost thread and is only touched
// there; start() and stop() may be called from any other thread.
class CanBusBoard
{
public:
    explicit CanBusBoard(CanBoard &board);
    ~CanBusBoard();
    CanBusBoard(const CanBusBoard &) = delete;
    CanBusBoard &operator=(const CanBusBoard &) = delete;

    // False when the plugin or interface cannot be used.
    bool start(const QString &plugin, const QString &interfaceName);
    void stop();

private:
    void onFramesReceived();
    void send(const QList<CanFrame> &answer);

    CanBoard &board;
    QCanBusDevice *device = nullptr;
};

#endif
