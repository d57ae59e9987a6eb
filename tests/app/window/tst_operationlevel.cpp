/*
 * Clicks and types into a real BMS_Window and checks which operation levels it broadcasts and what
 * it then shows or enables. The test functions build their own window, so click counts and levels
 * do not leak between rows; the temporary directory with the settings file is shared by the whole
 * run. Two tests click the version labels and record setOperationLevel with a spy, one repeats the
 * whole click series in a single window, and the receiver test emits the signal directly and
 * compares the widgets and tabs with two constant tables.
 */
#include <QtTest>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>

#include "bms_window.h"
#include "fakedialogs.h"

// Operation levels: the click series on the version labels and the access
// dialog with the codes from the settings.
class TstOperationLevel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void clickSeries_data();
    void clickSeries();
    void accessCodes_data();
    void accessCodes();
    void newDialogPerSeries();
    void receiversAtEachLevel_data();
    void receiversAtEachLevel();
    void focusSkipsHiddenAndDisabledAtLevelOne();

private:
    static QList<int> levels(const QSignalSpy &spy);
    QTemporaryDir dir;
};

void TstOperationLevel::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    // accessCodes() writes its codes to this same path, so the two must stay identical.
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

QList<int> TstOperationLevel::levels(const QSignalSpy &spy)
{
    // Each recorded emission is a list of arguments; the level is the first one, widened to int so
    // that whole lists can be compared.
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toInt();
    return out;
}

// Clicks on Voltaro_version ('v'), a pause over the click window ('p') and a
// click on Voltaro_version_name ('n').
void TstOperationLevel::clickSeries_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QList<int>>("broadcast");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("two") << "vv" << QList<int>{} << false;
    QTest::newRow("three") << "vvv" << QList<int>{2} << false;
    // Clicks four and five add nothing: the level is broadcast on the third click alone.
    QTest::newRow("five") << "vvvvv" << QList<int>{2} << false;
    // The pause drops the two clicks before it, so the last click is the first of a new series and
    // 2 + 1 does not make three.
    QTest::newRow("two, pause, one") << "vvpv" << QList<int>{} << false;
    QTest::newRow("two, pause, three") << "vvpvvv" << QList<int>{2} << false;
    QTest::newRow("six") << "vvvvvv" << QList<int>{2} << true;
    // Clicks seven and eight must not open a second dialog on top of the first.
    QTest::newRow("eight") << "vvvvvvvv" << QList<int>{2} << true;
    QTest::newRow("name") << "n" << QList<int>{1} << false;
    QTest::newRow("three, name") << "vvvn" << QList<int>{2, 1} << false;
}

void TstOperationLevel::clickSeries()
{
    QFETCH(QString, clicks);
    QFETCH(QList<int>, broadcast);
    QFETCH(bool, dialog);
    BMS_Window w;
    w.enterTesterMode(); // level 3: the label shows until a click hides it
    // Created after enterTesterMode(), so that nothing emitted on the way to level 3 gets into the
    // compared list.
    QSignalSpy spy(&w, &BMS_Window::setOperationLevel);
    for (const QChar c : clicks) {
        // Calling the timeout slot directly ends the series without waiting in real time.
        if (c == QLatin1Char('p'))
            w.clickTimeOut(); // the click window ends
        else
            QTest::mouseClick(c == QLatin1Char('v') ? w.form()->Voltaro_version : w.form()->Voltaro_version_name,
                              Qt::LeftButton);
    }
    QCOMPARE(levels(spy), broadcast);
    // The label was shown before the clicks; the levels broadcast here are 1 and 2, and both hide
    // it.
    QCOMPARE(w.form()->software_level->isHidden(), !broadcast.isEmpty());
    const QList<QDialog *> dialogs = w.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(dialogs.size(), dialog ? 1 : 0);
    if (dialog) {
        QVERIFY(dialogs.first()->isVisible());
        QVERIFY(dialogs.first()->isModal());
        QCOMPARE(dialogs.first()->windowTitle(), QStringLiteral("Please enter the password"));
        QVERIFY(dialogs.first()->minimumSize() == QSize(200, 100));
        auto *input = dialogs.first()->findChild<QLineEdit *>(QStringLiteral("check_password_input"));
        QVERIFY(input);
        QCOMPARE(input->echoMode(), QLineEdit::Password);
        dialogs.first()->close();
    }
}

