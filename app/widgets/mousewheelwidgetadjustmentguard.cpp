/*
 * Filters wheel events ahead of the watched widget.
 */
#include "mousewheelwidgetadjustmentguard.h"

#include <QEvent>
#include <QWidget>

MouseWheelWidgetAdjustmentGuard::MouseWheelWidgetAdjustmentGuard(QObject *parent)
    : QObject(parent)
{
}

bool MouseWheelWidgetAdjustmentGuard::eventFilter(QObject *watched, QEvent *event)
{
    const QWidget *widget = qobject_cast<QWidget *>(watched);
    if (event->type() == QEvent::Wheel && widget && !widget->hasFocus()) {
        // Ignoring lets Qt offer the event to the parent; returning true keeps it from this
        // widget.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
