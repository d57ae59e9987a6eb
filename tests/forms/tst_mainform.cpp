/*
 * Checks the form built from the designer file against tables of expected names, texts, positions
 * and sizes. The form is set up and shown once, and the tests share it; the rows carry object
 * names, by which the widgets and grids are looked up. The test that re-sets the texts works on a
 * form of its own, because it overwrites the contents of every line edit. The one that adds bars
 * to the voltage grid does change the shared form, but no later test looks at that grid.
 */
#include <QtTest>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>

#include "ui_mainwindow.h"

class TstMainForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowIsFixedAndShowsMonitoring();
    void tabs_data();
    void tabs();
    void widgets_data();
    void widgets();
    void promotedWidgets();
    void gridCells_data();
    void gridCells();
    void fixedRectangles_data();
    void fixedRectangles();
    void ledsAndStatusCells();
    void runtimeGridsStartEmptyAndGrow();
    void images_data();
    void images();
    void ownFonts();
    void retranslateEmptiesOnlyItsFourEdits();

private:
    // Owns the widgets of the form; ui merely holds pointers to them.
    QMainWindow window;
    Ui_MainWindow ui;
};

// Only the tab widget and the six side-panel boxes set a font family, and
// only barcode_text a point size: every caption takes its box's font.
void TstMainForm::ownFonts()
{
    // The tab widget and the six boxes, which may set a family and nothing else.
    const QStringList families = {QStringLiteral("set_and_version"), QStringLiteral("groupBox"),
                                  QStringLiteral("groupBox_3"), QStringLiteral("groupBox_4"),
                                  QStringLiteral("groupBox_5"), QStringLiteral("groupBox_7"),
                                  QStringLiteral("groupBox_8")};
    QStringList own;
    // The search covers the window's descendants and not the window itself, so each widget found
    // has a parent to compare with.
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // What a widget sets itself, not what it inherits.
        const QFont::ResolveProperties mask = QFont::ResolveProperties(w->font().resolve()
                                                                       & ~w->parentWidget()->font().resolve());
        // The mask keeps the font properties resolved on the widget but not on its parent. A
        // caption in a box with its own family has the family bit from the box, which cancels out
        // and leaves zero. Unnamed widgets are skipped, since they do not come from the form by
        // name.
        if (w->objectName().isEmpty() || !mask)
            continue;
        if (families.contains(w->objectName()) && mask == QFont::FamilyResolved)
            continue;
        if (w == ui.barcode_text && mask == QFont::SizeResolved && w->font().pointSize() == 12)
            continue;
        // Offenders are gathered and reported together, so one run shows every widget that sets a
        // font it should not.
        own << w->objectName();
    }
    QVERIFY2(own.isEmpty(), qPrintable(own.join(QLatin1Char(' '))));
    QCOMPARE(ui.label_2->font(), ui.label->font());
    QCOMPARE(ui.label_176->font(), ui.label_72->font());
}

// Re-setting the texts gives eight line edits their form contents back and
// empties four; typed input in every other edit stays.
void TstMainForm::retranslateEmptiesOnlyItsFourEdits()
{
    // A second form takes the typed text, which leaves the shared one as set up.
    QMainWindow other;
    Ui_MainWindow form;
    form.setupUi(&other);
    // Keeps each edit's original text before it is replaced by the marker "typed". After the texts
    // are set again there are three outcomes: empty means the form cleared it, "typed" means it
    // was left alone, and anything else must equal the original.
    QHash<QLineEdit *, QString> before;
    for (QLineEdit *edit : other.findChildren<QLineEdit *>()) {
        before[edit] = edit->text();
        edit->setText(QStringLiteral("typed"));
    }
    form.retranslateUi(&other);
    QStringList emptied;
    QStringList reset;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QString now = it.key()->text();
        if (now.isEmpty())
            emptied << it.key()->objectName();
        else if (now != QLatin1String("typed"))
            reset << it.key()->objectName() + QLatin1Char('=') + now;
        if (!now.isEmpty() && now != QLatin1String("typed"))
            QCOMPARE(now, it.value());
    }
    // A QHash has no fixed order, so the names are sorted before comparing. The sort is
    // case-sensitive and puts capitals first, which is why BMS_model_number_input leads the
    // expected list.
    emptied.sort();
    QCOMPARE(emptied, (QStringList{QStringLiteral("BMS_model_number_input"), QStringLiteral("battery_manufacturer_input"),
                                   QStringLiteral("battery_production_time_input"),
                                   QStringLiteral("create_file_password")}));
    QCOMPARE(reset.size(), 8);
}

