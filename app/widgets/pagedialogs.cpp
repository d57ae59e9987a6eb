/*
 * Forwards each request to Qt's static modal dialogs and hands the answer back; it keeps no state
 * between calls.
 */
#include "pagedialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void PageDialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void PageDialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

bool PageDialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    // No is the default button and also the result of Escape, so a stray key press does not
    // confirm.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

QString PageDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                  const QString &filter)
{
    // Only a name is returned, nothing is written; Qt asks before an existing file is chosen.
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString PageDialogs::openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                  const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}
