#include "labelfitter.h"

#include <QEvent>
#include <QLabel>
#include <QTextDocument>
#include <QVariant>

#include <climits>

namespace {

constexpr qreal pointStep = 0.5;
const QChar breakMark(0x200B); // zero-width space: a line may break there
// The point size the label had before any fitting, kept on the label.
const char *const basePointSize = "labelFitterBasePointSize";
// The tool tip the fitter set, kept on the label to tell it from the label's own.
const char *const fitterToolTip = "labelFitterToolTip";
// How many lines the label's place holds, kept on the label.
const char *const placeLines = "labelFitterLines";

// By the advance, as labels are sized, or by the ink where it ends sooner:
// the blank half of a full-width colon may lie outside.
bool fitsOneLine(const QFont &font, const QString &text, const QRect &area)
{
    const QFontMetrics metrics(font);
    return qMin(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1) <= area.width();
}

QRect wrappedLines(const QFont &font, const QString &text, const QRect &area)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, area.width(), INT_MAX), Qt::TextWordWrap, text);
}

bool fitsWrapped(const QFont &font, const QString &text, const QRect &area)
{
    const QRect lines = wrappedLines(font, text, area);
    return lines.width() <= area.width() && lines.height() <= area.height();
}

// The label's area, as high as `lines` lines of the font where its layout
// grows it to them.
QRect withLines(QRect area, const QFont &font, int lines)
{
    const QFontMetrics metrics(font);
    area.setHeight(qMax(area.height(), metrics.height() + (lines - 1) * metrics.lineSpacing()));
    return area;
}

} // namespace

LabelFitter::LabelFitter(QLabel *label)
    : QObject(label)
{
    label->installEventFilter(this);
}

void LabelFitter::watch(QLabel *label, int lines)
{
    if (!label->findChild<LabelFitter *>(QString(), Qt::FindDirectChildrenOnly))
        new LabelFitter(label);
    label->setProperty(placeLines, lines);
    fit(label);
}

QString LabelFitter::breakable(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 4);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i > 0 && c != breakMark) {
            const QChar before = text.at(i - 1);
            const bool caseChange = before.isLower() && c.isUpper();
            const bool digitStarts = before.isLetter() && c.isDigit();
            const bool digitsEnd = before.isDigit() && c.isLetter();
            const bool afterUnderscore = before == QLatin1Char('_');
            if (caseChange || digitStarts || digitsEnd || afterUnderscore)
                out += breakMark;
        }
        out += c;
    }
    return out;
}

QString LabelFitter::unbroken(const QString &text)
{
    QString out = text;
    return out.remove(breakMark);
}

void LabelFitter::fit(QLabel *label)
{
    const QVariant base = label->property(basePointSize);
    if (!base.isValid())
        label->setProperty(basePointSize, label->font().pointSizeF());
    // The parent's font at the label's own size. A size alone set on the
    // label would lose the inherited family under a style sheet.
    QFont font = label->parentWidget() ? label->parentWidget()->font() : label->font();
    font.setPointSizeF(label->property(basePointSize).toReal());

    const int margin = label->margin();
    QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    area.setWidth(area.width() - qMax(label->indent(), 0));
    const int lines = qMax(1, label->property(placeLines).toInt());
    const QString text = unbroken(label->text());
    QString shown = text;
    bool wrap = false;
    bool changed = false;
    if (!text.isEmpty() && !Qt::mightBeRichText(text) && !fitsOneLine(font, text, area)) {
        changed = true;
        // Blanks (and between Chinese characters) first; a name breaks
        // inside only where it has to.
        QStringList candidates{text};
        if (breakable(text) != text)
            candidates << breakable(text);
        while (!fitsOneLine(font, text, area)) {
            for (const QString &candidate : qAsConst(candidates)) {
                if (fitsWrapped(font, candidate, withLines(area, font, lines))) {
                    wrap = true;
                    shown = candidate;
                    break;
                }
            }
            if (wrap || font.pointSizeF() - pointStep < smallestPointSize)
                break;
            font.setPointSizeF(font.pointSizeF() - pointStep);
        }
        // Still too wide at the smallest size: wrapped where the lines fit
        // the height, so that the least is cut; the tool tip shows it whole.
        if (!wrap && !fitsOneLine(font, text, area)
            && wrappedLines(font, candidates.last(), area).height() <= withLines(area, font, lines).height()) {
            wrap = true;
            shown = candidates.last();
        }
    }
    // Only what differs is set, so that a fitted label costs no layout work.
    if (label->font() != font)
        label->setFont(font);
    if (label->wordWrap() != wrap)
        label->setWordWrap(wrap);
    if (label->text() != shown)
        label->setText(shown);

    const QString ours = label->property(fitterToolTip).toString();
    const bool ownToolTip = !label->toolTip().isEmpty() && label->toolTip() != ours;
    if (!ownToolTip) {
        const QString tip = changed ? text : QString();
        if (label->toolTip() != tip)
            label->setToolTip(tip);
        label->setProperty(fitterToolTip, tip);
    }
}

bool LabelFitter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::LanguageChange)
        fit(static_cast<QLabel *>(watched));
    return QObject::eventFilter(watched, event);
}