// The window is shown so that its layouts are applied before the tests read geometry or send
// clicks.
void TstMainForm::initTestCase()
{
    ui.setupUi(&window);
    window.show();
}

void TstMainForm::windowIsFixedAndShowsMonitoring()
{
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    // With the minimum and maximum equal to the size, the user cannot resize the window.
    QCOMPARE(window.size(), QSize(1180, 660));
    QCOMPARE(window.minimumSize(), QSize(1180, 660));
    QCOMPARE(window.maximumSize(), QSize(1180, 660));
    QCOMPARE(window.centralWidget(), ui.centralWidget);
    // The search is by type because QMainWindow::menuBar() and statusBar() create the bar when
    // there is none, so asking through them would always find one.
    QVERIFY(!window.findChild<QMenuBar *>());
    QVERIFY(!window.findChild<QStatusBar *>());
    QCOMPARE(ui.set_and_version->currentWidget(), ui.monitoring);
    QCOMPARE(ui.set_and_version->accessibleName(), QStringLiteral("asasf"));
    // QFont::family() returns the family that was requested, not the one used for drawing, so this
    // holds on systems without the font too.
    QCOMPARE(ui.set_and_version->font().family(), QStringLiteral("微软雅黑"));
    QCOMPARE(ui.groupBox_8->font().family(), QStringLiteral("微软雅黑"));
    // An empty resolve mask means that the strip neither sets a font property nor inherits one
    // from its parents.
    QVERIFY(!ui.horizontalLayoutWidget_32->font().resolve());
}

void TstMainForm::tabs_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("text");
    // Each pair is a page's object name and its caption; the position in the table is the expected
    // tab index, so the order matters.
    const char *pages[][2] = {
        {"monitoring", "监控"},     {"config", "配置"},           {"calibration", "校准"},
        {"log", "日志"},            {"voltage_line", "电压曲线"}, {"current_line", "电流和温度曲线"},
        {"download", "下载文件"},   {"create_file_tab", "生成文件"},
    };
    // The bound is written out and has to grow with the table, as does the count checked in
    // tabs().
    for (int i = 0; i < 8; ++i)
        QTest::newRow(pages[i][0]) << i << pages[i][0] << QString::fromUtf8(pages[i][1]);
}

void TstMainForm::tabs()
{
    QFETCH(int, index);
    QFETCH(QString, page);
    QFETCH(QString, text);
    // Checked before the page is fetched: with eight tabs, indexes 0 to 7 all have a widget, so
    // the next line cannot dereference null.
    QCOMPARE(ui.set_and_version->count(), 8);
    QCOMPARE(ui.set_and_version->widget(index)->objectName(), page);
    QCOMPARE(ui.set_and_version->tabText(index), text);
}

