/*
 * Loads the zh and en translation files from the resources and compares the texts they produce,
 * both on a form built from Ui_MainWindow and through lookups by context. Source texts are partly
 * Chinese and partly English, and one without an entry is shown as written. The text tests install
 * a translator of their own before they build the form or look up a message. The last test works
 * the other way round: it records what the form asks for and searches the English file for gaps.
 */
#include <QtTest>
#include <QMainWindow>
#include <QTabWidget>
#include <QTranslator>

#include <algorithm>

#include "ui_mainwindow.h"

namespace {

QString qmPath(const QString &language)
{
    return QStringLiteral(":/Voltaro/voltaro_%1.qm").arg(language);
}

// The tool tips checked here carry this whole wrapper, and the comparison is exact down to a
// trailing blank.
QString rich(const QString &text)
{
    return QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(text);
}

// Takes every character above 127 as Chinese: "mV" does not count, but a sign such as "℃" does and
// would need an English entry too.
bool hasChinese(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 127; });
}

// Translates nothing; notes every text the application asks for.
class RecordingTranslator : public QTranslator
{
public:
    // The null string means no translation, so Qt goes on to the next translator or the source
    // text, and recording leaves the form's texts alone.
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        asked.append({QString::fromUtf8(context), QString::fromUtf8(source)});
        return QString();
    }
    // With no file loaded the base class would call itself empty.
    bool isEmpty() const override { return false; }

    // mutable because translate() is const. Entries keep the order of the requests, repeats
    // included.
    mutable QVector<QPair<QString, QString>> asked;
};

}

class TstTranslations : public QObject
{
    Q_OBJECT
private slots:
    void filesLoadFromResources_data();
    void filesLoadFromResources();
    void formTexts_data();
    void formTexts();
    void classMessages_data();
    void classMessages();
    void everyChineseFormTextHasEnglish();
};

void TstTranslations::filesLoadFromResources_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TstTranslations::filesLoadFromResources()
{
    QFETCH(QString, language);
    QTranslator translator;
    QVERIFY(translator.load(qmPath(language)));
    QVERIFY(!translator.isEmpty());
}

void TstTranslations::formTexts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("object");
    // "tab" reads the tab text of a page.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("expected");

    QTest::newRow("en tab monitoring") << "en" << "monitoring" << QByteArray("tab") << "Monitor";
    QTest::newRow("en tab log") << "en" << "log" << QByteArray("tab") << "LOG";
    QTest::newRow("en tab current_line") << "en" << "current_line" << QByteArray("tab") << "I-T Curve";
    QTest::newRow("en tab create_file_tab") << "en" << "create_file_tab" << QByteArray("tab") << "Makefile";
    QTest::newRow("en open button") << "en" << "open_off_com_button" << QByteArray("text") << "Open";
    QTest::newRow("en connect button") << "en" << "connent_bms_button" << QByteArray("text") << "ConnectBMS";
    // The button names the other language: 中文 in the English form, 英语 in the Chinese one.
    QTest::newRow("en language button") << "en" << "change_language_button" << QByteArray("text") << "中文";
    QTest::newRow("en connection box") << "en" << "groupBox" << QByteArray("title") << "Connection";
    QTest::newRow("en capacity caption") << "en" << "label_8" << QByteArray("text") << "RSOC:";
    QTest::newRow("en shell value") << "en" << "shell_to_battery_vcc_res" << QByteArray("text") << "Null";
    QTest::newRow("en version caption") << "en" << "Voltaro_version_name" << QByteArray("text")
                                        << "Software Version:";
    QTest::newRow("en KQB29 flag") << "en" << "label_1_1" << QByteArray("text") << "1st DCG Overtemp";
    QTest::newRow("en flag tool tip keeps blank") << "en" << "label_45" << QByteArray("toolTip")
                                                  << rich("Short Circuit ");
    QTest::newRow("en cycle tool tip") << "en" << "label_91" << QByteArray("toolTip")
                                       << rich("The Longest Time of Uncharge");
    // This text and the next stay Chinese in English; everyChineseFormTextHasEnglish() lists the
    // same two as kept, so the two places change together.
    QTest::newRow("en level label stays") << "en" << "software_level" << QByteArray("text") << "最高权限";
    QTest::newRow("en logo tool tip stays") << "en" << "logo" << QByteArray("toolTip") << rich("点击跳转至官网");
    QTest::newRow("en unit stays") << "en" << "max_voltage_diff_uint" << QByteArray("text") << "mV";
    QTest::newRow("zh language button") << "zh" << "change_language_button" << QByteArray("text") << "英语";
    QTest::newRow("zh status flag") << "zh" << "label_15" << QByteArray("text") << "充电低温:";
    QTest::newRow("zh its tool tip") << "zh" << "label_15" << QByteArray("toolTip") << rich("充电低温");
    QTest::newRow("zh open button") << "zh" << "open_off_com_button" << QByteArray("text") << "打开端口";
    QTest::newRow("zh tab monitoring") << "zh" << "monitoring" << QByteArray("tab") << "监控";
}

