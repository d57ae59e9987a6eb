#include <QtTest>

#include "fontfallback.h"

#include <QDirIterator>
#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>
#include <QXmlStreamReader>

// Every character the program shows, in either language, is drawn by the
// form's font and its fallbacks: none lands on an empty glyph.
class TstFontFallback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCharacterIsDrawn_data();
    void everyCharacterIsDrawn();
    void emptyGlyphIsCaught();

private:
    QFont formFont;
};

namespace {

QString sourceDir()
{
    return QStringLiteral(VOLTARO_SOURCE_DIR);
}

// The texts of the translation files: the form's texts and every class
// message, as sources and as translations.
QSet<uint> translationCharacters(const QString &path)
{
    QSet<uint> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && (xml.name() == QLatin1String("source") || xml.name() == QLatin1String("translation")))
            for (uint c : xml.readElementText().toUcs4())
                out.insert(c);
    }
    return out;
}

// Characters outside ASCII in the sources, the form and the parameter maps:
// units and texts the code shows without translation ("℃", "Ω").
QSet<uint> nonAsciiCharacters(const QStringList &dirs, const QStringList &patterns)
{
    QSet<uint> out;
    for (const QString &dir : dirs) {
        QDirIterator it(sourceDir() + QLatin1Char('/') + dir, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (uint c : QString::fromUtf8(file.readAll()).toUcs4())
                if (c > 0x7F)
                    out.insert(c);
        }
    }
    return out;
}

// True when every glyph that lays out `c` in `font` (or in the font it falls
// back to) draws something.
bool drawn(const QFont &font, uint c)
{
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun &run : runs)
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0 || run.rawFont().pathForGlyph(glyph).isEmpty())
                return false;
    return true;
}

bool shown(uint c)
{
    const QChar::Category category = QChar::category(c);
    return !QChar::isSpace(c) && category != QChar::Other_Control && category != QChar::Other_Format
        && category != QChar::Other_NotAssigned && category != QChar::Other_Surrogate;
}

} // namespace

void TstFontFallback::initTestCase()
{
    FontFallback::install();
    formFont = QFont(FontFallback::formFamily(), 9);
}

void TstFontFallback::everyCharacterIsDrawn_data()
{
    QTest::addColumn<QList<uint>>("characters");
    const auto sorted = [](const QSet<uint> &set) {
        QList<uint> list = set.values();
        std::sort(list.begin(), list.end());
        return list;
    };
    for (const char *language : {"zh", "en"}) {
        const QString path = sourceDir() + QStringLiteral("/resources/translations/voltaro_%1.ts").arg(QLatin1String(language));
        QTest::newRow(language) << sorted(translationCharacters(path));
    }
    QTest::newRow("sources, form and maps")
        << sorted(nonAsciiCharacters({QStringLiteral("app"), QStringLiteral("monitor"), QStringLiteral("service"),
                                      QStringLiteral("forms"), QStringLiteral("resources/Voltaro")},
                                     {QStringLiteral("*.cpp"), QStringLiteral("*.ui"), QStringLiteral("*.xml")}));
}

void TstFontFallback::everyCharacterIsDrawn()
{
    QFETCH(QList<uint>, characters);
    QVERIFY(characters.size() > 20);
    QStringList missing;
    for (uint c : characters)
        if (shown(c) && !drawn(formFont, c))
            missing.append(QStringLiteral("U+%1 %2").arg(c, 4, 16, QLatin1Char('0')).arg(QString::fromUcs4(&c, 1)));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

// The check itself finds the empty "℃" of WenQuanYi Micro Hei alone.
void TstFontFallback::emptyGlyphIsCaught()
{
    const QFont wenQuanYi(QStringLiteral("WenQuanYi Micro Hei"), 9);
    if (QFontInfo(wenQuanYi).family() != wenQuanYi.family())
        QSKIP("WenQuanYi Micro Hei is not installed");
    QVERIFY(drawn(wenQuanYi, 0x7535)); // 电
    QVERIFY(!drawn(wenQuanYi, 0x2103)); // ℃
    QVERIFY(drawn(formFont, 0x2103));
}

QTEST_MAIN(TstFontFallback)
#include "tst_fontfallback.moc"
