/*
 * Drives ClickQLabel and ClickComboBox with synthetic mouse and key events and counts their
 * clicked signals. The label reports a left click at the release, the combo box at the press and
 * before its list opens, which lets a connected slot refill the entries first. Opening the list by
 * keyboard sends no signal. The last test measures the open list against its entries under two
 * styles.
 */
#include <QtTest>
#include <QAbstractItemView>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>

#include "clickcombobox.h"
#include "clickqlabel.h"

class TstClickWidgets : public QObject
{
    Q_OBJECT
private slots:
    void labelClicks_data();
    void labelClicks();
    void labelReleaseOutsideCounts();
    void comboPressButtons_data();
    void comboPressButtons();
    void comboRefillsBeforeListOpens();
    void comboKeyboardOpenIsSilent_data();
    void comboKeyboardOpenIsSilent();
    void comboListShowsWholeNames_data();
    void comboListShowsWholeNames();
};

void TstClickWidgets::labelClicks_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
}

void TstClickWidgets::labelClicks()
{
    QFETCH(int, button);
    QFETCH(int, clicks);
    ClickQLabel label;
    label.resize(100, 30);
    label.show();
    QSignalSpy spy(&label, &ClickQLabel::clicked);
    QTest::mousePress(&label, Qt::MouseButton(button), {}, QPoint(10, 10));
    QCOMPARE(spy.count(), 0);
    QTest::mouseRelease(&label, Qt::MouseButton(button), {}, QPoint(10, 10));
    QCOMPARE(spy.count(), clicks);
}

// The release lies outside the 100 by 30 label, yet it still completes the click: where the
// pointer ends up does not matter, unlike with a push button.
void TstClickWidgets::labelReleaseOutsideCounts()
{
    ClickQLabel label;
    label.resize(100, 30);
    label.show();
    QSignalSpy spy(&label, &ClickQLabel::clicked);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(spy.count(), 1);
}

void TstClickWidgets::comboPressButtons_data()
{
    // The rows are the label's: left is to count once, right and middle not at all.
    labelClicks_data();
}

void TstClickWidgets::comboPressButtons()
{
    QFETCH(int, button);
    QFETCH(int, clicks);
    ClickComboBox combo;
    combo.show();
    QSignalSpy spy(&combo, &ClickComboBox::clicked);
    QTest::mousePress(&combo, Qt::MouseButton(button), {}, QPoint(5, 5));
    // No release has been sent, so the signal has to come from the press itself.
    QCOMPARE(spy.count(), clicks);
    combo.hidePopup();
}

void TstClickWidgets::comboRefillsBeforeListOpens()
{
    ClickComboBox combo;
    combo.show();
    bool listWasOpen = true;
    // Runs inside the press: it notes whether the list is already up, then swaps the entries.
    // listWasOpen starts as true, so the test also fails if the signal never comes.
    connect(&combo, &ClickComboBox::clicked, &combo, [&] {
        listWasOpen = combo.view()->isVisible();
        combo.clear();
        combo.addItems({QStringLiteral("COM1"), QStringLiteral("COM2")});
    });
    QTest::mousePress(&combo, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!listWasOpen);
    QVERIFY(combo.view()->isVisible());
    QCOMPARE(combo.view()->model()->rowCount(), 2);
    combo.hidePopup();
}

void TstClickWidgets::comboKeyboardOpenIsSilent_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers();
    QTest::newRow("alt+down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
}

void TstClickWidgets::comboKeyboardOpenIsSilent()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    ClickComboBox combo;
    // QComboBox opens no list while it is empty, so the visibility check below needs an entry.
    combo.addItem(QStringLiteral("COM1"));
    combo.show();
    QSignalSpy spy(&combo, &ClickComboBox::clicked);
    QTest::keyClick(&combo, Qt::Key(key), modifiers);
    QVERIFY(combo.view()->isVisible());
    QCOMPARE(spy.count(), 0);
    combo.hidePopup();
}

void TstClickWidgets::comboListShowsWholeNames_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QStringList>("names");
    const QStringList ports = {QStringLiteral("ttyS0"), QStringLiteral("/dev/pts/12"), QStringLiteral("KQ_CAN"),
                               QStringLiteral("GC_CAN1"), QStringLiteral("GC_CAN2")};
    // Grows to 15 names, against QComboBox's default of 10 visible ones, so the list has to scroll
    // and a scroll bar may take some of its width.
    QStringList many = ports;
    for (int i = 100; i < 110; ++i)
        many.append(QStringLiteral("/dev/pts/%1").arg(i));
    for (const char *style : {"Fusion", "Windows"}) {
        QTest::addRow("%s, ports", style) << QString::fromLatin1(style) << ports;
        QTest::addRow("%s, more than the list shows", style) << QString::fromLatin1(style) << many;
    }
}

// The box is narrower than a pseudo-terminal's name; its open list is not.
void TstClickWidgets::comboListShowsWholeNames()
{
    QFETCH(QString, style);
    QFETCH(QStringList, names);
    QStyle *look = QStyleFactory::create(style);
    QVERIFY(look);
    ClickComboBox combo;
    combo.setStyle(look);
    combo.setFixedWidth(80); // as in the connection box
    combo.addItems(names);
    combo.show();
    QTest::mouseClick(&combo, Qt::LeftButton);
    QAbstractItemView *list = combo.view();
    QTRY_VERIFY(list->isVisible());
    int widest = 0;
    for (int row = 0; row < combo.count(); ++row) {
        const QModelIndex index = combo.model()->index(row, 0);
        widest = qMax(widest, list->sizeHintForIndex(index).width());
        // The row's hint must exceed the bare text, leaving room for margins; otherwise a viewport
        // as wide as the widest hint could still cut a name.
        QVERIFY(list->fontMetrics().horizontalAdvance(combo.itemText(row)) < list->sizeHintForIndex(index).width());
    }
    // The viewport leaves out the frame and any scroll bar, so this is the width the names are
    // really drawn in.
    QVERIFY2(list->viewport()->width() >= widest,
             qPrintable(QStringLiteral("%1 < %2").arg(list->viewport()->width()).arg(widest)));
    QVERIFY(list->window()->width() >= list->width());
    combo.hidePopup();
    // QWidget::setStyle does not take ownership of the style.
    delete look;
}

QTEST_MAIN(TstClickWidgets)
#include "tst_clickwidgets.moc"
