/*
 * Drives a CellVoltageView on a real form and reads the result back from the widgets. Before each
 * test a new window is built, the form set up in it and the view created on that form. A test then
 * sets the cell count, sends voltages or a balancing mask, and inspects the grid: row 0 holds the
 * voltage text, row 1 the bar, row 2 the cell number. All but the last test keep the window
 * hidden, where a report can be read back as soon as the call returns.
 */
#include <QtTest>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>

#include <memory>

#include "cellvoltageview.h"

namespace {

// Both style sheets are compared character for character with what a bar returns, so a change in
// spacing alone fails the tests.
const QString normalStyle =
    QStringLiteral("QProgressBar::chunk{background-color:rgb(2,138,245);border-radius: 2px;}");
const QString balancingStyle =
    QStringLiteral("QProgressBar::chunk{background-color:rgb(230,20,20);border-radius: 2px;}");

// Cell numbers in the tooltip count from 1, while the column indexes used by label() and bar()
// count from 0.
QString spreadToolTip(int highestCell, int highestMv, int lowestCell, int lowestMv)
{
    return QStringLiteral("<html><head/><body><p>最高串:%1 电压:%2mV<br>最低串:%3 电压:%4mV</p></body></html>")
        .arg(highestCell)
        .arg(highestMv)
        .arg(lowestCell)
        .arg(lowestMv);
}

}

class TstCellVoltageView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void columnsFollowTheCellCount();
    void extremesComeFromTheReportedCells_data();
    void extremesComeFromTheReportedCells();
    void barsStopAtTheirRangeButNumbersDoNot();
    void listOfWrongLengthChangesNothing();
    void balancingColoursBars_data();
    void balancingColoursBars();
    void burstOnScreenEndsOnTheLastReport();

private:
    QLabel *label(int row, int column) const;
    QProgressBar *bar(int column) const;

    // Declared before the view so that, even without cleanup(), destruction in reverse order
    // removes the view while the widgets still exist.
    std::unique_ptr<QMainWindow> window;
    Ui_MainWindow ui;
    std::unique_ptr<CellVoltageView> view;
};

// Qt Test runs this before each test function and again before each data row, so no columns or
// voltages carry over between cases.
void TstCellVoltageView::init()
{
    QLocale::setDefault(QLocale::c());
    window = std::make_unique<QMainWindow>();
    ui.setupUi(window.get());
    view = std::make_unique<CellVoltageView>(ui);
}

void TstCellVoltageView::cleanup()
{
    // The view was built on the form's widgets, which belong to the window, so it has to go first.
    view.reset();
    window.reset();
}

// Gives null for an empty grid position and also when the widget there is not a QLabel. Callers
// that expect a label dereference the result directly.
QLabel *TstCellVoltageView::label(int row, int column) const
{
    QLayoutItem *item = ui.cell_voltage->itemAtPosition(row, column);
    return item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
}

QProgressBar *TstCellVoltageView::bar(int column) const
{
    QLayoutItem *item = ui.cell_voltage->itemAtPosition(1, column);
    return item ? qobject_cast<QProgressBar *>(item->widget()) : nullptr;
}

void TstCellVoltageView::columnsFollowTheCellCount()
{
    view->setCellNum(16);
    // Three widgets per cell: 16 cells make 48 items.
    QCOMPARE(ui.cell_voltage->count(), 48);
    QCOMPARE(ui.scroll_area_widget_contents->minimumWidth(), 16 * 37);
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(label(0, i)->text(), QStringLiteral("0"));
        QCOMPARE(label(2, i)->text(), QString::number(i + 1));
        QCOMPARE(bar(i)->orientation(), Qt::Vertical);
        QCOMPARE(bar(i)->minimum(), 2000);
        QCOMPARE(bar(i)->maximum(), 4500);
        QVERIFY(!bar(i)->isTextVisible());
        QCOMPARE(bar(i)->styleSheet(), normalStyle);
    }

    // The same count again keeps the columns and what they show.
    view->setCellVoltage(QVector<quint16>(16, 3300).toList());
    // A QPointer becomes null when its object is destroyed, so it can tell a kept bar from a
    // replaced one without touching freed memory.
    QPointer<QProgressBar> first = bar(0);
    view->setCellNum(16);
    QCOMPARE(bar(0), first.data());
    QCOMPARE(label(0, 0)->text(), QStringLiteral("3300"));

    // A new count replaces every column; none of the old ones stays behind.
    view->setCellNum(4);
    // No event loop has run since setCellNum(4), so the old bar must already be deleted here, not
    // just queued for deletion.
    QVERIFY(first.isNull());
    QCOMPARE(ui.cell_voltage->count(), 12);
    QCOMPARE(label(2, 3)->text(), QStringLiteral("4"));
    QVERIFY(!label(0, 4));
    QCOMPARE(ui.scroll_area_widget_contents->minimumWidth(), 4 * 37);

    view->setCellNum(0);
    QCOMPARE(ui.cell_voltage->count(), 0);
    QCOMPARE(ui.scroll_area_widget_contents->minimumWidth(), 0);
}

