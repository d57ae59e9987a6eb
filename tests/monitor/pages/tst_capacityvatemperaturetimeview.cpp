/*
 * Feeds figures into a CapacityVATemperatureTimeView and reads back the labels of the main window
 * form it writes to. init() builds a new window, form and view before each test or table row, and
 * cleanup() takes them down again. The tests cover the text of each figure, font sizes for wide
 * values, the PC clock, the visibility of the design capacity, the logo's link and the way quick
 * figures are drawn together on screen. Time zone and locale are fixed once at the start, because
 * the expected texts depend on them.
 */
#include <QtTest>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QTranslator>

#include <ctime>
#include <functional>
#include <memory>

#include "capacityvatemperaturetimeview.h"

using Feed = std::function<void(CapacityVATemperatureTimeView &)>;
// Makes the function type known to QVariant, so that a test table can have a column of it and each
// row can bring its own call on the view.
Q_DECLARE_METATYPE(Feed)

// Stands in for the desktop's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name, so it has to be a slot that takes a QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

class TstCapacityVATemperatureTimeView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void figures_data();
    void figures();
    void wideValuesFit_data();
    void wideValuesFit();
    void pcClockTicks();
    void designCapacityHiddenAtLevelOne_data();
    void designCapacityHiddenAtLevelOne();
    void logoOpensTheMakersSite();
    void burstOnScreenEndsOnTheLastFigures();

private:
    std::unique_ptr<QMainWindow> window;
    Ui_MainWindow ui;
    std::unique_ptr<CapacityVATemperatureTimeView> view;
};

void TstCapacityVATemperatureTimeView::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
    // Makes the C library take up the new TZ value, so that board times are shown in UTC+8.
    tzset();
    QLocale::setDefault(QLocale::c());
}

void TstCapacityVATemperatureTimeView::init()
{
    window = std::make_unique<QMainWindow>();
    // The form object is reused, but setupUi() points all its members at the widgets of the new
    // window.
    ui.setupUi(window.get());
    view = std::make_unique<CapacityVATemperatureTimeView>(ui);
}

void TstCapacityVATemperatureTimeView::cleanup()
{
    // The view goes first, since the labels it writes to belong to the window.
    view.reset();
    window.reset();
}

