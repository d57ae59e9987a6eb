#include "documentlimits.h"

#include <QXmlStreamReader>

#include <cstring>

namespace DocumentLimits {

namespace {

bool startsWith(const char *p, const char *end, const char *prefix)
{
    const std::size_t n = std::strlen(prefix);
    return std::size_t(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// One linear pass over the bytes: a start tag is '<' and a name, up to the
// first '>' outside a quoted value, and each '=' outside quotes in it
// begins an attribute. Comments, CDATA sections and processing
// instructions are skipped whole. A text that is not well-formed may be
// counted wrongly here; the stream reader refuses it anyway.
bool attributesWithin(const QByteArray &text)
{
    const char *const begin = text.constData();
    const char *const end = begin + text.size();
    const char *p = begin;
    while ((p = static_cast<const char *>(std::memchr(p, '<', std::size_t(end - p))))) {
        ++p;
        const char *closing = nullptr;
        if (startsWith(p, end, "!--"))
            closing = "-->";
        else if (startsWith(p, end, "![CDATA["))
            closing = "]]>";
        else if (startsWith(p, end, "?"))
            closing = "?>";
        if (closing) {
            const int at = text.indexOf(closing, int(p - begin));
            if (at < 0)
                return true;
            p = begin + at;
            continue;
        }
        if (p == end || *p == '!' || *p == '/')
            continue;
        int attributes = 0;
        char quote = 0;
        for (; p < end; ++p) {
            const char c = *p;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                if (++attributes > maxAttributes)
                    return false;
            } else if (c == '>' || c == '<') {
                break;
            }
        }
    }
    return true;
}

} // namespace

// Any fault of the streaming read refuses the file: the DOM parser is more
// lenient (past a badly encoded byte, for one) and must only ever see a text
// this pass read to its end.
bool xmlWithin(const QByteArray &text)
{
    if (!attributesWithin(text))
        return false;
    QXmlStreamReader reader(text);
    int depth = 0;
    qint64 nodes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return false;
            nodes += 1 + reader.attributes().size() + reader.namespaceDeclarations().size();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            ++nodes;
            break;
        default:
            break;
        }
        if (nodes > maxNodes)
            return false;
    }
    return !reader.hasError();
}

// Every value but the first follows a comma or opens a container's content,
// so their count is at most one more than the commas and open brackets.
bool jsonWithin(const QByteArray &text)
{
    int depth = 0;
    qint64 values = 1;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth || ++values > maxNodes)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',') {
            if (++values > maxNodes)
                return false;
        }
    }
    return true;
}

} // namespace DocumentLimits
