#include "clickcombobox.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QFrame>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScrollBar>

ClickComboBox::ClickComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

// clicked() is delivered directly, so its receivers have refilled the list
// before the base opens it.
void ClickComboBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QComboBox::mousePressEvent(event);
}

void ClickComboBox::moveEvent(QMoveEvent *event)
{
    qDebug() << "move x:" << event->pos().x();
    qDebug() << "move y:" << event->pos().y();
}

// Reports where the list's frame opened, to place the list by eye.
void ClickComboBox::showPopup()
{
    widenList();
    QComboBox::showPopup();
    if (const QFrame *frame = findChild<QFrame *>()) {
        qDebug() << "下拉框x:" << frame->x();
        qDebug() << "下拉框y:" << frame->y();
    }
}

// Names wider than the box (pseudo-terminals such as /dev/pts/12) are shown
// whole: the list is at least as wide as its widest item.
void ClickComboBox::widenList()
{
    QAbstractItemView *list = view();
    int width = list->sizeHintForColumn(0) + 2 * list->frameWidth();
    if (count() > maxVisibleItems())
        width += list->verticalScrollBar()->sizeHint().width();
    list->setMinimumWidth(width);
}
