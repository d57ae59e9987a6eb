#ifndef LISTEDBOARD_H
#define LISTEDBOARD_H

#include "boardsim.h"

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A running simulated board with four cells and steady values, its port
// listed in the settings file of a program started in `dir` (pseudo-terminals
// are never listed by the system); null when it did not start.
inline std::unique_ptr<BoardSim> startListedBoard(const QTemporaryDir &dir)
{
    BoardSimOptions o;
    o.drift = false;
    o.cellCount = 4;
    auto sim = std::make_unique<BoardSim>(o);
    if (!sim->start())
        return nullptr;
    QSettings s(dir.filePath(QStringLiteral("voltaro.ini")), QSettings::IniFormat);
    s.setValue(QStringLiteral("ports/extra"), QStringList{sim->portName()});
    s.sync();
    return sim;
}

#endif
