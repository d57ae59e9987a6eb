/*
 * Registers substitute families with Qt for the form's font, which Qt tries when that font is
 * missing.
 */
#include "fontfallback.h"

#include <QFont>

QString FontFallback::formFamily()
{
    return QStringLiteral("微软雅黑");
}

QStringList FontFallback::substitutes()
{
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")};
}

void FontFallback::install()
{
    QFont::insertSubstitutions(formFamily(), substitutes());
}