void TstOperationLevel::accessCodes_data()
{
    QTest::addColumn<QString>("three");
    QTest::addColumn<QString>("four");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("labelShown");
    QTest::addColumn<QString>("warning");
    // Null, not merely empty: accessCodes() tests isNull() to decide whether codes are written to
    // the settings at all.
    const QString none;
    QTest::newRow("default three") << none << none << "7481" << 3 << true << none;
    QTest::newRow("default four") << none << none << "0947" << 4 << false << none;
    QTest::newRow("settings three") << "ab12" << "cd34" << "ab12" << 3 << true << none;
    QTest::newRow("settings four") << "ab12" << "cd34" << "cd34" << 4 << false << none;
    // Level 2 comes from the third click of the series; a refused code must not lift it.
    QTest::newRow("old default refused") << "ab12" << "cd34" << "7481" << 2 << false << "Warning|Password Error";
    QTest::newRow("case") << "ab12" << "cd34" << "AB12" << 2 << false << "Warning|Password Error";
    // The input is compared untrimmed, so a blank on either side makes the default code wrong.
    QTest::newRow("blank before") << none << none << " 7481" << 2 << false << "Warning|Password Error";
    QTest::newRow("blank after") << none << none << "7481 " << 2 << false << "Warning|Password Error";
    QTest::newRow("empty") << none << none << "" << 2 << false << "Warning|Password Error";
}

void TstOperationLevel::accessCodes()
{
    QFETCH(QString, three);
    QFETCH(QString, four);
    QFETCH(QString, typed);
    QFETCH(int, level);
    QFETCH(bool, labelShown);
    QFETCH(QString, warning);
    {
        // The block ends before the window is built: QSettings writes its changes to the file when
        // it is destroyed.
        QSettings s(dir.filePath(QStringLiteral("voltaro.ini")), QSettings::IniFormat);
        // Removes the codes of the row before. Without it "blank before" would run with ab12 and
        // cd34 instead of the defaults.
        s.clear();
        if (!three.isNull()) {
            s.setValue(QStringLiteral("access/levelThreeCode"), three);
            s.setValue(QStringLiteral("access/levelFourCode"), four);
        }
    }
    // Declared before the window that gets its address, so it outlives the window.
    FakeDialogs dialogs;
    BMS_Window w(nullptr, &dialogs);
    QSignalSpy spy(&w, &BMS_Window::setOperationLevel);
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(w.form()->Voltaro_version, Qt::LeftButton);
    auto *dialog = w.findChild<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(dialog && dialog->isVisible());
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("check_password_input")), typed);
    QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
    QCOMPARE(dialogs.boxes, warning.isEmpty() ? QStringList() : QStringList{warning});
    // last() needs a non-empty list; the third click has already put a 2 there.
    QCOMPARE(levels(spy).last(), level);
    QCOMPARE(!w.form()->software_level->isHidden(), labelShown);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->parent(), &w); // closed, not deleted
}

void TstOperationLevel::newDialogPerSeries()
{
    BMS_Window w;
    for (int series = 0; series < 2; ++series) {
        for (int i = 0; i < 6; ++i)
            QTest::mouseClick(w.form()->Voltaro_version, Qt::LeftButton);
        const QList<QDialog *> dialogs = w.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(dialogs.size(), series + 1);
        QVERIFY(dialogs.last()->findChild<QLineEdit *>()->text().isEmpty());
        // The default code applies, as the last row of accessCodes() leaves the settings cleared.
        dialogs.last()->findChild<QLineEdit *>()->setText(QStringLiteral("7481"));
        // Started after the six clicks, so it holds only the level that the code brings, not the 2
        // from the third click.
        QSignalSpy spy(&w, &BMS_Window::setOperationLevel);
        QTest::mouseClick(dialogs.last()->findChild<QPushButton *>(), Qt::LeftButton);
        QCOMPARE(levels(spy), QList<int>{3});
        // Without this the clicks of the second round would count on from the first and open no
        // new dialog.
        w.clickTimeOut(); // the click window ends
    }
}

