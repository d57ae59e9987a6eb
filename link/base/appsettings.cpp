/*
 * Looks the path up afresh on each call, caching nothing.
 */
#include "appsettings.h"

namespace AppSettings {

QString filePath()
{
    return qEnvironmentVariable("VOLTARO_SETTINGS", QStringLiteral("voltaro.ini"));
}

} // namespace AppSettings
