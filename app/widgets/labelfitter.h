#ifndef LABELFITTER_H
#define LABELFITTER_H

#include <QObject>
#include <QString>

class QLabel;

// Fits a label's text into the label without cutting it: wrapped where the
// label's height holds the lines, else drawn at a smaller point size, never
// below 8 pt. A long name without blanks wraps at a change of case, before a
// digit or after an underscore: the fitter puts zero-width spaces there, so
// the label's text may hold them (breakable() strips them). A label the
// fitter had to change shows its whole text as its tool tip, unless it has a
// tool tip of its own. A watched label is fitted again when it is resized or
// the language changes; whoever sets its text calls fit() after.
class LabelFitter : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal smallestPointSize = 8.0;

    // `lines`: how many lines the label's place holds where its layout grows
    // it to them (a grid row with room to spare); else its own height counts.
    static void watch(QLabel *label, int lines = 1);
    static void fit(QLabel *label);

    // The text with a zero-width space at every place a name may break, and
    // the text without them.
    static QString breakable(const QString &text);
    static QString unbroken(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LabelFitter(QLabel *label);
};

#endif
