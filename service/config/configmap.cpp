/*
 * Builds the current parameter list from an XML map, and reads and writes configuration files, in
 * XML or JSON, that carry values for such a list. The order of calls matters: loadLimitXml and
 * then parseLimit make the list, loadDataXml or loadDataJson keeps a data file, and readDataValues
 * matches that file to the list by name. The loaders only store a document or text, which the
 * later calls work on. Values are first gathered as pending pairs and applied once the whole file
 * has been accepted. Saving is static and needs only the list it is given.
 */
#include "configmap.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QVector>
#include <QXmlStreamWriter>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>

#include "configfileformat.h"
#include "documentlimits.h"
#include "parametermapformat.h"

namespace {

using Json = nlohmann::json;

// A null node is not an element, so a missing child or sibling fails this test too and callers
// need no null check of their own.
bool isElementNamed(const QDomNode &node, const char *tag)
{
    return node.isElement() && node.toElement().tagName() == QLatin1String(tag);
}

// Text outside the 32-bit range reads as 0, just like text that is no number: 4294967295 gives 0,
// not -1.
qint64 decimalInt32(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

// Too deep a text, or one of too many values, counts as not JSON (before
// the parser builds any of it), and so does one holding a NUL byte:
// the parser takes a NUL for the end of its input and would not see what
// follows the value.
Json parseJson(const QByteArray &text)
{
    if (text.contains('\0') || !DocumentLimits::jsonWithin(text))
        return Json(Json::value_t::discarded);
    // With the last argument false the parser reports a syntax error as a discarded value instead
    // of throwing; boardObject tests for that value.
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

// The root array's first element when it is an object, else nullptr.
const Json *boardObject(const Json &root)
{
    // The empty test has to come before front(), which needs at least one element.
    if (root.is_discarded() || !root.is_array() || root.empty() || !root.front().is_object())
        return nullptr;
    return &root.front();
}

bool jsonNumberEquals(const Json &v, qint64 t)
{
    // The library counts unsigned numbers as integers too, so the unsigned test must come first.
    // Checking t >= 0 keeps a t of -1 from matching 18446744073709551615 after the cast.
    if (v.is_number_unsigned())
        return t >= 0 && v.get<std::uint64_t>() == std::uint64_t(t);
    if (v.is_number_integer())
        return v.get<std::int64_t>() == t;
    if (v.is_number_float())
        return v.get<double>() == double(t);
    return false;
}

// Integers keep their 64 bits; fractions are truncated and must fit an
// unsigned 64-bit value.
bool jsonRawValue(const Json &v, qint64 &out)
{
    if (v.is_number_unsigned()) {
        // Undoes the cast saveJson makes: -1 is saved as 18446744073709551615 and comes back here
        // as -1.
        out = qint64(v.get<std::uint64_t>());
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
        return true;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bounds are those within which the cast to an unsigned 64-bit number is defined: -0.5
        // truncates to 0, while -1.0 and 2 to the power 64 are refused. Written as a negation, the
        // test refuses a NaN as well.
        if (!(d > -1.0 && d < 18446744073709551616.0))
            return false;
        out = qint64(std::uint64_t(d));
        return true;
    }
    return false;
}

using PendingValues = QVector<std::pair<QSharedPointer<ConfigParameter>, qint64>>;

// 0 read, -1 cannot be opened or read, -3 empty, -4 too large. A file that
// tells its size is measured before any byte is read; one that does not (a
// pipe, a device) is read only to one byte past the limit.
qint32 readWholeFile(const QString &path, QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    if (file.size() > ConfigMap::maxFileSize)
        return -4;
    content = file.isSequential() ? file.read(ConfigMap::maxFileSize + 1) : file.readAll();
    // A failed read can still return the bytes it got, so the device's error state is what tells a
    // partial content from a whole one.
    if (file.error() != QFileDevice::NoError)
        return -1;
    // Catches a pipe that delivered the extra byte, and also a file that grew after its size was
    // taken.
    if (content.size() > ConfigMap::maxFileSize) {
        content.clear();
        return -4;
    }
    return content.isEmpty() ? -3 : 0;
}

// Offers every pair to its record, in order; a refusal is noted and the loop goes on, so one bad
// value does not hold back the others.
ConfigRefusalList applyValues(const PendingValues &values)
{
    ConfigRefusalList refused;
    for (const auto &v : values) {
        if (!v.first->setValue(v.second))
            refused.append({v.first, v.second});
    }
    return refused;
}

// Values are written as unsigned 64-bit numbers, so a negative value comes
// back as its two's complement. Text that is no number reads as 0, which the
// parameter then takes or refuses like any other value.
qint64 xmlRawValue(const QString &text)
{
    bool ok = false;
    // The signed reading covers negative text such as -5. 18446744073709551615 is too large for it
    // and falls through to the unsigned reading, which gives -1.
    const qint64 v = text.toLongLong(&ok, 10);
    if (ok)
        return v;
    const quint64 u = text.toULongLong(&ok, 10);
    return ok ? qint64(u) : 0;
}

} // namespace

qint32 ConfigMap::loadXml(const QString &path, QDomDocument &document)
{
    // Clearing first means that a file which cannot be read leaves an empty document and not the
    // one loaded before.
    document.clear();
    QByteArray content;
    const qint32 read = readWholeFile(path, content);
    if (read != 0)
        return read;
    if (!DocumentLimits::xmlWithin(content) || !document.setContent(content)) {
        document.clear();
        return -2;
    }
    return document.isNull() ? -3 : 0;
}

qint32 ConfigMap::loadLimitXml(const QString &path)
{
    return loadXml(path, m_limitDocument);
}

// The head of the map is read by position: the root's first child starts with the address and the
// byte order, and the map element is its next sibling. Another node in one of these places gives
// an empty list.
ConfigParameterList ConfigMap::parseLimit()
{
    namespace F = ParameterMapFormat;
    // Every early return below leaves the current list empty; it is filled again only once the
    // whole map has been walked.
    m_parameters.clear();

    const QDomElement root = m_limitDocument.documentElement();
    if (root.isNull() || root.tagName() != QLatin1String(F::rootTag))
        return {};
    const QDomNode system = root.firstChild();
    if (system.isNull())
        return {};
    const QDomNode start = system.firstChild();
    if (!isElementNamed(start, F::startAddressTag))
        return {};
    bool ok = false;
    // The address is hexadecimal, so the text 1000 means 4096. Unreadable text falls back to 0,
    // whereas an unknown byte order makes the whole map unusable.
    quint32 startAddress = start.toElement().text().toUInt(&ok, 16);
    if (!ok)
        startAddress = 0;
    const QDomNode endianNode = start.nextSibling();
    if (!isElementNamed(endianNode, F::endianTag))
        return {};
    const QString endianText = endianNode.toElement().text();
    qint32 endian = F::BigEndian;
    if (endianText == QLatin1String(F::littleEndianText))
        endian = F::LittleEndian;
    else if (endianText != QLatin1String(F::bigEndianText))
        return {};
    const QDomNode map = system.nextSibling();
    if (!isElementNamed(map, F::mapTag))
        return {};

    ConfigParameterList list;
    for (QDomNode node = map.firstChild(); !node.isNull(); node = node.nextSibling()) {
        auto p = QSharedPointer<ConfigParameter>::create();
        // The address and the byte order belong to the map as a whole, and each record gets a
        // copy; the image functions rely on this when they take the order from the first record.
        p->startAddress = startAddress;
        p->endian = endian;
        for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (!child.isElement())
                continue;
            const QDomElement e = child.toElement();
            const QString tag = e.tagName();
            if (tag == QLatin1String(F::nameTag)) {
                p->name = e.text();
            } else if (tag == QLatin1String(F::englishNameTag)) {
                p->englishName = e.text();
            } else if (tag == QLatin1String(F::unitTag)) {
                p->unit = e.text();
            } else if (tag == QLatin1String(F::numToDisplayTag)) {
                p->numToDisplay = e.text();
            } else if (tag == QLatin1String(F::displayToNumTag)) {
                p->displayToNum = e.text();
            } else if (tag == QLatin1String(F::tipTag)) {
                p->tip = e.text();
            } else if (tag == QLatin1String(F::englishTipTag)) {
                p->englishTip = e.text();
            } else if (tag == QLatin1String(F::byteNumberTag)) {
                // Only the low eight bits are kept, so 258 reads as 2. Text that is no number
                // gives 0, a width that unpackConfigImage rejects.
                p->byteNumber = quint8(e.text().toLongLong(&ok, 10) & 0xFF);
            } else if (tag == QLatin1String(F::typeTag)) {
                // Any other text leaves the type as it was, NoWidget at first, and setValue
                // refuses every value for such a record.
                if (e.text() == QLatin1String(F::lineEditText))
                    p->type = LineEdit;
                else if (e.text() == QLatin1String(F::comboBoxText))
                    p->type = ComboBox;
            } else if (tag == QLatin1String(F::maxTag)) {
                // The limits and the items are taken only if the type is already known, so within
                // an entry the type element has to stand before them.
                if (p->type == LineEdit)
                    p->max = decimalInt32(e.text());
            } else if (tag == QLatin1String(F::minTag)) {
                if (p->type == LineEdit)
                    p->min = decimalInt32(e.text());
            } else if (tag == QLatin1String(F::itemsTag)) {
                if (p->type != ComboBox)
                    continue;
                QList<ConfigOption> options;
                for (QDomElement item = e.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
                    // An item is read by position, without looking at tag names: its first child
                    // is the label and the next sibling the value.
                    const QDomNode label = item.firstChild();
                    ConfigOption option;
                    option.name = label.toElement().text();
                    option.value = label.nextSibling().toElement().text().toLongLong(&ok, 10);
                    if (!ok)
                        option.value = 0;
                    options.append(option);
                }
                p->options = options;
            }
        }
        list.append(p);
    }
    // The member and the returned list are separate lists that share the same records.
    m_parameters = list;
    return list;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so after a
// failure the file that stood at path is still there.
qint32 ConfigMap::writeFile(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    // QSaveFile::commit() does not see a failed flush of its buffer, so the
    // flush is checked on its own.
    if (file.write(text) != text.size() || !file.flush()) {
        file.cancelWriting();
        return -2;
    }
    return file.commit() ? 0 : -2;
}

// Expects the config element to be open already and closes it itself, after the last entry.
void ConfigMap::writeXmlParameters(QXmlStreamWriter &writer, const ConfigParameterList &list)
{
    namespace F = ConfigFileFormat;
    for (int i = 0; i < list.size(); ++i) {
        // The index only makes the tags differ; readXmlValues finds an entry's parameter by the
        // name inside it and ignores the tag.
        writer.writeStartElement(QLatin1String(F::entryTagPrefix) + QString::number(i));
        writer.writeTextElement(QLatin1String(F::nameTag), list.at(i)->name);
        // The cast writes -1 as 18446744073709551615, which xmlRawValue turns back into -1.
        writer.writeTextElement(QLatin1String(F::dataTag), QString::number(quint64(list.at(i)->value)));
        writer.writeEndElement();
    }
    writer.writeEndElement(); // config
}

qint32 ConfigMap::saveXml(const QString &path, quint8 boardType, const ConfigParameterList &list)
{
    namespace F = ConfigFileFormat;
    QByteArray text;
    QXmlStreamWriter writer(&text);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(F::xmlIndent);
    writer.writeStartDocument();
    writer.writeStartElement(QLatin1String(F::rootTag));
    writer.writeStartElement(QLatin1String(F::boardTag));
    writer.writeTextElement(QLatin1String(F::boardTypeTag), QString::number(boardType));
    writer.writeEndElement();
    // Opened after the board element is closed, so config becomes its next sibling, where
    // readXmlValues looks for it. Since writeXmlParameters closes it, the end element below closes
    // the root.
    writer.writeStartElement(QLatin1String(F::configTag));
    writeXmlParameters(writer, list);
    writer.writeEndElement(); // data
    writer.writeEndDocument();
    return writeFile(path, text);
}

qint32 ConfigMap::saveJson(const QString &path, quint8 boardType, const ConfigParameterList &list)
{
    namespace F = ConfigFileFormat;
    Json board = Json::object();
    board[F::jsonBoardTypeField] = std::uint64_t(boardType);
    Json values = Json::object();
    // Members are keyed by name, so among parameters that share one, the value of the last stays.
    for (const QSharedPointer<ConfigParameter> &p : list)
        values[p->name.toUtf8().toStdString()] = std::uint64_t(p->value);
    Json root = Json::array();
    // The order is part of the format: readers take the board from element 0 and the values from
    // element 1.
    root.push_back(std::move(board));
    root.push_back(std::move(values));
    // The text holds the manufacturing password: it goes to the file only.
    const std::string text = root.dump(F::jsonIndent, ' ', false, Json::error_handler_t::replace);
    return writeFile(path, QByteArray(text.data(), int(text.size())));
}

qint32 ConfigMap::loadDataXml(const QString &path)
{
    return loadXml(path, m_dataDocument);
}

// Only fetches the bytes. They are parsed anew by readDataBoardType and readJsonValues, so text
// that is not JSON still loads with 0 and is rejected there.
qint32 ConfigMap::loadDataJson(const QString &path)
{
    m_jsonText.clear();
    return readWholeFile(path, m_jsonText);
}

qint32 ConfigMap::readDataBoardType(int format) const
{
    namespace F = ConfigFileFormat;
    if (format == F::Json) {
        if (m_jsonText.isEmpty())
            return -1;
        const Json root = parseJson(m_jsonText);
        const Json *board = boardObject(root);
        if (!board)
            return -1;
        const auto it = board->find(F::jsonBoardTypeField);
        if (it == board->end())
            return -1;
        // Keeps the low 32 bits, so 4294967298 reads as 2. readJsonValues compares the full number
        // and would not accept that file as type 2.
        if (it->is_number_unsigned())
            return qint32(quint32(it->get<std::uint64_t>()));
        if (it->is_number_integer())
            return qint32(quint32(quint64(it->get<std::int64_t>())));
        if (it->is_number_float()) {
            const double d = it->get<double>();
            // The bounds lie just outside the 32-bit range because the cast drops the fraction:
            // 2147483647.9 still becomes 2147483647.
            return (d > -2147483649.0 && d < 2147483648.0) ? qint32(d) : -1;
        }
        if (it->is_boolean())
            return it->get<bool>() ? 1 : 0;
        return -1;
    }
    const QDomElement root = m_dataDocument.documentElement();
    if (root.isNull() || root.tagName() != QLatin1String(F::rootTag))
        return -1;
    const QDomNode board = root.firstChild();
    if (board.isNull())
        return -2;
    // A board element without children gives a null node here, which has an empty name and so ends
    // in -3 like a wrong first child.
    const QDomNode boardType = board.firstChild();
    if (boardType.nodeName() != QLatin1String(F::boardTypeTag))
        return -3;
    // Text that is no number gives 0, which counts as no usable type.
    return qint32(decimalInt32(boardType.toElement().text()));
}

ConfigParameterList ConfigMap::readDataValues(int format, int boardType)
{
    // Both results are reset here, so that they describe this call alone, whichever format is
    // read.
    m_dataError.clear();
    m_refusals.clear();
    return format == ConfigFileFormat::Json ? readJsonValues(boardType) : readXmlValues(boardType);
}

ConfigParameterList ConfigMap::readJsonValues(int boardType)
{
    namespace F = ConfigFileFormat;
    const Json root = parseJson(m_jsonText);
    const Json *board = boardObject(root);
    if (!board) {
        m_dataError = QStringLiteral("not a configuration file");
        return {};
    }
    const auto type = board->find(F::jsonBoardTypeField);
    if (type == board->end() || !jsonNumberEquals(*type, boardType)) {
        m_dataError = QStringLiteral("the file belongs to another board type");
        return {};
    }
    // The size is tested first because at() throws for an index the array does not have.
    if (root.size() < 2 || !root.at(1).is_object()) {
        m_dataError = QStringLiteral("the file holds no values");
        return {};
    }
    const Json &values = root.at(1);
    PendingValues pending;
    // Goes through the parameters and not the file's members: each parameter must find a number,
    // while members the map does not know are ignored. One missing or non-numeric value rejects
    // the file before any record is touched.
    for (const QSharedPointer<ConfigParameter> &p : qAsConst(m_parameters)) {
        const auto member = values.find(p->name.toUtf8().toStdString());
        qint64 raw = 0;
        if (member == values.end()) {
            m_dataError = QStringLiteral("no value for \"%1\"").arg(p->name);
            return {};
        }
        if (!jsonRawValue(*member, raw)) {
            m_dataError = QStringLiteral("the value of \"%1\" is not a number").arg(p->name);
            return {};
        }
        pending.append({p, raw});
    }
    // Refused values do not make the call fail; the full list is returned, and only refusals()
    // shows that some were not accepted.
    m_refusals = applyValues(pending);
    return m_parameters;
}

// More lenient than the JSON reader: a parameter without an entry keeps its value, and an entry
// whose name the map does not hold is passed over.
ConfigParameterList ConfigMap::readXmlValues(int boardType)
{
    namespace F = ConfigFileFormat;
    const QDomElement root = m_dataDocument.documentElement();
    // Child lookups on a null node give null nodes again, so the whole chain can be followed
    // before anything is checked.
    const QDomNode board = root.firstChild();
    const QDomNode type = board.firstChild();
    bool ok = false;
    if (root.isNull() || root.tagName() != QLatin1String(F::rootTag) || board.isNull()
        || type.nodeName() != QLatin1String(F::boardTypeTag)) {
        m_dataError = QStringLiteral("not a configuration file");
        return {};
    }
    // The conversion must run before ok is read, which the order of the two operands ensures.
    // Without the test of ok, unreadable text would give 0 and match a boardType of 0.
    if (type.toElement().text().toInt(&ok, 10) != boardType || !ok) {
        m_dataError = QStringLiteral("the file belongs to another board type");
        return {};
    }
    PendingValues pending;
    QHash<QString, int> entriesSeen;
    const QDomNode config = board.nextSibling();
    for (QDomNode entry = config.firstChild(); !entry.isNull(); entry = entry.nextSibling()) {
        QString name;
        QString data;
        for (QDomNode c = entry.firstChild(); !c.isNull(); c = c.nextSibling()) {
            if (c.nodeName() == QLatin1String(F::nameTag))
                name = c.toElement().text();
            else if (c.nodeName() == QLatin1String(F::dataTag))
                data = c.toElement().text();
        }
        // An entry without a name stands for no parameter.
        if (name.isEmpty())
            continue;
        // The number of earlier entries with this name, 0 for the first. For the second entry skip
        // is 1: the first parameter of that name is passed over and lowers it to 0, the next one
        // takes the value. Parameters with other names do not lower it, and an entry beyond the
        // last parameter of its name is dropped.
        int skip = entriesSeen[name]++;
        for (const QSharedPointer<ConfigParameter> &p : qAsConst(m_parameters)) {
            if (p->name != name || skip-- > 0)
                continue;
            pending.append({p, xmlRawValue(data)});
            break;
        }
    }
    m_refusals = applyValues(pending);
    return m_parameters;
}
