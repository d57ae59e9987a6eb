#include "hostilefiles.h"

#include <QDir>
#include <QFile>

#include "configmap.h"
#include "packagefile.h"
#include "packageheadercheck.h"
#include "parametermapformat.h"

namespace {

QString put(const QString &dir, const QString &name, const QByteArray &content)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Map 1 with the first value of each parameter's range.
ConfigParameterList validList()
{
    ConfigMap map;
    map.loadLimitXml(ParameterMapFormat::resourcePath(1));
    const ConfigParameterList list = map.parseLimit();
    for (const auto &p : list)
        p->value = p->type == ComboBox ? p->options.value(0).value : p->min;
    return list;
}

QByteArray validConfig(const QString &dir, bool json)
{
    const QString path = QDir(dir).filePath(json ? QStringLiteral("base.json") : QStringLiteral("base.xml"));
    if ((json ? ConfigMap::saveJson(path, 1, validList()) : ConfigMap::saveXml(path, 1, validList())) != 0)
        return QByteArray();
    return readAll(path);
}

QByteArray paddedTo(const QByteArray &text, qint64 size)
{
    return text + QByteArray(int(size - text.size()), ' ');
}

// After the XML declaration of `text`.
QByteArray withDoctype(const QByteArray &text, const QByteArray &doctype)
{
    const int at = text.indexOf("?>") + 2;
    return text.left(at) + '\n' + doctype + text.mid(at);
}

// Elements `levels` deep below the root's `config`, which skips them.
QByteArray nestedBelowConfig(const QByteArray &text, int levels)
{
    const int at = text.lastIndexOf("</config>");
    return text.left(at) + QByteArray("<x>").repeated(levels) + QByteArray("</x>").repeated(levels) + text.mid(at);
}

QByteArray entityChain(int links)
{
    QByteArray out = "<?xml version=\"1.0\"?>\n<!DOCTYPE data [\n<!ENTITY e0 \"<a/>\">\n";
    for (int i = 1; i < links; ++i)
        out += "<!ENTITY e" + QByteArray::number(i) + " \"<a>&e" + QByteArray::number(i - 1) + ";</a>\">\n";
    return out + "]>\n<data>&e" + QByteArray::number(links - 1) + ";</data>\n";
}

QString package(const QString &dir, const QString &name, qint64 fileSize)
{
    PackageFile file;
    file.header.file_version = PackageFormat::currentVersion;
    file.header.file_type = quint32(PackageFileType::Config);
    file.header.start_address = 0x52;
    file.payload = QByteArray(39, '\x5A');
    file.header.data_length = quint32(file.payload.size());
    file.header.end_address = file.header.start_address + file.header.data_length;
    file.setPassword(QLatin1String(HostileFiles::password));
    const QString path = QDir(dir).filePath(name);
    if (file.writeFile(path) != 0 || !QFile::resize(path, fileSize))
        return QString();
    return path;
}

} // namespace

namespace HostileFiles {

QList<HostileFile> write(const QString &dir)
{
    constexpr qint64 cap = ConfigMap::maxFileSize;
    const QByteArray xml = validConfig(dir, false);
    const QByteArray json = validConfig(dir, true);
    QFile mapResource(ParameterMapFormat::resourcePath(1));
    const QByteArray map = mapResource.open(QIODevice::ReadOnly) ? mapResource.readAll() : QByteArray();
    const qint64 longestPackage = PackageFormat::headerSize + PackageHeaderCheck::maxPayloadSize;
    const auto x = HostileFile::ConfigXml;
    const auto j = HostileFile::ConfigJson;
    return {
        {"DOCTYPE hiding 25000 levels", x,
         put(dir, "doctype-deep.xml", "<!DOCTYPE d [<!--[-->]>" + QByteArray("<a>").repeated(25000)), true, true},
        {"DOCTYPE on a valid file", x, put(dir, "doctype.xml", withDoctype(xml, "<!DOCTYPE data>")), true, true},
        {"chain of 30000 entities", x, put(dir, "entity-chain.xml", entityChain(30000)), true, true},
        {"100 KB entity used 9000 times", x,
         put(dir, "entity-expansion.xml",
             withDoctype(xml, "<!DOCTYPE data [<!ENTITY x \"" + QByteArray(100000, 'A') + "\">]>")
                 .replace("<boardType>", QByteArray("&x;").repeated(9000) + "<boardType>")),
         true, true},
        {"nested 33 levels", x, put(dir, "nested-33.xml", nestedBelowConfig(xml, 31)), true, true},
        {"nested 32 levels", x, put(dir, "nested-32.xml", nestedBelowConfig(xml, 30)), false, false},
        {"XML of 4 MiB and a byte", x, put(dir, "big.xml", paddedTo(xml, cap + 1)), true, true},
        {"XML of 4 MiB", x, put(dir, "limit.xml", paddedTo(xml, cap)), false, false},
        {"JSON, NUL and garbage", j, put(dir, "nul.json", json + QByteArray("\0garbage]", 9)), true, false},
        {"JSON and garbage", j, put(dir, "garbage.json", json + "\n]x"), true, false},
        {"JSON of 4 MiB and a byte", j, put(dir, "big.json", paddedTo(json, cap + 1)), true, true},
        {"JSON of 4 MiB", j, put(dir, "limit.json", paddedTo(json, cap)), false, false},
        {"map with a DOCTYPE", HostileFile::ParameterMap,
         put(dir, "map-doctype.xml", withDoctype(map, "<!DOCTYPE config_limit>")), true, true},
        {"map of 4 MiB and a byte", HostileFile::ParameterMap, put(dir, "map-big.xml", paddedTo(map, cap + 1)), true,
         true},
        {"map of 4 MiB", HostileFile::ParameterMap, put(dir, "map-limit.xml", paddedTo(map, cap)), false, false},
        {"package past 16 MiB", HostileFile::Package, package(dir, "long.kqc", longestPackage + 1), true, true},
        {"package of 16 MiB", HostileFile::Package, package(dir, "limit.kqc", longestPackage), false, false},
    };
}

} // namespace HostileFiles
