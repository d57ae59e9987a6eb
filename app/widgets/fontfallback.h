#ifndef FONTFALLBACK_H
#define FONTFALLBACK_H

#include <QStringList>

// The form asks for Microsoft YaHei. Where it is missing, Noto Sans CJK SC
// draws every character the program shows, "℃" included; WenQuanYi Micro Hei
// comes last, as its "℃" is an empty glyph.
class FontFallback
{
public:
    static QString formFamily();
    static QStringList substitutes();
    // Makes the form's family fall back to the substitutes, in order.
    static void install();
};

#endif
