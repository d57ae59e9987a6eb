#ifndef FAKEDIALOGS_H
#define FAKEDIALOGS_H

#include "pagedialogs.h"

#include <QStringList>

#include <functional>

// Answers the boxes and file dialogs at once, in place of modal windows: each
// file dialog with the next queued name (none left: cancelled), each box by
// recording "title|text".
class FakeDialogs : public PageDialogs
{
public:
    QStringList files;
    QStringList boxes;
    // "caption|start folder|filter" of each file dialog asked for.
    QStringList fileDialogs;
    // "title|text" of each question, answered with `answerYes`.
    QStringList questions;
    bool answerYes = false;
    // Runs while a box is up, given its text, in place of the box's own
    // event loop.
    std::function<void(const QString &)> whileBoxShown;

    // The boxes seen so far, then forgotten.
    QStringList takeBoxes();

    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void information(QWidget *parent, const QString &title, const QString &text) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;

private:
    void box(const QString &title, const QString &text);
    QString fileName(const QString &caption, const QString &directory, const QString &filter);
};

#endif
