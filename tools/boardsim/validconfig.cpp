#include "validconfig.h"

#include "configimage.h"
#include "configmap.h"
#include "parametermapformat.h"

#include <QList>

namespace ValidConfig {

namespace {

// True when v, packed into the parameter's field and read back, is a value
// the parameter takes.
bool fits(const ConfigParameter &p, qint64 v, qint32 endian)
{
    QByteArray field;
    packConfigValue(field, v, endian, p.byteNumber);
    ConfigParameter copy = p;
    return copy.setValue(unpackConfigValue(field, 0, p.byteNumber, endian));
}

qint64 validValue(const ConfigParameter &p, qint32 endian)
{
    QList<qint64> candidates;
    if (p.type == ComboBox) {
        for (const ConfigOption &o : p.options)
            candidates.append(o.value);
    } else if (p.max >= p.min) {
        candidates = {qint64(quint64(p.min) + (quint64(p.max) - quint64(p.min)) / 2), p.min, p.max};
    }
    for (qint64 v : candidates)
        if (fits(p, v, endian))
            return v;
    // Nothing the map allows fits the field: the low limit, which the page
    // then shows as refused.
    return p.type == ComboBox ? p.options.value(0).value : p.min;
}

} // namespace

QByteArray image(int mapVersion, quint32 *startAddress)
{
    ConfigMap map;
    if (map.loadLimitXml(ParameterMapFormat::resourcePath(mapVersion)) != 0)
        return QByteArray();
    const ConfigParameterList list = map.parseLimit();
    if (list.isEmpty())
        return QByteArray();
    const qint32 endian = list.first()->endian;
    for (const auto &p : list)
        p->value = validValue(*p, endian);
    if (startAddress)
        *startAddress = list.first()->startAddress;
    return packConfigImage(list);
}

QByteArray placedIn(const QByteArray &memory, int mapVersion)
{
    quint32 start = 0;
    const QByteArray bytes = image(mapVersion, &start);
    constexpr quint32 addressSpace = 0x10000; // the memory takes 16-bit addresses
    if (bytes.isEmpty() || start + quint32(bytes.size()) > addressSpace)
        return memory;
    QByteArray out = memory;
    const int end = int(start) + bytes.size();
    if (out.size() < end)
        out.append(QByteArray(end - out.size(), '\0'));
    out.replace(int(start), bytes.size(), bytes);
    return out;
}

} // namespace ValidConfig
