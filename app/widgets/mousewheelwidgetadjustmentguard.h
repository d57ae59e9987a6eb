#ifndef MOUSEWHEELWIDGETADJUSTMENTGUARD_H
#define MOUSEWHEELWIDGETADJUSTMENTGUARD_H

#include <QObject>

// Keeps the mouse wheel from changing a widget that has no keyboard focus:
// the wheel event is ignored, so it goes on to the parents (a scroll area
// scrolls instead).
class MouseWheelWidgetAdjustmentGuard : public QObject
{
    Q_OBJECT
public:
    explicit MouseWheelWidgetAdjustmentGuard(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
