/*
 * Forwards each request to Qt's static modal dialogs, so a call returns only after the user has
 * answered.
 */
#include "configviewdialogs.h"

#include <QFileDialog>
#include <QMessageBox>

void ConfigViewDialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

QString ConfigViewDialogs::saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                                        const QString &filter)
{
    // Qt's dialog asks before an existing file is chosen for overwriting.
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString ConfigViewDialogs::openFileName(QWidget *parent, const QString &caption, const QString &directory,
                                        const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}