void TstMainForm::widgets_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    // The parent is the nearest widget, not the layout: widgets placed in a layout become children
    // of the widget that carries it. A scroll area's content has qt_scrollarea_viewport as its
    // parent, the name Qt gives its internal viewport. The text is left empty for classes that
    // have none.
    const struct {
        const char *name, *className, *parent, *text;
        bool enabled;
    } rows[] = {
        // connection box
        {"groupBox", "QGroupBox", "centralWidget", "连接配置", true},
        {"label", "QLabel", "gridLayoutWidget", "端口：", true},
        {"com_select", "ClickComboBox", "gridLayoutWidget", "", true},
        {"baud_select", "QComboBox", "gridLayoutWidget", "", true},
        {"open_off_com_button", "QPushButton", "gridLayoutWidget", "打开端口", true},
        {"connent_bms_button", "QPushButton", "gridLayoutWidget", "连接BMS", false},
        {"change_language_button", "QPushButton", "gridLayoutWidget", "EN", true},
        {"sleep_button", "QPushButton", "gridLayoutWidget", "休眠", true},
        // capacity, current and voltage, temperature, shell resistance, time
        {"groupBox_3", "QGroupBox", "centralWidget", "容量信息", true},
        {"designc_capacity", "QLabel", "gridLayoutWidget_4", "0mAh", true},
        {"full_change_capacity", "QLabel", "gridLayoutWidget_4", "0mAh", true},
        {"remaining_capacity_percent", "QLabel", "gridLayoutWidget_4", "0%", true},
        {"groupBox_4", "QGroupBox", "centralWidget", "电流电压", true},
        {"label_18", "QLabel", "gridLayoutWidget_5", "电池组电压：", true},
        {"total_voltage", "QLabel", "gridLayoutWidget_5", "0.000V", true},
        {"groupBox_5", "QGroupBox", "centralWidget", "温度信息", true},
        {"temp_mos", "QLabel", "gridLayoutWidget_6", "---", true},
        {"groupBox_8", "QGroupBox", "centralWidget", "外壳电阻信息", true},
        {"label_95", "QLabel", "gridLayoutWidget_2", "到B-", true},
        {"shell_to_battery_vcc_res", "QLabel", "gridLayoutWidget_2", "空", true},
        {"groupBox_7", "QGroupBox", "centralWidget", "时间信息", true},
        {"label_6", "QLabel", "groupBox_7", "BMS时间：", true},
        {"bms_time", "QLabel", "groupBox_7", "1970-1-1 00:00:00", true},
        // top strip
        {"software_level", "QLabel", "horizontalLayoutWidget_32", "最高权限", true},
        {"Voltaro_version_name", "ClickQLabel", "horizontalLayoutWidget_32", "软件版本：", true},
        {"Voltaro_version", "ClickQLabel", "horizontalLayoutWidget_32", "V0.0.0", true},
        {"label_180", "QLabel", "horizontalLayoutWidget_32", "发送：", true},
        {"read_package_count", "QLabel", "horizontalLayoutWidget_32", "0", true},
        // monitoring page
        {"scroll_area_widget_contents", "QWidget", "qt_scrollarea_viewport", "", true},
        {"gridLayoutWidget_3", "QWidget", "scroll_area_widget_contents", "", true},
        {"label_16", "QLabel", "horizontalLayoutWidget_3", "电芯电压(mV)", true},
        {"max_voltage_diff_text", "QLabel", "horizontalLayoutWidget_3", "最大压差：", true},
        {"max_voltage_diff", "QLabel", "horizontalLayoutWidget_3", "0", true},
        {"max_voltage_diff_uint", "QLabel", "horizontalLayoutWidget_3", "mV", true},
        {"label_3", "QLabel", "horizontalLayoutWidget_2", "系统状态", true},
        {"system_status_layout_widget", "QWidget", "horizontalLayoutWidget_28", "", true},
        {"layoutWidget", "QWidget", "system_status_layout_widget", "", true},
        {"label_55", "QLabel", "layoutWidget", "E2PROM通讯错误", true},
        {"label_80", "QLabel", "layoutWidget", "", true},
        {"system_status_layout_KQB29_widget", "QWidget", "horizontalLayoutWidget_28", "", true},
        {"label_1_3", "QLabel", "layoutWidget1", "一级总电压过压", true},
        {"label_119", "QLabel", "layoutWidget1", "继电器3状态", true},
        {"label_140", "QLabel", "layoutWidget1", "", true},
        {"label_73", "QLabel", "horizontalLayoutWidget_4", "温度点温度", true},
        {"scroll_area_widget_contents_temp", "QWidget", "qt_scrollarea_viewport", "", true},
        {"label_93", "QLabel", "horizontalLayoutWidget_34", "循环信息", true},
        {"label_91", "QLabel", "gridLayoutWidget_11", "最大未充电时间:", true},
        {"cycles", "QLabel", "gridLayoutWidget_11", "----", true},
        {"logo", "ClickQLabel", "monitoring", "", true},
    };
    // The object name serves as the row's tag, and widgets() reads it back from there; a tag that
    // is not the object name would find nothing.
    for (const auto &r : rows)
        QTest::newRow(r.name) << r.className << r.parent << QString::fromUtf8(r.text) << r.enabled;
}

