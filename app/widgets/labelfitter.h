#ifndef LABELFITTER_H
#define LABELFITTER_H

#include <QObject>

class QLabel;

// Fits a label's text into the label without cutting it: wrapped at blanks
// when the label's height holds the lines, else drawn at a smaller point
// size. A watched label is fitted again when it is resized or the language
// changes; whoever sets its text calls fit() after.
class LabelFitter : public QObject
{
    Q_OBJECT
public:
    static void watch(QLabel *label);
    static void fit(QLabel *label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LabelFitter(QLabel *label);
};

#endif
