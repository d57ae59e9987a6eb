#include "labelfitter.h"

#include <QEvent>
#include <QLabel>
#include <QTextDocument>
#include <QVariant>

#include <climits>

namespace {

constexpr qreal smallestPointSize = 6.0;
constexpr qreal pointStep = 0.5;
// The point size the label had before any fitting, kept on the label.
const char *const basePointSize = "labelFitterBasePointSize";

} // namespace

LabelFitter::LabelFitter(QLabel *label)
    : QObject(label)
{
    label->installEventFilter(this);
}

void LabelFitter::watch(QLabel *label)
{
    if (!label->findChild<LabelFitter *>(QString(), Qt::FindDirectChildrenOnly))
        new LabelFitter(label);
    fit(label);
}

void LabelFitter::fit(QLabel *label)
{
    QFont font = label->font();
    const QVariant base = label->property(basePointSize);
    if (base.isValid())
        font.setPointSizeF(base.toReal());
    else
        label->setProperty(basePointSize, font.pointSizeF());

    const int margin = label->margin();
    const QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const int room = area.width() - qMax(label->indent(), 0);
    const QString text = label->text();
    bool wrap = false;
    if (!text.isEmpty() && !Qt::mightBeRichText(text) && QFontMetrics(font).horizontalAdvance(text) > room) {
        const QRect lines = QFontMetrics(font).boundingRect(QRect(0, 0, room, INT_MAX), Qt::TextWordWrap, text);
        wrap = text.contains(QLatin1Char(' ')) && lines.width() <= room && lines.height() <= area.height();
        while (!wrap && font.pointSizeF() > smallestPointSize && QFontMetrics(font).horizontalAdvance(text) > room)
            font.setPointSizeF(font.pointSizeF() - pointStep);
    }
    // Only what differs is set, so that a fitted label costs no layout work.
    if (label->font() != font)
        label->setFont(font);
    if (label->wordWrap() != wrap)
        label->setWordWrap(wrap);
}

bool LabelFitter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::LanguageChange)
        fit(static_cast<QLabel *>(watched));
    return QObject::eventFilter(watched, event);
}
