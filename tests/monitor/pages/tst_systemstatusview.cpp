/*
 * Puts a SystemStatusView on the real form and checks what the form then shows: LED images, tile
 * texts, item counts and hidden grids. init() makes a fresh window, form and view before each test
 * row and cleanup() drops them, so rows share no state. The LED tests first report a memory map
 * version, which creates the LEDs, then send a 64-bit status word and read the result back through
 * leds(). The temperature test sets a tile count before it sends values, and shows the window only
 * for its last, timed part.
 */
#include <QtTest>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>

#include <memory>

#include "systemstatusview.h"

namespace {

// Goes through QPixmap as the labels' images do, so both sides of a comparison have had the same
// conversion. A path that does not resolve gives a null image, which matches no LED because leds()
// skips those.
QImage ledImage(const char *colour)
{
    return QPixmap(QStringLiteral(":/Voltaro/Resources/%1_round.png").arg(QLatin1String(colour))).toImage();
}

QImage shownImage(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

}

class TstSystemStatusView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void statusWordLightsTheFlagsOfTheLayout_data();
    void statusWordLightsTheFlagsOfTheLayout();
    void layoutFollowsTheMemoryMapVersion();
    void rebuildReplacesTheLeds();
    void temperatureTiles();

private:
    // label belongs to the form and dangles once a version change replaces the LEDs; flag is a
    // copy.
    struct Led
    {
        QLabel *label;
        QString flag;
    };
    QList<Led> leds(QGridLayout *grid) const;

    std::unique_ptr<QMainWindow> window;
    Ui_MainWindow ui;
    std::unique_ptr<SystemStatusView> view;
};

void TstSystemStatusView::init()
{
    // temperatureTiles() expects a decimal point, whatever the locale of the machine.
    QLocale::setDefault(QLocale::c());
    window = std::make_unique<QMainWindow>();
    ui.setupUi(window.get());
    view = std::make_unique<SystemStatusView>(ui);
}

void TstSystemStatusView::cleanup()
{
    // The view was built on ui, whose widgets die with the window, so it goes first.
    view.reset();
    window.reset();
}

// The LEDs of a grid (the labels showing an image) with the flag text beside
// each: right of it in the default grid, left of it in the version-4 grid.
QList<TstSystemStatusView::Led> TstSystemStatusView::leds(QGridLayout *grid) const
{
    // An LED in column 3 has its text in column 4 of the default grid, but in column 2 of the
    // version-4 grid.
    const int textOffset = grid == ui.system_status_layout ? 1 : -1;
    QList<Led> found;
    for (int i = 0; i < grid->count(); ++i) {
        auto *label = qobject_cast<QLabel *>(grid->itemAt(i)->widget());
        if (!label || label->pixmap(Qt::ReturnByValue).isNull())
            continue;
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        QLayoutItem *text = grid->itemAtPosition(row, column + textOffset);
        auto *textLabel = text ? qobject_cast<QLabel *>(text->widget()) : nullptr;
        // A missing neighbour gives an empty flag instead of dropping the LED, so the caller can
        // notice it.
        found.append({label, textLabel ? textLabel->text() : QString()});
    }
    return found;
}

void TstSystemStatusView::statusWordLightsTheFlagsOfTheLayout_data()
{
    QTest::addColumn<int>("mapVersion");
    QTest::addColumn<quint64>("state");
    QTest::addColumn<QStringList>("lit");

    // A 64-bit operand keeps a shift by 63 defined and gives each word the quint64 type of its
    // column.
    const quint64 one = 1;
    QTest::newRow("default bit 0") << 3 << one << QStringList{"单体过压"};
    QTest::newRow("v4 bit 0") << 4 << one << QStringList{"一级放电高温"};
    QTest::newRow("default bit 63") << 3 << (one << 63) << QStringList{};
    QTest::newRow("v4 bit 63") << 4 << (one << 63) << QStringList{};
    QTest::newRow("default bit 40") << 1 << (one << 40) << QStringList{};
    QTest::newRow("v4 bit 40") << 4 << (one << 40) << QStringList{"继电器1状态"};
    // The word is 0x20800080. Bit 7 lights nothing here, while the last row expects four flags
    // from four version-4 bits, 7 among them.
    QTest::newRow("default bits without LED") << 3 << ((one << 7) | (one << 23) | (one << 29)) << QStringList{};
    QTest::newRow("default MOS switches") << 2 << ((one << 24) | (one << 25) | (one << 26))
                                          << QStringList{"放电MOS", "充电MOS", "预充MOS"};
    QTest::newRow("default last row and tail") << 3 << ((one << 22) | (one << 28) | (one << 14))
                                               << QStringList{"压差大", "二级高压", "预充MOS损坏"};
    QTest::newRow("v4 second and third level") << 4 << ((one << 7) | (one << 16) | (one << 27) | (one << 34))
                                               << QStringList{"一级充电过流", "二级放电高温", "二级SOC低", "三级温差大"};
}

