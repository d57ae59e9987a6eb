#ifndef HOSTILEFILES_H
#define HOSTILEFILES_H

// Hostile and oversized files for the readers of configuration files,
// parameter maps, packaged files and Intel-HEX sources, each made from a valid file of its
// kind, with files at the edges of the limits that must still load.

#include <QByteArray>
#include <QList>
#include <QString>

struct HostileFile
{
    enum Kind { ConfigXml, ConfigJson, ParameterMap, Package, Hex };

    HostileFile(const char *name, Kind kind, const QString &path, bool refused, bool loadRefused,
                const QByteArray &image = QByteArray())
        : name(name), kind(kind), path(path), refused(refused), loadRefused(loadRefused), image(image)
    {
    }

    const char *name;
    Kind kind;
    QString path;
    // False for the files at a limit's edge.
    bool refused;
    // True when the loader itself refuses the file; otherwise it is read and
    // its content found unusable (no board type, no values).
    bool loadRefused;
    // Hex: the image a loaded file gives, the empty addresses 0xFF.
    QByteArray image;
};

namespace HostileFiles {

// Configuration files are of board type 1 with the first value of each
// parameter's range; packaged files open with this password.
constexpr char password[] = "hostile";

// Writes the files into `dir`; the big ones are sparse where their content
// does not matter.
QList<HostileFile> write(const QString &dir);

} // namespace HostileFiles

#endif
