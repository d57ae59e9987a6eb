#ifndef DOWNLOADFILEVIEWDIALOGS_H
#define DOWNLOADFILEVIEWDIALOGS_H

#include <QString>

class QWidget;

// The message boxes and the file dialog of the download page. Tests put their
// own answers in place of the modal windows.
class DownloadFileViewDialogs
{
public:
    virtual ~DownloadFileViewDialogs() = default;

    // A modal warning box with one OK button.
    virtual void warning(QWidget *parent, const QString &title, const QString &text);
    // The chosen file name; empty when cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter);
    // A modal question with Yes and No, No the default; true for Yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);
};

#endif
