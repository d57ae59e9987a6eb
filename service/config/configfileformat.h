#ifndef CONFIGFILEFORMAT_H
#define CONFIGFILEFORMAT_H

// Configuration files: the board type and one raw value per parameter.
//
// XML:  <data><board><boardType>t</boardType></board>
//       <config><config_0><name>..</name><data>..</data></config_0>...</config></data>
// JSON: [ {"boardType": t}, {"<name>": value, ...} ] with members in byte order
//       of their UTF-8 names.

#include <QString>

#include <optional>

namespace ConfigFileFormat {

enum Format {
    Xml = 0,
    Json = 1,
};

// Opening: ".json" ends in "n", ".xml" in "l"; other paths are neither.
inline bool isJsonPath(const QString &path) { return path.endsWith(QLatin1Char('n')); }
inline bool isXmlPath(const QString &path) { return path.endsWith(QLatin1Char('l')); }

// Saving: only a name ending in ".json" or ".xml", in any case, is written,
// so that no other kind of file is replaced by a configuration.
inline std::optional<Format> saveFormat(const QString &name)
{
    if (name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        return Json;
    if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        return Xml;
    return std::nullopt;
}

constexpr char rootTag[] = "data";
constexpr char boardTag[] = "board";
constexpr char boardTypeTag[] = "boardType";
constexpr char configTag[] = "config";
constexpr char entryTagPrefix[] = "config_";
constexpr char nameTag[] = "name";
constexpr char dataTag[] = "data";
constexpr int xmlIndent = 4;

constexpr char jsonBoardTypeField[] = "boardType";
constexpr int jsonIndent = 1;

} // namespace ConfigFileFormat

#endif