void TstCapacityVATemperatureTimeView::figures_data()
{
    QTest::addColumn<Feed>("feed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");

    using V = CapacityVATemperatureTimeView;
    // The label is given as an object name, which figures() looks up in the window, so each name
    // here must match one in the form.
    auto row = [](const char *name, Feed feed, const char *label, const QString &text) {
        QTest::newRow(name) << feed << QString::fromLatin1(label) << text;
    };

    row("voltage 0", [](V &v) { v.getTotalVoltage(0); }, "total_voltage", "0.000V");
    row("voltage 4100", [](V &v) { v.getTotalVoltage(4100); }, "total_voltage", "4.100V");
    row("voltage 65535", [](V &v) { v.getTotalVoltage(65535); }, "total_voltage", "65.535V");
    // 4000000000 mV is above the signed 32-bit range and would turn negative if it were handled as
    // an int.
    row("voltage unsigned", [](V &v) { v.getTotalVoltage(4000000000U); }, "total_voltage", "4000000.000V");
    // The sign has to survive although the whole part is zero: -1 mA is -0.001A, while the integer
    // quotient -1 / 1000 is just 0.
    row("current -1", [](V &v) { v.getCurrent(-1); }, "current", "-0.001A");
    row("current -1250", [](V &v) { v.getCurrent(-1250); }, "current", "-1.250A");
    row("current 20000", [](V &v) { v.getCurrent(20000); }, "current", "20.000A");
    row("soc", [](V &v) { v.getCapacityPercent(87); }, "remaining_capacity_percent", "87%");
    row("remaining", [](V &v) { v.getCapacitySurplus(4294967295U); }, "remaining_capacity", "4294967295mAh");
    row("full", [](V &v) { v.getCapacityFull(100000); }, "full_change_capacity", "100000mAh");
    row("design", [](V &v) { v.getCapacityDesign(105000); }, "designc_capacity", "105000mAh");
    row("high 25", [](V &v) { v.getTemperatureHigh(25.0f); }, "temp_high", "25.0℃");
    row("low 36.84", [](V &v) { v.getTemperatureLow(36.84f); }, "temp_low", "36.8℃");
    row("mos -12.5", [](V &v) { v.getTemperatureMos(-12.5f); }, "temp_mos", "-12.5℃");
    // Second 0 is midnight UTC, eight hours earlier than the time shown here.
    row("board time 0", [](V &v) { v.getBmsTime(0); }, "bms_time", "1970-01-01  08:00:00");
    row("board time", [](V &v) { v.getBmsTime(1700000000); }, "bms_time", "2023-11-15  06:13:20");
    // Only the lower 32 bits count as the time. 1700000000 fits into them, so the result is the
    // same as in the row before.
    row("board time high half ignored", [](V &v) { v.getBmsTime(0xABCD00000000ULL + 1700000000); }, "bms_time",
        "2023-11-15  06:13:20");
    // The 32 bits are read as unsigned: as a signed number this would be -1 and show a time in
    // 1970.
    row("board time last 32-bit second", [](V &v) { v.getBmsTime(0xFFFFFFFFULL); }, "bms_time",
        "2106-02-07  14:28:15");
    // Only -1 stands for a missing value. The row with -2 below is shown as an ordinary number.
    row("to B+ not reported", [](V &v) { v.getShellToBatteryVccRes(-1); }, "shell_to_battery_vcc_res", "NULL");
    row("to B+ 0", [](V &v) { v.getShellToBatteryVccRes(0); }, "shell_to_battery_vcc_res", "0k");
    row("to B+ 5000", [](V &v) { v.getShellToBatteryVccRes(5000); }, "shell_to_battery_vcc_res", "5000k");
    row("to B- not reported", [](V &v) { v.getShellToBatteryGndRes(-1); }, "shell_to_battery_gnd_res", "NULL");
    row("to B- -2", [](V &v) { v.getShellToBatteryGndRes(-2); }, "shell_to_battery_gnd_res", "-2k");
}

void TstCapacityVATemperatureTimeView::figures()
{
    QFETCH(Feed, feed);
    QFETCH(QString, label);
    QFETCH(QString, text);

    // The window is not shown in this test, and the text is read right after the call, with no
    // wait for a later draw.
    feed(*view);
    auto *shown = window->findChild<QLabel *>(label);
    // A label name missing from the form fails here instead of crashing on the next line.
    QVERIFY(shown);
    QCOMPARE(shown->text(), text);
}

void TstCapacityVATemperatureTimeView::wideValuesFit_data()
{
    QTest::addColumn<QString>("language"); // the form's captions: zh (as built) or en
    QTest::addColumn<Feed>("wide");
    QTest::addColumn<Feed>("narrow");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("whole"); // false: may be too wide even at 8 pt, then whole in the tool tip

    using V = CapacityVATemperatureTimeView;
    struct Row
    {
        const char *name;
        Feed wide;
        Feed narrow;
        const char *label;
        // Rows that leave this out have to fit in their label; only those that say false may fall
        // back to the tool tip.
        bool whole = true;
    };
    const Row rows[] = {
        {"remaining", [](V &v) { v.getCapacitySurplus(205816); }, [](V &v) { v.getCapacitySurplus(0); },
         "remaining_capacity"},
        {"full", [](V &v) { v.getCapacityFull(99999999); }, [](V &v) { v.getCapacityFull(9); },
         "full_change_capacity", false},
        {"design", [](V &v) { v.getCapacityDesign(205816); }, [](V &v) { v.getCapacityDesign(0); },
         "designc_capacity"},
        {"current", [](V &v) { v.getCurrent(-2000000); }, [](V &v) { v.getCurrent(0); }, "current"},
        {"voltage", [](V &v) { v.getTotalVoltage(115200); }, [](V &v) { v.getTotalVoltage(0); }, "total_voltage"},
        {"MOS temperature", [](V &v) { v.getTemperatureMos(-273.1f); }, [](V &v) { v.getTemperatureMos(0); },
         "temp_mos"},
        {"to B+", [](V &v) { v.getShellToBatteryVccRes(2147483647); }, [](V &v) { v.getShellToBatteryVccRes(0); },
         "shell_to_battery_vcc_res", false},
        {"to B+, 10 MOhm", [](V &v) { v.getShellToBatteryVccRes(10000); }, [](V &v) { v.getShellToBatteryVccRes(0); },
         "shell_to_battery_vcc_res"},
        {"board time", [](V &v) { v.getBmsTime(1700000000); }, [](V &v) { v.getBmsTime(1700000000); }, "bms_time"},
    };
    // Each row runs once per language, because captions of another length leave the values a
    // different width.
    for (const char *language : {"zh", "en"})
        for (const Row &r : rows)
            QTest::addRow("%s %s", language, r.name) << QString::fromLatin1(language) << r.wide << r.narrow
                                                     << QString::fromLatin1(r.label) << r.whole;
}

