#ifndef CLICKCOMBOBOX_H
#define CLICKCOMBOBOX_H

#include <QComboBox>

// A combo box that announces a left press before its list opens, so that the
// receiver can refill the list first.
class ClickComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ClickComboBox(QWidget *parent = nullptr);

    void showPopup() override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void widenList();
};

#endif
