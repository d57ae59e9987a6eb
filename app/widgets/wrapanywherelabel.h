#ifndef WRAPANYWHERELABEL_H
#define WRAPANYWHERELABEL_H

#include <QLabel>

class QTextLayout;

// A label for codes and names from a board: plain text that breaks at a
// blank where it can and between any two characters where it must, so that
// the whole text shows in a narrow column. The text is kept as set, so
// readers of it (the clipboard, accessibility tools, the bus) get it as the
// board sent it. In a layout the label takes the height of its lines.
class WrapAnywhereLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrapAnywhereLabel(QWidget *parent = nullptr);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Rich text and pictures are drawn as any label draws them.
    bool plain() const;
    QString layoutText() const;
    // Lays the text out in lines of `width` pixels; the height of the lines.
    int layOut(QTextLayout &layout, int width) const;
    // Room the frame and the margin take around the text.
    QSize extra() const;
};

#endif