// A wide value is shown whole in its label, at a smaller size where its
// column is too narrow, never below 8 pt (where even that is too narrow, the
// tool tip shows it whole); a narrow one after it is back at the form's size.
void TstCapacityVATemperatureTimeView::wideValuesFit()
{
    QFETCH(QString, language);
    QFETCH(Feed, wide);
    QFETCH(Feed, narrow);
    QFETCH(QString, label);
    QFETCH(bool, whole);

    QTranslator english;
    if (language == QLatin1String("en")) {
        QVERIFY(english.load(QStringLiteral(":/Voltaro/voltaro_en.qm")));
        QCoreApplication::installTranslator(&english);
        // Widgets that exist already keep their texts when a translator is installed, so the form
        // has to set them again. The comparison below proves that the English captions are in
        // place.
        ui.retranslateUi(window.get());
        QCOMPARE(ui.label_10->text(), QStringLiteral("R-Cap:"));
    }
    // The label gets its real width only once the window is laid out, so nothing can be measured
    // before it is shown.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *shown = window->findChild<QLabel *>(label);
    QVERIFY(shown);
    // Taken before any wide value, as the size to which the label must return.
    const qreal formSize = shown->font().pointSizeF();

    const auto fits = [shown] {
        // Without this the width could still be the one from before the new text.
        QCoreApplication::processEvents(); // layout requests still queued
        return shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->contentsRect().width();
    };
    wide(*view);
    const QString text = shown->text();
    QVERIFY(shown->font().pointSizeF() >= 8);
    // The tool tip is accepted only for rows marked as possibly too wide, and only if the text
    // really does not fit at the size chosen.
    if (!whole && !fits())
        QCOMPARE(shown->toolTip(), text);
    else
        QVERIFY2(fits(), qPrintable(QStringLiteral("%1 needs %2 px at %3 pt, has %4")
                                    .arg(text)
                                    .arg(shown->fontMetrics().horizontalAdvance(text))
                                    .arg(shown->font().pointSizeF())
                                    .arg(shown->contentsRect().width())));
    // fits() lets events run, so this makes sure the text was not shortened or replaced by the
    // layout that followed.
    QCOMPARE(shown->text(), text);
    narrow(*view);
    QTRY_VERIFY(fits()); // the view draws at most five times a second
    // The board time row feeds the same time twice, so its text stays the same and there is no
    // return to the form's size to check.
    if (shown->text() != text)
        QCOMPARE(shown->font().pointSizeF(), formSize);
    QCoreApplication::removeTranslator(&english);
}

// The view's own timer writes the PC clock about once a second.
void TstCapacityVATemperatureTimeView::pcClockTicks()
{
    // This is the placeholder from the form, still there because the timer has not fired yet. Its
    // format differs from the real one, so the wait below cannot mistake one for the other.
    QCOMPARE(ui.local_time->text(), QStringLiteral("1970-1-1 00:00:00"));
    // The label shows whole seconds, so the time read from it may lie up to a second before the
    // moment the test started.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QTRY_VERIFY_WITH_TIMEOUT(ui.local_time->text() != QStringLiteral("1970-1-1 00:00:00"), 3000);
    // The text is parsed with the exact format, including the two spaces, so a different layout
    // gives an invalid date.
    const QDateTime shown = QDateTime::fromString(ui.local_time->text(), QStringLiteral("yyyy-MM-dd  HH:mm:ss"));
    QVERIFY2(shown.isValid(), qPrintable(ui.local_time->text()));
    QVERIFY(shown >= before);
    QVERIFY(shown <= QDateTime::currentDateTime());
}