void TstTranslations::formTexts()
{
    QFETCH(QString, language);
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QString, expected);

    QTranslator translator;
    QVERIFY(translator.load(qmPath(language)));
    // setupUi() fetches the texts while it builds the form, and a plain QMainWindow does not fetch
    // them again on a language change, so the translator has to be in place first. Its destructor
    // takes it out of the application, so the next row starts without it.
    QCoreApplication::installTranslator(&translator);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);

    QWidget *target = window.findChild<QWidget *>(object);
    QVERIFY2(target, qPrintable(object));
    // A tab title belongs to the QTabWidget, not to the page. An object that is no page gives
    // index -1 and an empty title, so a wrong row fails in the comparison.
    const QString shown = property == "tab"
        ? ui.set_and_version->tabText(ui.set_and_version->indexOf(target))
        : target->property(property.constData()).toString();
    QCOMPARE(shown, expected);
}

void TstTranslations::classMessages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zh connect") << "zh" << "BMS_Window" << "ConnectBMS" << "连接BMS";
    QTest::newRow("zh disconnect") << "zh" << "BMS_Window" << "Disconnect" << "断开BMS";
    QTest::newRow("zh close") << "zh" << "BMS_Window" << "Close" << "关闭端口";
    QTest::newRow("zh password error") << "zh" << "BMS_Window" << "Password Error" << "密码错误";
    QTest::newRow("zh close during a download") << "zh" << "DownloadFileView"
        << "A download is running. Closing now leaves the board in its boot loader. Close anyway?"
        << "正在下载。现在关闭会使BMS停留在引导程序中。仍然关闭？";
    QTest::newRow("zh unreported resistance") << "zh" << "CapacityVATemperatureTimeView" << "NULL" << "空";
    // Lookups go by context and source together: the same text gives 连接BMS under BMS_Window but
    // comes back unchanged here.
    QTest::newRow("zh form context is apart") << "zh" << "MainWindow" << "ConnectBMS" << "ConnectBMS";
    // translate() returns the source when it finds nothing, so this row holds without an entry as
    // well as with an identical one.
    QTest::newRow("en connect stays") << "en" << "BMS_Window" << "ConnectBMS" << "ConnectBMS";
    QTest::newRow("en dialog title") << "en" << "BMS_Window" << "请输入密码" << "Please enter the password";
    QTest::newRow("en dialog button") << "en" << "BMS_Window" << "确认" << "Ensure";
}

void TstTranslations::classMessages()
{
    QFETCH(QString, language);
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, expected);

    QTranslator translator;
    QVERIFY(translator.load(qmPath(language)));
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()),
             expected);
}

void TstTranslations::everyChineseFormTextHasEnglish()
{
    // Texts that the English window shows as written.
    const QStringList kept = {QStringLiteral("最高权限"), rich(QStringLiteral("点击跳转至官网"))};

    // Asked directly and never installed: QTranslator::translate() returns an empty string for a
    // missing entry, where the application would return the source and hide the gap.
    QTranslator english;
    QVERIFY(english.load(qmPath(QStringLiteral("en"))));
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    RecordingTranslator recorder;
    // Installed after setupUi() so that only the retranslateUi() pass is recorded. Recording both
    // would double the requests and break the count of kept texts below.
    QCoreApplication::installTranslator(&recorder);
    ui.retranslateUi(&window);
    QCoreApplication::removeTranslator(&recorder);

    QStringList missing;
    QStringList seenKept;
    for (const auto &entry : qAsConst(recorder.asked)) {
        const QString &source = entry.second;
        // Installing a translator makes Qt ask for its own texts too.
        if (entry.first != QLatin1String("MainWindow"))
            continue;
        if (kept.contains(source))
            seenKept << source;
        else if (hasChinese(source) && english.translate("MainWindow", source.toUtf8().constData()).isEmpty())
            missing << source;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String(" | "))));
    // Counts requests, not distinct texts: if one of the two kept texts leaves the form the size
    // is 1, and if one is used twice it is 3.
    QCOMPARE(seenKept.size(), kept.size());
    // The tab titles come last; seeing one proves the whole pass was recorded.
    QVERIFY(std::any_of(recorder.asked.cbegin(), recorder.asked.cend(),
                        [](const auto &entry) {
                            return entry.first == QLatin1String("MainWindow")
                                && entry.second == QStringLiteral("生成文件");
                        }));
}

QTEST_MAIN(TstTranslations)
#include "tst_translations.moc"
