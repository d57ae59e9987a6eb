#include "monitor/labelfit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>

namespace LabelFit {

namespace {

constexpr qreal smallestPointSize = 5.0;
constexpr qreal pointStep = 0.5;

// Places the label's grid now, so that its width is the one it is drawn at.
void layOut(QLabel *label)
{
    if (QWidget *parent = label->parentWidget(); parent && parent->layout())
        parent->layout()->activate();
}

} // namespace

void setText(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setFont(QFont()); // the inherited font, whose size the form chose
    layOut(label);
    QFont font = label->font();
    if (font.pointSizeF() <= 0)
        return;
    const int room = label->contentsRect().width();
    // The grid gives a wide value the most room it can before the text is
    // measured against it; a smaller size then needs no more room than that.
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > smallestPointSize)
        font.setPointSizeF(qMax(smallestPointSize, font.pointSizeF() - pointStep));
    if (font != label->font()) {
        label->setFont(font);
        layOut(label);
    }
}

} // namespace LabelFit