void TstMainForm::widgets()
{
    QFETCH(QString, className);
    QFETCH(QString, parent);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Fetches every match instead of the first, so that a name used twice in the form fails as
    // well as a missing one.
    const QList<QWidget *> found = window.findChildren<QWidget *>(name);
    QCOMPARE(found.size(), 1);
    QWidget *w = found.first();
    // Compares the exact class, so a plain QComboBox in place of ClickComboBox fails although it
    // is the base type in the designer.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), className);
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // A group box keeps its caption in "title", other widgets in "text". Classes with neither
    // property, such as QWidget, skip the comparison.
    const char *textProperty = w->inherits("QGroupBox") ? "title" : "text";
    if (w->metaObject()->indexOfProperty(textProperty) >= 0)
        QCOMPARE(w->property(textProperty).toString(), text);
    QCOMPARE(w->isEnabled(), enabled);
    // Asks whether the widget would show if the window did. Widgets on a tab page that is not
    // current would fail, so the rows stick to the monitoring page and the parts outside the tabs.
    QVERIFY(w->isVisibleTo(&window));
}

void TstMainForm::promotedWidgets()
{
    QVERIFY(qobject_cast<ClickComboBox *>(ui.com_select));
    // The casts to QLabel just give the list one element type; qobject_cast then checks the real
    // class.
    for (QLabel *label : {static_cast<QLabel *>(ui.logo), static_cast<QLabel *>(ui.Voltaro_version_name),
                          static_cast<QLabel *>(ui.Voltaro_version)})
        QVERIFY(qobject_cast<ClickQLabel *>(label));
    // A press and release on the label must give exactly one clicked signal.
    QSignalSpy spy(ui.Voltaro_version, &ClickQLabel::clicked);
    QTest::mouseClick(ui.Voltaro_version, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TstMainForm::gridCells_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // Rows and columns count from zero. The cell name is also the row's tag, so it must be unique
    // within this table.
    const struct {
        const char *grid, *cell;
        int row, column;
    } rows[] = {
        {"gridLayout", "com_select", 0, 1},
        {"gridLayout", "baud_select", 1, 1},
        {"gridLayout", "com_connect_state_led", 2, 0},
        {"gridLayout", "connent_bms_button", 3, 1},
        {"gridLayout", "change_language_button", 4, 0},
        {"gridLayout_3", "designc_capacity_name", 3, 0},
        {"gridLayout_4", "current", 0, 1},
        {"gridLayout_5", "temp_low", 2, 1},
        {"gridLayout_5", "label_24", 3, 0},
        {"gridLayout_7", "shell_to_battery_gnd_res", 1, 1},
        {"gridLayout_8", "label_30", 0, 1},
        {"gridLayout_8", "max_no_charge_time", 0, 4},
        {"system_status_layout", "label_165", 0, 1},
        {"system_status_layout", "label_80", 0, 0},
        {"system_status_layout", "label_60", 0, 10},
        {"system_status_layout", "label_174", 4, 0},
        {"system_status_layout", "label_35", 1, 11},
        {"system_status_layout", "label_157", 4, 5},
        {"system_status_layout_KQB29", "label_1_1", 0, 0},
        {"system_status_layout_KQB29", "label_120", 0, 1},
        {"system_status_layout_KQB29", "label_149", 2, 14},
        {"system_status_layout_KQB29", "label_154", 2, 15},
        {"system_status_layout_KQB29", "label_119", 3, 8},
        {"system_status_layout_KQB29", "label_140", 3, 9},
    };
    for (const auto &r : rows)
        QTest::newRow(r.cell) << r.grid << r.cell << r.row << r.column;
}

void TstMainForm::gridCells()
{
    QFETCH(QString, grid);
    QFETCH(QString, cell);
    QFETCH(int, row);
    QFETCH(int, column);
    auto *layout = window.findChild<QGridLayout *>(grid);
    QVERIFY(layout);
    // QGridLayout::spacing() returns a single value only when the horizontal and vertical spacing
    // agree, and -1 otherwise, so this covers both.
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins());
    const int index = layout->indexOf(window.findChild<QWidget *>(cell));
    // The index is -1 when the widget is not placed directly in this grid, and asking for that
    // item's position would leave the variables below unset.
    QVERIFY(index >= 0);
    int r, c, rowSpan, columnSpan;
    layout->getItemPosition(index, &r, &c, &rowSpan, &columnSpan);
    // QPoint takes x first, so the column comes before the row. Comparing both at once shows the
    // whole position on failure; the spans are fetched because the call demands them, but are not
    // compared.
    QCOMPARE(QPoint(c, r), QPoint(column, row));
}

