/*
 * Stands in for the modal dialogs: both kinds of message go through box() and both file dialogs
 * through fileName(), which record the call and return without waiting for a user.
 */
#include "fakedialogs.h"

QStringList FakeDialogs::takeBoxes()
{
    const QStringList seen = boxes;
    boxes.clear();
    return seen;
}

void FakeDialogs::warning(QWidget *, const QString &title, const QString &text)
{
    box(title, text);
}

void FakeDialogs::information(QWidget *, const QString &title, const QString &text)
{
    box(title, text);
}

bool FakeDialogs::question(QWidget *, const QString &title, const QString &text)
{
    // Questions have their own list, so takeBoxes() neither returns nor clears them.
    questions.append(title + QLatin1Char('|') + text);
    return answerYes;
}

QString FakeDialogs::saveFileName(QWidget *, const QString &caption, const QString &directory,
                                  const QString &filter)
{
    return fileName(caption, directory, filter);
}

QString FakeDialogs::openFileName(QWidget *, const QString &caption, const QString &directory,
                                  const QString &filter)
{
    return fileName(caption, directory, filter);
}

void FakeDialogs::box(const QString &title, const QString &text)
{
    boxes.append(title + QLatin1Char('|') + text);
    // The box is recorded first, so the callback already finds it in `boxes`. Calling an empty
    // std::function would throw.
    if (whileBoxShown)
        whileBoxShown(text);
}

QString FakeDialogs::fileName(const QString &caption, const QString &directory, const QString &filter)
{
    fileDialogs.append(caption + QLatin1Char('|') + directory + QLatin1Char('|') + filter);
    // Open and save dialogs draw on one queue, in the order they are asked for.
    return files.isEmpty() ? QString() : files.takeFirst();
}
