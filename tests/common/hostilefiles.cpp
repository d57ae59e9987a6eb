/*
 * Makes input files that the loaders are expected to refuse, and neighbours at the limits that are
 * expected to load. write() has the application's own code save a valid configuration as XML and
 * as JSON and reads the parameter map from its resource. Helpers then splice text into these, and
 * put() stores each result and returns its path. HEX files are built record by record, and
 * packages through PackageFile. Helpers report failure by an empty path or empty content, so a
 * test should check the path before it trusts a refusal.
 */
#include "hostilefiles.h"

#include <QDir>
#include <QFile>

#include "configmap.h"
#include "hexrecords.h"
#include "packagefile.h"
#include "packageheadercheck.h"
#include "parametermapformat.h"

namespace {

QString put(const QString &dir, const QString &name, const QByteArray &content)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    // A short write counts as a failure too, so a returned path stands for the full content handed
    // to the file.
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
    // The entries are pointers, so their values can be set although the list is const. value(0)
    // gives a default entry where a ComboBox has no options.
    for (const auto &p : list)
        p->value = p->type == ComboBox ? p->options.value(0).value : p->min;
    return list;
}

QByteArray validConfig(const QString &dir, bool json)
{
    const QString path = QDir(dir).filePath(json ? QStringLiteral("base.json") : QStringLiteral("base.xml"));
    // Both savers return 0 on success. The base file stays in `dir` beside the files made from it.
    if ((json ? ConfigMap::saveJson(path, 1, validList()) : ConfigMap::saveXml(path, 1, validList())) != 0)
        return QByteArray();
    return readAll(path);
}

QByteArray paddedTo(const QByteArray &text, qint64 size)
{
    // Trailing spaces are allowed after the end of XML and JSON, so the padding changes the size
    // and nothing else.
    return text + QByteArray(int(size - text.size()), ' ');
}

// After the XML declaration of `text`.
QByteArray withDoctype(const QByteArray &text, const QByteArray &doctype)
{
    // The 2 steps over "?>", because a DOCTYPE has to stand between the declaration and the root
    // element. The text must have a declaration: without one indexOf() gives -1 and the cut would
    // fall after the first character.
    const int at = text.indexOf("?>") + 2;
    return text.left(at) + '\n' + doctype + text.mid(at);
}

// Elements `levels` deep below the root's `config`, which skips them.
QByteArray nestedBelowConfig(const QByteArray &text, int levels)
{
    // The root and `config` are the first two levels, so 30 levels added here reach 32 and 31
    // reach 33.
    const int at = text.lastIndexOf("</config>");
    return text.left(at) + QByteArray("<x>").repeated(levels) + QByteArray("</x>").repeated(levels) + text.mid(at);
}

QByteArray entityChain(int links)
{
    // Three links give e0 as <a/>, e1 as <a>&e0;</a> and e2 as <a>&e1;</a>, and the body uses
    // &e2;. The nesting, three elements deep here, appears only when the entities are expanded.
    QByteArray out = "<?xml version=\"1.0\"?>\n<!DOCTYPE data [\n<!ENTITY e0 \"<a/>\">\n";
    for (int i = 1; i < links; ++i)
        out += "<!ENTITY e" + QByteArray::number(i) + " \"<a>&e" + QByteArray::number(i - 1) + ";</a>\">\n";
    return out + "]>\n<data>&e" + QByteArray::number(links - 1) + ";</data>\n";
}

// `count` copies of `item` just before the end of `config`.
QByteArray insideConfig(const QByteArray &text, const QByteArray &item, int count)
{
    const int at = text.lastIndexOf("</config>");
    return text.left(at) + item.repeated(count) + text.mid(at);
}

