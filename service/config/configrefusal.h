#ifndef CONFIGREFUSAL_H
#define CONFIGREFUSAL_H

#include <QList>
#include <QSharedPointer>
#include <QtGlobal>

#include "configparameter.h"

// A value from a file or an uploaded image that its record did not take:
// outside a line_edit's limits, or a choice value no option carries.
struct ConfigRefusal
{
    QSharedPointer<ConfigParameter> parameter;
    qint64 value = 0;
};

using ConfigRefusalList = QList<ConfigRefusal>;

#endif
