/*
 * Forwards each request to Qt's static modal dialogs and returns the user's answer to the caller.
 */
#include "downloadfileviewdialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void DownloadFileViewDialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

QString DownloadFileViewDialogs::openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                              const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

bool DownloadFileViewDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    // Escape or closing the box counts as No, so only an explicit Yes gives true.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}
