#ifndef DIALOGANSWERER_H
#define DIALOGANSWERER_H

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers the modal dialogs the pages open while it exists: each file dialog
// with the next queued path (none or an empty one cancels), each message box
// by recording "title|text" and pressing its default button.
class DialogAnswerer
{
public:
    DialogAnswerer()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { answer(); });
        timer.start();
    }

    QStringList files;
    QStringList boxes;

    // The boxes seen so far, then forgotten.
    QStringList takeBoxes()
    {
        const QStringList seen = boxes;
        boxes.clear();
        return seen;
    }

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            const QString path = files.isEmpty() ? QString() : files.takeFirst();
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                // QFileDialog::selectFile leaves the name field alone while the
                // field has focus, which it gets once the dialog is active:
                // without this the answer depended on how fast that happened.
                if (QWidget *focused = dialog->focusWidget())
                    focused->clearFocus();
                dialog->selectFile(path);
                static_cast<QDialog *>(dialog)->accept();
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes.append(box->windowTitle() + QLatin1Char('|') + box->text());
            box->accept();
        }
    }

    QTimer timer;
};

#endif
