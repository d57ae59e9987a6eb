#include "nestinglimit.h"

#include <cstring>

namespace NestingLimit {

// A scan of the markup itself: an XML reader that stops at the first badly
// encoded byte would pass a file that a more lenient DOM parser still reads
// down to its last level.
bool xmlWithin(const QByteArray &raw)
{
    // NUL bytes are dropped so that UTF-16 text reads as its ASCII markup.
    const QByteArray text = raw.contains('\0') ? QByteArray(raw).replace('\0', QByteArray()) : raw;
    const int n = text.size();
    const auto startsAt = [&text, n](int at, const char *s) {
        const int length = int(std::strlen(s));
        return at + length <= n && std::memcmp(text.constData() + at, s, std::size_t(length)) == 0;
    };
    const auto skipPast = [&text, n](const char *end, int from) {
        const int at = text.indexOf(end, from);
        return at < 0 ? n : at + int(std::strlen(end));
    };
    int depth = 0;
    int i = text.indexOf('<');
    while (i >= 0 && i < n) {
        const char next = i + 1 < n ? text.at(i + 1) : '\0';
        if (startsAt(i, "<!--")) {
            i = skipPast("-->", i + 4);
        } else if (startsAt(i, "<![CDATA[")) {
            i = skipPast("]]>", i + 9);
        } else if (next == '?') {
            i = skipPast("?>", i + 2);
        } else if (next == '!') {
            // A declaration, perhaps with an internal subset in brackets.
            int brackets = 0;
            for (i += 2; i < n; ++i) {
                const char c = text.at(i);
                if (c == '[')
                    ++brackets;
                else if (c == ']')
                    --brackets;
                else if (c == '>' && brackets <= 0)
                    break;
            }
            ++i;
        } else if (next == '/') {
            --depth;
            i = skipPast(">", i + 2);
        } else {
            char quote = 0;
            int j = i + 1;
            for (; j < n; ++j) {
                const char c = text.at(j);
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= n || text.at(j - 1) != '/') {
                if (++depth > maxDepth)
                    return false;
            }
            i = j + 1;
        }
        i = i < n ? text.indexOf('<', i) : -1;
    }
    return true;
}

bool jsonWithin(const QByteArray &text)
{
    int depth = 0;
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
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace NestingLimit
