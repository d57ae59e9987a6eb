#ifndef CONFIGOPTION_H
#define CONFIGOPTION_H

#include <QString>
#include <QtGlobal>

// One choice of a combo_box parameter: the text shown and its raw value.
struct ConfigOption
{
    QString name;
    qint64 value = 0;
};

#endif
