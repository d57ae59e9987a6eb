/*
 * Carries the form's own state over a re-set of its texts by taking a snapshot and comparing it
 * twice. remember() records each child widget of the root, formTextsSet() marks the entries whose
 * text or tooltip differs once the same language is set again, and restore() writes the marked
 * ones back. The three share one list and must run in that order. Line edits are marked from the
 * start and stay silent until the keeper is destroyed.
 */
#include "formstatekeeper.h"

#include "labelfitter.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

FormStateKeeper::FormStateKeeper(QWidget *root)
    : root(root)
{
}

// Signals stay blocked only while the texts are being re-set.
FormStateKeeper::~FormStateKeeper()
{
    // The guarded pointer is null for a widget deleted meanwhile. Only line edits were blocked,
    // and each returns to its earlier state, so one that was blocked before stays blocked.
    for (const Kept &k : kept) {
        if (k.widget && qobject_cast<QLineEdit *>(k.widget))
            k.widget->blockSignals(k.signalsWereBlocked);
    }
}

QString FormStateKeeper::textOf(const QWidget *widget)
{
    // The fitter's break marks are no text of the label's.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return LabelFitter::unbroken(label->text());
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (const auto *group = qobject_cast<const QGroupBox *>(widget))
        return group->title();
    return QString();
}

void FormStateKeeper::setTextOf(QWidget *widget, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(widget))
        group->setTitle(text);
}

void FormStateKeeper::remember()
{
    // Call this once per keeper: a second call would record the line edits as already blocked.
    kept.clear();
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    kept.reserve(widgets.size());
    for (QWidget *widget : widgets) {
        Kept k;
        k.widget = widget;
        k.text = textOf(widget);
        k.toolTip = widget->toolTip();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            k.pixmap = label->pixmap(Qt::ReturnByValue);
        if (qobject_cast<QLineEdit *>(widget)) {
            k.ownText = true;
            k.signalsWereBlocked = widget->blockSignals(true);
        }
        kept.append(k);
    }
}

void FormStateKeeper::formTextsSet()
{
    for (Kept &k : kept) {
        if (!k.widget)
            continue;
        // A label remembered as "12 V" that now reads "Voltage" holds the program's text; one that
        // reads the same follows the new language.
        k.ownText = k.ownText || textOf(k.widget) != k.text;
        k.ownToolTip = k.widget->toolTip() != k.toolTip;
    }
}

void FormStateKeeper::restore()
{
    for (const Kept &k : kept) {
        if (!k.widget)
            continue;
        if (k.ownText && textOf(k.widget) != k.text)
            setTextOf(k.widget, k.text);
        if (k.ownToolTip)
            k.widget->setToolTip(k.toolTip);
        // QLabel drops its picture when given a text. Only labels get a picture recorded, so the
        // cast succeeds.
        if (!k.pixmap.isNull()) {
            auto *label = qobject_cast<QLabel *>(k.widget.data());
            if (label->pixmap(Qt::ReturnByValue).cacheKey() != k.pixmap.cacheKey())
                label->setPixmap(k.pixmap);
        }
    }
}