// The first parameter entry with `count` attributes.
QByteArray withAttributes(const QByteArray &text, int count)
{
    // The attributes are numbered a0, a1 and so on, because XML forbids the same name twice on one
    // element.
    QByteArray attributes;
    for (int i = 0; i < count; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    // Only the opening tag matches, since the closing one starts with "</". A text without
    // <config_0> comes back unchanged.
    return QByteArray(text).replace("<config_0>", "<config_0" + attributes + '>');
}

// Members no parameter is named after, added to the second object.
QByteArray withJsonMembers(const QByteArray &text, int count)
{
    QByteArray members;
    for (int i = 0; i < count; ++i)
        members += "  \"x" + QByteArray::number(i) + "\": 0,\n";
    // The first '}' ends the first object, the next '{' opens the second, and the 2 steps over
    // that brace and the line break after it. Each added member ends in a comma, so the object
    // must have a member of its own to follow them.
    const int at = text.indexOf('{', text.indexOf('}')) + 2;
    return text.left(at) + members + text.mid(at);
}

// One-byte records at every other address of `span` bytes from 0.
QByteArray scatteredImage(int span)
{
    // The last byte set is at span - 2, so the image is one byte shorter than the span. A span of
    // 8 gives 7 bytes: 00 FF 01 FF 02 FF 03. The span is taken to be even.
    QByteArray image(span - 1, '\xFF');
    for (int address = 0; address < span; address += 2)
        image[address] = char(address >> 1);
    return image;
}

QByteArray scatteredHex(int span)
{
    QByteArray out;
    for (int address = 0; address < span; address += 2) {
        // A record's offset has only 16 bits, so each block of 64 KiB needs a new upper half
        // before its first record.
        if (address % 0x10000 == 0)
            out += hexLinearBase(quint16(address >> 16));
        // The value has to match the one in scatteredImage(), which gives the expected result. It
        // is cut to a byte, so it starts again at 0 from address 512.
        out += hexRecord(0, quint16(address), QByteArray(1, char(address >> 1)));
    }
    return out + hexEndOfFile();
}

// A data record of count 16 whose line goes on with `extra` bytes of zero,
// its checksum still right: only the 16 bytes are stored.
QByteArray longLineHex(int extra)
{
    const QByteArray first = hexRecord(0, 0, QByteArray(16, '\x5A'));
    // The last 3 characters are the two checksum digits and the line end, so the zeros go in
    // before them, two digits for each byte. Zero bytes leave the sum as it was: 0x10 + 16 * 0x5A
    // = 0x5B0, whose low byte 0xB0 gives the checksum 0x50 with or without them.
    return first.left(first.size() - 3) + QByteArray(2 * extra, '0') + first.right(3) + hexEndOfFile();
}

QString package(const QString &dir, const QString &name, qint64 fileSize)
{
    PackageFile file;
    file.header.file_version = PackageFormat::currentVersion;
    file.header.file_type = quint32(PackageFileType::Config);
    file.header.start_address = 0x52;
    file.payload = QByteArray(39, '\x5A');
    file.header.data_length = quint32(file.payload.size());
    // The end address is one past the last byte: 0x52 + 39 = 0x79.
    file.header.end_address = file.header.start_address + file.header.data_length;
    file.setPassword(QLatin1String(HostileFiles::password));
    const QString path = QDir(dir).filePath(name);
    // The file is lengthened after writing, so the header still describes 39 bytes and only the
    // file size sets the refused package apart from the accepted one.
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
    // The largest size expected to load. The refused package is one byte longer.
    const qint64 longestPackage = PackageFormat::headerSize + PackageHeaderCheck::maxPayloadSize;
    const auto x = HostileFile::ConfigXml;
    const auto j = HostileFile::ConfigJson;
    const auto hex = HostileFile::Hex;
    // The file and its expected image must use the same span. 1 << 20 addresses make 16 blocks of
    // 64 KiB and 524288 one-byte records.
    constexpr int scatteredSpan = 1 << 20;
    // The two flags in each row are `refused` and `loadRefused`; "true, false" marks a file that
    // is read and then found unusable. Repeat counts keep the files below the size limit, so that
    // the count is what gets tested: 1000000 times the 4 bytes of <x/> is 4000000 and 590000 times
    // the 7 bytes of <!----> is 4130000, while 4 MiB is 4194304. The expanded entity would come to
    // 9000 * 100000 bytes, 900 MB, from a small file. Keep this in mind when changing a count or a
    // limit.
    return {
        {"100000 attributes on one element", x, put(dir, "attributes.xml", withAttributes(xml, 100000)), true, true},
        {"65 attributes on one element", x, put(dir, "attributes-65.xml", withAttributes(xml, 65)), true, true},
        {"64 attributes on one element", x, put(dir, "attributes-64.xml", withAttributes(xml, 64)), false, false},
        {"map with 100000 attributes on one element", HostileFile::ParameterMap,
         put(dir, "map-attributes.xml", QByteArray(map).replace("<cFacKey>", "<cFacKey" + QByteArray(" a=\"\"").repeated(100000) + '>')),
         true, true},
        {"1000000 empty elements", x, put(dir, "elements.xml", insideConfig(xml, "<x/>", 1000000)), true, true},
        {"90000 empty elements", x, put(dir, "elements-90k.xml", insideConfig(xml, "<x/>", 90000)), false, false},
        {"590000 comments", x, put(dir, "comments.xml", insideConfig(xml, "<!---->", 590000)), true, true},
        {"300000 processing instructions", x, put(dir, "pis.xml", insideConfig(xml, "<?p?>", 300000)), true, true},
        {"100000 namespace declarations on 25000 elements", x,
         put(dir, "namespaces.xml", insideConfig(xml, "<x xmlns:a='u' xmlns:b='u' xmlns:c='u' xmlns:d='u'/>", 25000)),
         true, true},
        {"JSON array of 2000000 elements", j,
         put(dir, "elements.json", json.left(json.lastIndexOf(']')) + QByteArray(",0").repeated(2000000) + ']'), true,
         false},
        {"JSON with 90000 more members", j, put(dir, "members.json", withJsonMembers(json, 90000)), false, false},
        {"HEX of a byte at every other address", hex, put(dir, "scattered.hex", scatteredHex(scatteredSpan)), false,
         false, scatteredImage(scatteredSpan)},
        {"HEX record on one 20 MB line", hex, put(dir, "long-line.hex", longLineHex(10000000)), false, false,
         QByteArray(16, '\x5A')},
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