void TstCellVoltageView::extremesComeFromTheReportedCells_data()
{
    QTest::addColumn<QList<quint16>>("millivolts");
    QTest::addColumn<int>("highestCell");
    QTest::addColumn<int>("highestMv");
    QTest::addColumn<int>("lowestCell");
    QTest::addColumn<int>("lowestMv");

    QTest::newRow("mixed") << QList<quint16>{3300, 3200, 3350, 3250} << 3 << 3350 << 2 << 3200;
    QTest::newRow("descending") << QList<quint16>{3400, 3300, 3200, 3100} << 1 << 3400 << 4 << 3100;
    // On a tie the lowest cell number wins for both extremes, so cell 1 is named twice.
    QTest::newRow("equal cells name the first") << QList<quint16>{3300, 3300, 3300, 3300} << 1 << 3300 << 1 << 3300;
    // All four values exceed the bar maximum of 4500. Extremes taken from the clamped bars would
    // all tie at 4500 and name cell 1.
    QTest::newRow("all above the bar range") << QList<quint16>{4700, 4600, 4800, 4650} << 3 << 4800 << 2 << 4600;
    // A reading of 0 counts as a real minimum and is not skipped as missing: the difference
    // becomes 3310 - 0 = 3310.
    QTest::newRow("dead first cell") << QList<quint16>{0, 3300, 3310, 3290} << 3 << 3310 << 1 << 0;
    QTest::newRow("all zero") << QList<quint16>{0, 0, 0, 0} << 1 << 0 << 1 << 0;
}

// Each case follows a list whose extremes sit on other cells, so an index kept
// from that list would show.
void TstCellVoltageView::extremesComeFromTheReportedCells()
{
    QFETCH(QList<quint16>, millivolts);
    QFETCH(int, highestCell);
    QFETCH(int, highestMv);
    QFETCH(int, lowestCell);
    QFETCH(int, lowestMv);

    view->setCellNum(4);
    view->setCellVoltage({3310, 3320, 3330, 3000});
    view->setCellVoltage(millivolts);

    const QString toolTip = spreadToolTip(highestCell, highestMv, lowestCell, lowestMv);
    QCOMPARE(ui.max_voltage_diff->toolTip(), toolTip);
    QCOMPARE(ui.max_voltage_diff_text->toolTip(), toolTip);
    QCOMPARE(ui.max_voltage_diff_uint->toolTip(), toolTip);
    QCOMPARE(ui.max_voltage_diff->text(), QString::number(highestMv - lowestMv));
}

void TstCellVoltageView::barsStopAtTheirRangeButNumbersDoNot()
{
    // With one cell, the highest and lowest are the same cell and the difference is 0.
    view->setCellNum(1);
    view->setCellVoltage({3300});
    QCOMPARE(ui.max_voltage_diff->text(), QStringLiteral("0"));
    QCOMPARE(ui.max_voltage_diff->toolTip(), spreadToolTip(1, 3300, 1, 3300));

    view->setCellNum(3);
    // 1500 lies below the bar minimum of 2000 and 4700 above the maximum of 4500. The difference
    // uses the raw numbers, 4700 - 1500 = 3200, where the clamped ones would give 2500.
    view->setCellVoltage({1500, 4700, 3300});
    QCOMPARE(label(0, 0)->text(), QStringLiteral("1500"));
    QCOMPARE(bar(0)->value(), 2000);
    QCOMPARE(label(0, 1)->text(), QStringLiteral("4700"));
    QCOMPARE(bar(1)->value(), 4500);
    QCOMPARE(label(0, 2)->text(), QStringLiteral("3300"));
    QCOMPARE(bar(2)->value(), 3300);
    QCOMPARE(ui.max_voltage_diff->text(), QStringLiteral("3200"));
}