void TstSystemStatusView::statusWordLightsTheFlagsOfTheLayout()
{
    QFETCH(int, mapVersion);
    QFETCH(quint64, state);
    QFETCH(QStringList, lit);

    view->getVersion(0x0102, 0x0304, quint8(mapVersion));
    QGridLayout *grid = mapVersion == 4 ? ui.system_status_layout_KQB29 : ui.system_status_layout;
    const int ledCount = mapVersion == 4 ? 29 : 27;
    const QImage green = ledImage("green");
    const QImage gray = ledImage("gray");

    // Everything on first: each LED sits beside a flag text of its own.
    view->getBatteryState(~quint64(0));
    QList<Led> all = leds(grid);
    QCOMPARE(all.size(), ledCount);
    QSet<QString> flags;
    for (const Led &led : all) {
        QVERIFY(!led.flag.isEmpty());
        flags.insert(led.flag);
        QCOMPARE(shownImage(led.label), green);
    }
    // The set drops duplicates: two default LEDs beside the same text would leave 26 flags instead
    // of 27.
    QCOMPARE(flags.size(), ledCount);

    // All LEDs are green at this point, so the word has to turn the others gray as well as keep
    // its own lit.
    view->getBatteryState(state);
    QStringList shown;
    for (const Led &led : leds(grid)) {
        const QImage image = shownImage(led.label);
        QVERIFY(image == green || image == gray);
        if (image == green)
            shown.append(led.flag);
    }
    shown.sort();
    lit.sort();
    QCOMPARE(shown, lit);
}

void TstSystemStatusView::layoutFollowsTheMemoryMapVersion()
{
    // The window is not shown in this test, so isVisible() would be false for both; isHidden()
    // tells which one was hidden explicitly.
    QVERIFY(ui.system_status_layout_KQB29_widget->isHidden());
    QVERIFY(!ui.system_status_layout_widget->isHidden());

    // No LED before a version report, nor after a report of version 0.
    view->getBatteryState(~quint64(0));
    view->getVersion(1, 1, 0);
    view->getBatteryState(~quint64(0));
    QVERIFY(leds(ui.system_status_layout).isEmpty());
    QVERIFY(leds(ui.system_status_layout_KQB29).isEmpty());

    view->getVersion(1, 1, 3);
    QCOMPARE(leds(ui.system_status_layout).size(), 27);
    QVERIFY(!ui.system_status_layout_widget->isHidden());
    QVERIFY(ui.system_status_layout_KQB29_widget->isHidden());

    view->getVersion(1, 1, 4);
    QCOMPARE(leds(ui.system_status_layout_KQB29).size(), 29);
    QVERIFY(ui.system_status_layout_widget->isHidden());
    QVERIFY(!ui.system_status_layout_KQB29_widget->isHidden());

    // A status word now paints only the version-4 LEDs.
    view->getBatteryState(1);
    for (const Led &led : leds(ui.system_status_layout))
        QCOMPARE(shownImage(led.label), ledImage("gray"));

    view->getVersion(1, 1, 3);
    QVERIFY(!ui.system_status_layout_widget->isHidden());
    QVERIFY(ui.system_status_layout_KQB29_widget->isHidden());

    // The same word again after a rebuild lights the new LEDs.
    view->getBatteryState(~quint64(0));
    view->getVersion(1, 1, 4);
    // The LEDs were just rebuilt; a view that ignored a word equal to the last one would leave
    // them gray.
    view->getBatteryState(~quint64(0));
    for (const Led &led : leds(ui.system_status_layout_KQB29))
        QCOMPARE(shownImage(led.label), ledImage("green"));
}