void TstMainForm::fixedRectangles_data()
{
    // Positions are relative to each widget's parent and not to the window, so a small offset may
    // belong to a widget deep inside a box.
    QTest::addColumn<QRect>("rect");
    QTest::newRow("set_and_version") << QRect(160, 5, 1180, 660);
    QTest::newRow("groupBox") << QRect(10, 5, 151, 186);
    QTest::newRow("groupBox_3") << QRect(10, 190, 151, 116);
    QTest::newRow("groupBox_4") << QRect(10, 310, 151, 71);
    QTest::newRow("groupBox_5") << QRect(10, 385, 151, 101);
    QTest::newRow("groupBox_7") << QRect(10, 490, 151, 96);
    QTest::newRow("groupBox_8") << QRect(10, 590, 151, 71);
    QTest::newRow("local_time") << QRect(10, 38, 121, 19);
    QTest::newRow("horizontalLayoutWidget_32") << QRect(800, 0, 351, 31);
    QTest::newRow("scrollArea") << QRect(10, 20, 981, 303);
    QTest::newRow("horizontalLayoutWidget_28") << QRect(10, 350, 981, 161);
    QTest::newRow("scrollArea_5") << QRect(10, 540, 351, 81);
    QTest::newRow("logo") << QRect(800, 520, 201, 91);
}

void TstMainForm::fixedRectangles()
{
    QFETCH(QRect, rect);
    auto *w = window.findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(w);
    // The row's tag is the name of the widget whose rectangle is checked.
    QCOMPARE(w->geometry(), rect);
}