void TstCellVoltageView::listOfWrongLengthChangesNothing()
{
    // No columns exist yet, so even a single value is one too many and the list is dropped.
    view->setCellVoltage({3300});
    QCOMPARE(ui.max_voltage_diff->text(), QStringLiteral("0"));

    view->setCellNum(3);
    view->setCellVoltage({3300, 3200, 3250});
    // Four values for three cells, then none at all: both lists are ignored whole, and the
    // difference stays 3300 - 3200 = 100.
    view->setCellVoltage({3000, 3000, 3000, 3000});
    view->setCellVoltage({});
    QCOMPARE(label(0, 0)->text(), QStringLiteral("3300"));
    QCOMPARE(bar(1)->value(), 3200);
    QCOMPARE(ui.max_voltage_diff->text(), QStringLiteral("100"));
    QCOMPARE(ui.max_voltage_diff->toolTip(), spreadToolTip(1, 3300, 2, 3200));
}

void TstCellVoltageView::balancingColoursBars_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<QList<int>>("redBars");

    // Bit 0 stands for cell 1: 0x5 has bits 0 and 2 set, which colours the bars at index 0 and 2.
    QTest::newRow("cells 1 and 3") << 4 << quint64(0x5) << QList<int>{0, 2};
    QTest::newRow("none") << 4 << quint64(0) << QList<int>{};
    // 0xFFFC sets bits 2 to 15, and two cells only use bits 0 and 1, so no bar turns red.
    QTest::newRow("bits past the last cell") << 2 << quint64(0xFFFC) << QList<int>{};
    QList<int> first64;
    for (int i = 0; i < 64; ++i)
        first64.append(i);
    // The mask has 64 bits but there are 70 cells. Bars 64 to 69 have no bit and must stay normal;
    // shifting a 64-bit value by 64 or more is undefined in C++, so the view cannot simply shift
    // by the cell index.
    QTest::newRow("no bit beyond 64") << 70 << ~quint64(0) << first64;
}

void TstCellVoltageView::balancingColoursBars()
{
    QFETCH(int, cells);
    QFETCH(quint64, mask);
    QFETCH(QList<int>, redBars);

    view->setCellNum(quint8(cells));
    // Start from all red, so that clearing is seen too.
    view->setCellEqualization(~quint64(0));
    view->setCellEqualization(mask);
    for (int i = 0; i < cells; ++i) {
        QCOMPARE(bar(i)->styleSheet(), redBars.contains(i) ? balancingStyle : normalStyle);
        QVERIFY(!bar(i)->isTextVisible());
    }
}

// On screen, reports closer together than a tenth of a second are drawn
// together: the first at once, the last after the pause, none lost at the end.
void TstCellVoltageView::burstOnScreenEndsOnTheLastReport()
{
    view->setCellNum(2);
    // The pause between draws applies on screen, so the window has to be exposed before the burst
    // starts.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    view->setCellVoltage({3000, 3100});
    view->setCellVoltage({3200, 3300});
    view->setCellVoltage({3400, 3650});
    // The event loop has not run since the three reports, so only the first can be visible: 3100 -
    // 3000 = 100.
    QCOMPARE(label(0, 0)->text(), QStringLiteral("3000"));
    QCOMPARE(ui.max_voltage_diff->text(), QStringLiteral("100"));
    // Runs the event loop until the delayed draw arrives. The checks below need no waiting,
    // because one draw updates numbers, bars and difference together.
    QTRY_COMPARE(label(0, 0)->text(), QStringLiteral("3400"));
    QCOMPARE(label(0, 1)->text(), QStringLiteral("3650"));
    QCOMPARE(bar(1)->value(), 3650);
    QCOMPARE(ui.max_voltage_diff->text(), QStringLiteral("250"));

    // After a quiet spell a report shows at once.
    QTest::qWait(300);
    // The 300 ms wait is well past the pause, so this report counts as a first one again and is
    // read back without running the event loop.
    view->setCellVoltage({3310, 3320});
    QCOMPARE(label(0, 1)->text(), QStringLiteral("3320"));
}

QTEST_MAIN(TstCellVoltageView)
#include "tst_cellvoltageview.moc"
