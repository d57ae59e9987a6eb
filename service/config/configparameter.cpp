/*
 * Checks a value against the rule of the record's type and stores it; on a match with an option,
 * optionIndex is moved along with it.
 */
#include "configparameter.h"

bool ConfigParameter::setValue(qint64 v)
{
    switch (type) {
    case LineEdit:
        if (v < min || v > max)
            return false;
        value = v;
        return true;
    case ComboBox:
        value = v;
        for (int i = 0; i < options.size(); ++i) {
            if (options.at(i).value == v) {
                optionIndex = quint8(i);
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}
