#ifndef ENABLEDSTATE_H
#define ENABLEDSTATE_H

#include <QWidget>

// The link repeats its state with every request and reply: a widget already
// in the state asked for is left alone, which costs far less than the call.
inline void setEnabledIfChanged(QWidget *widget, bool enabled)
{
    if (widget->isEnabled() != enabled || widget->testAttribute(Qt::WA_ForceDisabled) == enabled)
        widget->setEnabled(enabled);
}

#endif
