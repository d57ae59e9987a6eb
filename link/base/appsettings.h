#ifndef APPSETTINGS_H
#define APPSETTINGS_H

#include <QString>

// The program keeps its settings in one INI file: the path in the environment
// variable VOLTARO_SETTINGS, else "voltaro.ini" in the working directory.
// Open it as QSettings(AppSettings::filePath(), QSettings::IniFormat).
namespace AppSettings {
QString filePath();
}

#endif
