#ifndef CHARTPAGESETUP_H
#define CHARTPAGESETUP_H

#include "chartlines.h"

#include <QList>
#include <QVector>

class QCheckBox;
class QLayout;
class QWidget;

// What the two chart pages set up alike: their line check boxes and whether
// their lines may draw with OpenGL.

// Replaces a page's line check boxes with one checked box per line, "i ----------"
// in its line's colour, 16 pixels high and 22 apart in `contents`.
QList<QCheckBox *> rebuildLineCheckBoxes(const QList<QCheckBox *> &old, const QVector<LineColor> &colors,
                                         int count, QWidget *contents, QLayout *layout);

// True when an OpenGL context can be made and used on this display; lines
// drawn with OpenGL elsewhere would stay blank.
bool chartOpenGlAvailable();

#endif
