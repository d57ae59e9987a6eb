#ifndef CLICKQLABEL_H
#define CLICKQLABEL_H

#include <QLabel>

// A label that reports a left click, for the logo and the version labels.
class ClickQLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ClickQLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

#endif
