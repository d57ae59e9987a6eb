#ifndef CONFIGPARAMETER_H
#define CONFIGPARAMETER_H

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

#include "configoption.h"

enum ConfigWidgetType : qint32 {
    NoWidget = -1, // the map gave no usable type
    LineEdit = 0,
    ComboBox = 1,
};

// One parameter of a parameter map. Records are shared between the lists
// that hold them, so a value stored through one list is seen by all.
class ConfigParameter
{
public:
    // Stores v when it is allowed: within [min, max] for a line_edit; any
    // value for a combo_box, which is accepted when an option carries it.
    bool setValue(qint64 v);

    QString name;
    QString englishName;
    quint8 byteNumber = 0;
    ConfigWidgetType type = NoWidget;
    qint64 max = 0;
    qint64 min = 0;
    QList<ConfigOption> options;
    quint8 optionIndex = 0;
    QString unit;
    QString numToDisplay;
    QString displayToNum;
    QString tip;
    QString englishTip;
    quint32 startAddress = 0;
    qint32 endian = 0;
    qint64 value = 0;
};

using ConfigParameterList = QList<QSharedPointer<ConfigParameter>>;

#endif
