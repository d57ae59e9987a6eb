#ifndef CONFIGVIEWDIALOGS_H
#define CONFIGVIEWDIALOGS_H

#include <QString>

class QWidget;

// The message boxes and file dialogs of the configuration page. Tests put
// their own answers in place of the modal windows.
class ConfigViewDialogs
{
public:
    virtual ~ConfigViewDialogs() = default;

    // A modal warning box with one OK button.
    virtual void warning(QWidget *parent, const QString &title, const QString &text);
    // The chosen file name; empty when cancelled.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter);
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter);
};

#endif
