#ifndef LABELFIT_H
#define LABELFIT_H

#include <QString>

class QLabel;

// Values in the window's left-hand column sit in columns of fixed width: a
// value wider than its label is shown whole at a smaller point size of the
// label's own font, never cut; one that fits is shown at the inherited size.
namespace LabelFit {

void setText(QLabel *label, const QString &text);

} // namespace LabelFit

#endif