void TstSystemStatusView::rebuildReplacesTheLeds()
{
    const int formDefault = ui.system_status_layout->count();
    const int formV4 = ui.system_status_layout_KQB29->count();

    view->getVersion(1, 1, 3);
    view->getBatteryState(~quint64(0));
    const QList<Led> first = leds(ui.system_status_layout);
    // A QPointer turns null when its label is destroyed, which tells deletion from mere removal
    // from the grid. No event loop runs before the check, so deleteLater() would not be enough.
    QList<QPointer<QLabel>> firstLabels;
    for (const Led &led : first)
        firstLabels.append(led.label);

    view->getVersion(1, 1, 4);
    view->getVersion(1, 1, 3);
    view->getVersion(1, 1, 4);
    view->getVersion(1, 1, 3);

    // By now the default grid was built three times and the other twice; LEDs left behind would
    // add 81 and 58 items instead of 27 and 29.
    QCOMPARE(ui.system_status_layout->count(), formDefault + 27);
    QCOMPARE(ui.system_status_layout_KQB29->count(), formV4 + 29);
    for (const QPointer<QLabel> &label : firstLabels)
        QVERIFY(label.isNull());
    // The new LEDs start grey until the next status word.
    for (const Led &led : leds(ui.system_status_layout))
        QCOMPARE(shownImage(led.label), ledImage("gray"));

    // Repeating the version builds nothing.
    view->getVersion(1, 1, 3);
    QCOMPARE(ui.system_status_layout->count(), formDefault + 27);
}

void TstSystemStatusView::temperatureTiles()
{
    QGridLayout *grid = ui.scroll_area_widget_contents_temp_view;
    auto tile = [grid](int row, int column) {
        QLayoutItem *item = grid->itemAtPosition(row, column);
        return item ? qobject_cast<QLabel *>(item->widget())->text() : QString();
    };

    // Each tile is a column of two labels, 57 pixels wide, so 3 tiles make 6 items and 171 pixels.
    view->setTempNumber(3);
    QCOMPARE(grid->count(), 6);
    QCOMPARE(ui.scroll_area_widget_contents_temp->minimumWidth(), 3 * 57);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tile(0, i), QStringLiteral("--.-℃"));
        QCOMPARE(tile(1, i), QString::number(i + 1));
    }

    // A list of another length is dropped whole.
    view->setTemperatureData({25.0f, 26.0f});
    QCOMPARE(tile(0, 0), QStringLiteral("--.-℃"));

    // The window is not on screen yet, so the values are expected at once, with one decimal: 25.04
    // gives 25.0 and 36.84 gives 36.8.
    view->setTemperatureData({25.04f, -12.5f, 36.84f});
    QCOMPARE(tile(0, 0), QStringLiteral("25.0℃"));
    QCOMPARE(tile(0, 1), QStringLiteral("-12.5℃"));
    QCOMPARE(tile(0, 2), QStringLiteral("36.8℃"));

    // The same count keeps the tiles; another replaces them.
    view->setTempNumber(3);
    QCOMPARE(tile(0, 1), QStringLiteral("-12.5℃"));
    view->setTempNumber(2);
    QCOMPARE(grid->count(), 4);
    QCOMPARE(tile(0, 1), QStringLiteral("--.-℃"));
    QCOMPARE(tile(0, 2), QString());
    QCOMPARE(ui.scroll_area_widget_contents_temp->minimumWidth(), 2 * 57);

    view->setTempNumber(0);
    QCOMPARE(grid->count(), 0);
    QCOMPARE(ui.scroll_area_widget_contents_temp->minimumWidth(), 0);
    view->setTemperatureData({});

    // On screen, reports closer than 200 ms are shown together: the last one
    // shows once the interval ends.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QVERIFY(ui.scroll_area_widget_contents_temp->isVisible());
    view->setTempNumber(2);
    QTest::qWait(250); // past the interval of the refreshes above
    view->setTemperatureData({1.0f, 2.0f});
    // The check below runs only under 150 ms, which leaves a margin of 50 ms before the pending
    // values may appear.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QCOMPARE(tile(0, 0), QStringLiteral("1.0℃"));
    view->setTemperatureData({3.0f, 4.0f});
    view->setTemperatureData({5.0f, 6.0f});
    if (sinceFirst.elapsed() < 150) // not held up by a busy machine
        QCOMPARE(tile(0, 0), QStringLiteral("1.0℃"));
    // Runs the event loop until the pending report shows. Both tiles must come from the last list;
    // 3.0 and 4.0 were superseded during the wait.
    QTRY_COMPARE(tile(0, 1), QStringLiteral("6.0℃"));
    QCOMPARE(tile(0, 0), QStringLiteral("5.0℃"));
}

QTEST_MAIN(TstSystemStatusView)
#include "tst_systemstatusview.moc"
