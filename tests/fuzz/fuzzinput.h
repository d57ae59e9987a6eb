#ifndef FUZZINPUT_H
#define FUZZINPUT_H

// Helpers shared by the fuzz harnesses.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace FuzzInput {

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// Readers that take a path get the input through one file per process.
inline QString writeFile(const QByteArray &content, const char *suffix)
{
    const QString path = QDir::temp().filePath(
        QStringLiteral("voltaro-fuzz-%1%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(suffix)));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

} // namespace FuzzInput

#endif
