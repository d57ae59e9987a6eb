/*
 * Draws a label's plain text with its own line layout, so that lines may break inside a word, and
 * hands other content to QLabel. plain() makes that choice for the size methods and for painting
 * alike. Both go through layOut() with the same font and wrap rule, so the height reported for a
 * width is the height painted at that width.
 */
#include "wrapanywherelabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

WrapAnywhereLabel::WrapAnywhereLabel(QWidget *parent)
    : QLabel(parent)
{
}

bool WrapAnywhereLabel::plain() const
{
    // A label with a picture or without text stays with QLabel.
    if (!pixmap(Qt::ReturnByValue).isNull() || text().isEmpty())
        return false;
    return textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
}

QString WrapAnywhereLabel::layoutText() const
{
    QString out = text();
    // QTextLayout does not start a new line at '\n', but it does at the line separator. The stored
    // text is untouched, as only this copy changes.
    return out.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

QSize WrapAnywhereLabel::extra() const
{
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    // With a frame of 1 and a margin of 2, a width of 100 leaves 94 for text, so the extra width
    // is 6.
    return size() - area.size();
}

int WrapAnywhereLabel::layOut(QTextLayout &layout, int width) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(layoutText());
    layout.setFont(font());
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least one pixel, as the width can be zero or negative once extra() is taken off.
        line.setLineWidth(qMax(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return qCeil(y);
}

bool WrapAnywhereLabel::hasHeightForWidth() const
{
    return plain() || QLabel::hasHeightForWidth();
}

int WrapAnywhereLabel::heightForWidth(int width) const
{
    if (!plain())
        return QLabel::heightForWidth(width);
    QTextLayout layout;
    return layOut(layout, width - extra().width()) + extra().height();
}

QSize WrapAnywhereLabel::sizeHint() const
{
    if (!plain())
        return QLabel::sizeHint();
    const int oneLine = qCeil(QFontMetricsF(font()).horizontalAdvance(layoutText())) + extra().width();
    return QSize(oneLine, heightForWidth(oneLine));
}

QSize WrapAnywhereLabel::minimumSizeHint() const
{
    if (!plain())
        return QLabel::minimumSizeHint();
    // As narrow as the widest character; one line high, as the lines' height
    // follows the width given.
    const QFontMetrics metrics(font());
    int widest = 0;
    const QString shown = text();
    for (int i = 0; i < shown.size(); ++i) {
        const int length = shown.at(i).isHighSurrogate() && i + 1 < shown.size() ? 2 : 1;
        widest = qMax(widest, metrics.horizontalAdvance(shown.mid(i, length)));
        // Steps over the second half of a surrogate pair, so that it is not measured alone.
        i += length - 1;
    }
    return QSize(widest, metrics.height()) + extra();
}

void WrapAnywhereLabel::paintEvent(QPaintEvent *event)
{
    if (!plain()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    QTextLayout layout;
    const int height = layOut(layout, area.width());
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    int top = area.top();
    if (a & Qt::AlignBottom)
        top = area.bottom() + 1 - height;
    else if (a & Qt::AlignVCenter)
        top = area.top() + (area.height() - height) / 2;
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal room = area.width() - line.naturalTextWidth();
        qreal x = area.left();
        if (a & Qt::AlignRight)
            x += room;
        else if (a & Qt::AlignHCenter)
            x += room / 2;
        // Each line adds its own y from layOut(), so top is the same for all.
        line.draw(&painter, QPointF(x, top));
    }
}
