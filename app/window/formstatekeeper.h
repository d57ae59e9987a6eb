#ifndef FORMSTATEKEEPER_H
#define FORMSTATEKEEPER_H

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>

class QWidget;

// Keeps what the program and the user put into the form across a re-set of
// the form's texts (a language switch): typed input, values, pictures.
//
// remember() takes the state; formTextsSet() is called after the form's texts
// were set again in the language still installed, so that every text that
// now differs is known to be the program's; restore() puts those back after
// the texts were set in the new language. Line edits keep their text always
// and emit no change signal for the switch.
class FormStateKeeper
{
public:
    explicit FormStateKeeper(QWidget *root);
    ~FormStateKeeper();
    FormStateKeeper(const FormStateKeeper &) = delete;
    FormStateKeeper &operator=(const FormStateKeeper &) = delete;

    void remember();
    void formTextsSet();
    void restore();

private:
    struct Kept
    {
        QPointer<QWidget> widget;
        QString text;
        QString toolTip;
        QPixmap pixmap;
        bool ownText = false;
        bool ownToolTip = false;
        bool signalsWereBlocked = false;
    };

    static QString textOf(const QWidget *widget);
    static void setTextOf(QWidget *widget, const QString &text);

    QWidget *root;
    QVector<Kept> kept;
};

#endif
