#ifndef PAGEDIALOGS_H
#define PAGEDIALOGS_H

#include <QString>

class QWidget;

// The message boxes and file dialogs of the pages, the log file and the
// window. The window makes one and hands it to each of them; tests hand them
// one that answers at once instead of opening modal windows.
class PageDialogs
{
public:
    virtual ~PageDialogs() = default;

    // Modal boxes with one OK button.
    virtual void warning(QWidget *parent, const QString &title, const QString &text);
    virtual void information(QWidget *parent, const QString &title, const QString &text);
    // A modal question with Yes and No, No the default; true for Yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);
    // The chosen file name; empty when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter);
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter);
};

#endif