// Level 1 is the only one of the five that hides the design capacity, so this is not a threshold:
// level 0 shows it as well.
void TstCapacityVATemperatureTimeView::designCapacityHiddenAtLevelOne_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("shown");
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << false;
    QTest::newRow("2") << 2 << true;
    QTest::newRow("3") << 3 << true;
    QTest::newRow("4") << 4 << true;
}

void TstCapacityVATemperatureTimeView::designCapacityHiddenAtLevelOne()
{
    QFETCH(int, level);
    QFETCH(bool, shown);

    // From the other state, so that the level itself decides.
    view->getOperationLevel(shown ? 1 : 4);
    view->getOperationLevel(quint8(level));
    // isHidden() tells the state of the label itself. isVisible() would be false for all of them,
    // as the window is not shown in this test.
    QCOMPARE(!ui.designc_capacity->isHidden(), shown);
    QCOMPARE(!ui.designc_capacity_name->isHidden(), shown);
}

void TstCapacityVATemperatureTimeView::logoOpensTheMakersSite()
{
    QCOMPARE(ui.logo->styleSheet(), QStringLiteral("image: url(:/Voltaro/Resources/Logo_VZ_2.png);"));

    UrlCatcher catcher;
    // From here on, https links opened through QDesktopServices go to the catcher, so no browser
    // starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // Only the left button may follow the link; the right one is tried first, while the list is
    // still empty.
    QTest::mouseClick(ui.logo, Qt::RightButton);
    QVERIFY(catcher.opened.isEmpty());
    QTest::mouseClick(ui.logo, Qt::LeftButton);
    // The catcher is a local object, so it must no longer be the handler when this function ends.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    QCOMPARE(catcher.opened.size(), 1);
    const QUrl opened = catcher.opened.first();
    QCOMPARE(opened, QUrl(QString::fromLatin1(CapacityVATemperatureTimeView::makerHomePage)));
    QCOMPARE(opened.scheme(), QStringLiteral("https"));
    QVERIFY(opened.host().contains(QStringLiteral("kestrune")));
}

// On screen, figures closer together than a tenth of a second are drawn
// together; each label ends on the last figure it was given.
void TstCapacityVATemperatureTimeView::burstOnScreenEndsOnTheLastFigures()
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QString currentBefore = ui.current->text();
    // The first figure is drawn at once and opens the interval; the ones after it have to wait for
    // the next draw.
    view->getTotalVoltage(1000);
    view->getCurrent(500);
    view->getTotalVoltage(2000);
    view->getTemperatureHigh(30.0f);
    view->getTotalVoltage(3000);
    view->getCurrent(-700);
    // No events have run since the first call, so the label still has 1.000V although 2000 and
    // 3000 have arrived, and the current keeps its old text.
    QCOMPARE(ui.total_voltage->text(), QStringLiteral("1.000V"));
    QCOMPARE(ui.current->text(), currentBefore);
    // QTRY_COMPARE lets events run until the waiting draw takes place. The two plain comparisons
    // after it show that the same draw brought the other labels up to date.
    QTRY_COMPARE(ui.total_voltage->text(), QStringLiteral("3.000V"));
    QCOMPARE(ui.current->text(), QStringLiteral("-0.700A"));
    QCOMPARE(ui.temp_high->text(), QStringLiteral("30.0℃"));

    // After a quiet spell a figure shows at once.
    QTest::qWait(300);
    // No events run between this call and the comparison, so the figure has to be drawn within the
    // call itself.
    view->getCurrent(1250);
    QCOMPARE(ui.current->text(), QStringLiteral("1.250A"));
}

// The tests use widgets and mouse clicks, so they need the full application object that this macro
// creates.
QTEST_MAIN(TstCapacityVATemperatureTimeView)
#include "tst_capacityvatemperaturetimeview.moc"