// What each receiver of the level shows: widgets shown at levels 1 to 4.
struct LevelRow
{
    const char *widget;
    bool at[4];
};

// Index 0 stands for level 1. These rows tell levels 1, 2 and 3 apart; levels 3 and 4 differ only
// in tabRows, at tab 7.
constexpr LevelRow levelRows[] = {
    {"voltage_cali_group", {false, false, true, true}},
    {"current_cali_group", {false, true, true, true}},
    {"save_cali_group", {false, true, true, true}},
    {"set_serial_number_group", {false, false, true, true}},
    {"battery_info_group", {false, true, true, true}},
    {"designc_capacity", {false, true, true, true}},
    {"designc_capacity_name", {false, true, true, true}},
    {"erasure_log", {false, true, true, true}},
    {"log_erasure_led", {false, true, true, true}},
    {"factory_reset_button", {false, false, true, true}},
    {"factery_reset_led", {false, false, true, true}},
};

// Pages whose tab the level enables, by tab index, at levels 1 to 4.
struct TabRow
{
    int index;
    bool at[4];
};

constexpr TabRow tabRows[] = {
    {1, {false, true, true, true}}, // configuration
    {4, {false, true, true, true}}, // voltage chart
    {5, {false, true, true, true}}, // current and temperature chart
    {7, {false, false, false, true}}, // packaged-file creation
};

void TstOperationLevel::receiversAtEachLevel_data()
{
    QTest::addColumn<QString>("steps"); // levels broadcast in turn; 't' tester mode
    QTest::addColumn<int>("level");
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("3") << "3" << 3;
    QTest::newRow("4") << "4" << 4;
    QTest::newRow("4 then 1") << "41" << 1;
    QTest::newRow("1 then 2") << "12" << 2;
    QTest::newRow("tester") << "t" << 3;
}

void TstOperationLevel::receiversAtEachLevel()
{
    QFETCH(QString, steps);
    QFETCH(int, level);
    BMS_Window w;
    for (const QChar step : steps) {
        if (step == QLatin1Char('t'))
            w.enterTesterMode();
        else
            emit w.setOperationLevel(quint8(step.digitValue()));
    }
    for (const LevelRow &row : levelRows) {
        auto *widget = w.findChild<QWidget *>(QLatin1String(row.widget));
        // Stops with the widget's name when the form no longer has it, before the pointer is used.
        QVERIFY2(widget, row.widget);
        // The window is not shown in this test, so isVisible() would be false throughout;
        // isHidden() tells what the level itself set.
        QVERIFY2(!widget->isHidden() == row.at[level - 1], row.widget);
    }
    for (const TabRow &row : tabRows)
        QVERIFY2(w.form()->set_and_version->isTabEnabled(row.index) == row.at[level - 1],
                 qPrintable(QString::number(row.index)));
}

// Keyboard focus never lands on a control the level hides or disables.
void TstOperationLevel::focusSkipsHiddenAndDisabledAtLevelOne()
{
    BMS_Window w;
    w.show();
    // focusWidget() stays null unless the application has an active window.
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTabWidget *tabs = w.form()->set_and_version;
    // As many Tab presses as there are widgets are enough to go once round the focus chain.
    const int widgets = w.findChildren<QWidget *>().size();
    QSet<QWidget *> reached;
    for (int page = 0; page < tabs->count(); ++page) {
        QVERIFY2(tabs->isTabEnabled(tabs->currentIndex()), qPrintable(tabs->tabText(tabs->currentIndex())));
        tabs->currentWidget()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < widgets; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (!focus)
                continue;
            reached.insert(focus);
            QVERIFY2(focus->isVisible() && focus->isEnabled(), qPrintable(focus->objectName()));
        }
        // Ctrl+Tab skips disabled tabs and wraps round, so with some tabs disabled a page can come
        // up twice.
        QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    }
    // Presses that leave no focus widget are skipped above; this keeps the test from passing
    // without having checked anything.
    QVERIFY(reached.size() > 5);
}

QTEST_MAIN(TstOperationLevel)
#include "tst_operationlevel.moc"
