#include "clickqlabel.h"

#include <QMouseEvent>

ClickQLabel::ClickQLabel(QWidget *parent)
    : QLabel(parent)
{
}

// The release reaches the widget that took the press, so a press here counts
// as a click wherever the button is let go.
void ClickQLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