void TstMainForm::ledsAndStatusCells()
{
    const QString grey = QStringLiteral("image: url(:/Voltaro/Resources/gray_round.png);");
    for (QLabel *led : {ui.com_connect_state_led, ui.bms_connect_state_led}) {
        // Trimmed because the port light's style sheet ends in a line break, which is checked
        // exactly further down.
        QCOMPARE(led->styleSheet().trimmed(), grey);
        // Equal minimum and maximum sizes keep the layout from stretching the light.
        QCOMPARE(led->minimumSize(), QSize(20, 20));
        QCOMPARE(led->maximumSize(), QSize(20, 20));
        QVERIFY(led->text().isEmpty());
    }
    QCOMPARE(ui.com_connect_state_led->styleSheet(), grey + QLatin1Char('\n'));
    QCOMPARE(ui.change_language_button->maximumWidth(), 40);
    QCOMPARE(ui.label_2->minimumWidth(), 45);
    QCOMPARE(ui.label_2->maximumWidth(), 45);

    for (QLabel *cell : {ui.label_80, ui.label_174, ui.label_120, ui.label_154}) {
        // Unlike the two lights above, these cells start without any image; their look has to be
        // set at run time.
        QVERIFY(cell->styleSheet().isEmpty());
        QCOMPARE(cell->maximumSize(), QSize(20, 20));
    }
    // Five tool tips say more than their flag texts.
    QCOMPARE(ui.label_35->toolTip(), QStringLiteral("<html><head/><body><p>压差过大</p></body></html>"));
    QCOMPARE(ui.label_156->toolTip(), QStringLiteral("<html><head/><body><p>充电MOS异常</p></body></html>"));
    QVERIFY(ui.label_100->toolTip().isEmpty());
    // In Qt, AlignLeading has the same value as AlignLeft, and AlignTrailing the same as
    // AlignRight. Each expression therefore stands for one horizontal flag plus vertical centring.
    QCOMPARE(ui.label_45->alignment(), Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    QCOMPARE(ui.label_100->alignment(), Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    QCOMPARE(ui.logo->toolTip(), QStringLiteral("<html><head/><body><p>点击跳转至官网</p></body></html>"));
}

void TstMainForm::runtimeGridsStartEmptyAndGrow()
{
    // The form supplies both grids without any items; the cells and temperatures are added when
    // the program runs.
    QCOMPARE(ui.cell_voltage->count(), 0);
    QCOMPARE(ui.scroll_area_widget_contents_temp_view->count(), 0);
    QCOMPARE(ui.cell_voltage->spacing(), 2);
    QCOMPARE(ui.cell_voltage->contentsMargins(), QMargins(2, 2, 2, 2));
    // The bars sit in one row and the area scrolls sideways, so only the horizontal scroll bar is
    // wanted, and it stays visible even when everything fits.
    QCOMPARE(ui.scrollArea->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(ui.scrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(ui.scrollArea->widget(), ui.scroll_area_widget_contents);
    QCOMPARE(ui.scrollArea_5->widget(), ui.scroll_area_widget_contents_temp);

    // Bars added at run time widen the grid's widget instead of being squeezed
    // into its initial rectangle.
    for (int i = 0; i < 40; ++i) {
        // Created without a parent: adding it to the grid makes it a child of the grid's widget,
        // which deletes it later.
        auto *bar = new QWidget;
        bar->setFixedSize(60, 200);
        ui.cell_voltage->addWidget(bar, 0, i);
    }
    // Adding widgets only posts a layout request. Handling the events and then activating the grid
    // makes the new width final before it is read.
    QCoreApplication::processEvents();
    ui.cell_voltage->activate();
    // 40 bars of 60 pixels, 39 gaps of 2 and a margin of 2 on either side make 2400 + 78 + 4 =
    // 2482, well beyond the 981 pixels of the scroll area.
    QCOMPARE(ui.gridLayoutWidget_3->width(), 40 * 60 + 39 * 2 + 2 * 2);
}

void TstMainForm::images_data()
{
    // The paths point into the resources built into the program, so the test needs no image files
    // on disk.
    QTest::addColumn<QString>("path");
    for (const char *name : {"gray_round", "green_round", "red_round", "yellow_round", "logo1"})
        QTest::newRow(name) << QStringLiteral(":/Voltaro/Resources/%1.png").arg(QLatin1String(name));
}

void TstMainForm::images()
{
    QFETCH(QString, path);
    // QImage is null both when the resource is absent and when it cannot be decoded, so either
    // case fails here.
    QVERIFY(!QImage(path).isNull());
}

QTEST_MAIN(TstMainForm)
#include "tst_mainform.moc"
