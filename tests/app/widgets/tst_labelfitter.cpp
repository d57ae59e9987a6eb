/*
 * Compares what LabelFitter does to a label with measurements in the label's own font. The break
 * tests cover the text alone: where marks go and that they can be taken out again. The fitting
 * test watches a shown label of a given size, then widens it and expects its original look back.
 * The last test follows the tool tip, the caller's as well as the fitter's.
 */
#include <QtTest>
#include <QApplication>
#include <QLabel>

#include "labelfitter.h"

// The fitter on labels of a fixed size: a name that does not fit breaks into
// two lines where the label holds them, else is drawn smaller, never below
// 8 pt, and shows its whole text as tool tip.
class TstLabelFitter : public QObject
{
    Q_OBJECT
private slots:
    void breakPlaces_data();
    void breakPlaces();
    void fitting_data();
    void fitting();
    void ownToolTipStaysAndFittersGoes();
};

namespace {

// Zero-width space: it draws nothing but permits a line break, so a marked name on one line looks
// like the plain one.
const QChar mark(0x200B);

QString marked(const char *text)
{
    return QString::fromLatin1(text).replace(QLatin1Char('|'), mark);
}

// Whether the label's text, as it lays it out, lies inside its contents.
bool drawnWhole(const QLabel &label)
{
    const QRect area = label.contentsRect();
    const QFontMetrics metrics(label.font());
    // The advance can include blank space after the last glyph, while the bounding box ends at the
    // ink; taking the smaller keeps that blank from counting as a misfit.
    if (!label.wordWrap())
        return qMin(metrics.horizontalAdvance(label.text()), metrics.boundingRect(label.text()).right() + 1)
            <= area.width();
    // The height is left open, so too many lines show up as a rectangle taller than the label, and
    // a piece with no break place as one wider than it.
    const QRect lines = metrics.boundingRect(QRect(0, 0, area.width(), INT_MAX), Qt::TextWordWrap, label.text());
    return lines.width() <= area.width() && lines.height() <= area.height();
}

} // namespace

void TstLabelFitter::breakPlaces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("broken");
    QTest::newRow("case changes and a digit") << "DischargeOverCurrent1Delay" << marked("Discharge|Over|Current|1|Delay");
    QTest::newRow("underscores and digits") << "OCV_SOC35" << marked("OCV_|SOC|35");
    // Digit to letter breaks before the m, small letter to capital before the A; the two capitals
    // of SOC or OCV above are never parted.
    QTest::newRow("number then unit") << "205816mAh" << marked("205816|m|Ah");
    QTest::newRow("capitals only") << "PACK" << "PACK";
    QTest::newRow("blanks stay blanks") << "Record the Interval:" << "Record the Interval:";
    QTest::newRow("Chinese") << QString::fromUtf8("二级放电高温") << QString::fromUtf8("二级放电高温");
}

void TstLabelFitter::breakPlaces()
{
    QFETCH(QString, text);
    QFETCH(QString, broken);
    QCOMPARE(LabelFitter::breakable(text), broken);
    QCOMPARE(LabelFitter::unbroken(broken), text);
    // Breaking a text that already carries marks must add none, so repeated calls do not pile them
    // up.
    QCOMPARE(LabelFitter::breakable(broken), broken);
}

void TstLabelFitter::fitting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size"); // width 0: what the text needs at 8 pt
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("tip");
    QTest::newRow("fits") << "Cell Count" << QSize(200, 18) << false << true << false;
    QTest::newRow("two lines held: breaks inside the name") << "DischargeOverCurrent1Delay" << QSize(110, 40)
                                                             << true << true << true;
    QTest::newRow("two lines held: breaks at the blank") << "Record the Interval:" << QSize(80, 40) << true << true
                                                          << true;
    QTest::newRow("one line: smaller") << "BalanceDischargeCurrent" << QSize(0, 18) << false << true << true;
    QTest::newRow("one line, too narrow even at 8 pt") << "DischargeOverCurrent1Delay" << QSize(90, 18) << false
                                                        << false << true;
}

void TstLabelFitter::fitting()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    QFETCH(bool, wrapped);
    QFETCH(bool, whole);
    QFETCH(bool, tip);
    QLabel label(text);
    QFont font = label.font();
    font.setPointSize(9);
    label.setFont(font);
    // Makes the label to measure: exactly the ink width at the smallest size, so the name fits on
    // one line only once the font has shrunk from 9 pt.
    if (size.width() == 0) {
        QFont smallest = font;
        smallest.setPointSizeF(LabelFitter::smallestPointSize);
        size.setWidth(QFontMetrics(smallest).boundingRect(text).right() + 1);
    }
    label.setFixedSize(size);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    LabelFitter::watch(&label);

    QCOMPARE(LabelFitter::unbroken(label.text()), text);
    QCOMPARE(label.wordWrap(), wrapped);
    QVERIFY(label.font().pointSizeF() >= LabelFitter::smallestPointSize);
    QVERIFY(label.font().pointSizeF() <= 9);
    QCOMPARE(drawnWhole(label), whole);
    QCOMPARE(label.toolTip(), tip ? text : QString());

    // Wider again: the base size and the plain text come back.
    label.setFixedSize(400, size.height());
    // Checked straight after the resize with no call to fit(), so watch() must have had the label
    // refitted by itself.
    QCOMPARE(label.text(), text);
    QCOMPARE(label.font().pointSizeF(), 9.0);
    QVERIFY(!label.wordWrap());
    QCOMPARE(label.toolTip(), QString());
}

void TstLabelFitter::ownToolTipStaysAndFittersGoes()
{
    QLabel label(QStringLiteral("DischargeOverCurrent1Delay"));
    label.setFixedSize(90, 18);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // Set before watch(), so the fitter meets a tip that is not its own and must leave it, though
    // the name does not fit 90 by 18.
    label.setToolTip(QStringLiteral("the parameter's tip"));
    LabelFitter::watch(&label);
    QCOMPARE(label.toolTip(), QStringLiteral("the parameter's tip"));

    label.setToolTip(QString());
    LabelFitter::fit(&label);
    QCOMPARE(label.toolTip(), QStringLiteral("DischargeOverCurrent1Delay"));
    // A new text of the same label: the fitter's tool tip follows it.
    label.setText(QStringLiteral("OverVoltageProtectionRecoverDelay"));
    LabelFitter::fit(&label);
    QCOMPARE(label.toolTip(), QStringLiteral("OverVoltageProtectionRecoverDelay"));
    // Short enough to fit, so the fitter has to take back the tip it set.
    label.setText(QStringLiteral("Delay"));
    LabelFitter::fit(&label);
    QCOMPARE(label.toolTip(), QString());
}

// Measured as a desktop shows text: 96 dpi.
int main(int argc, char **argv)
{
    // Has to come before the QApplication, which reads it while starting up; this is why
    // QTEST_MAIN is not used. At 96 dpi, 8 pt is about 10.7 pixels, the scale the pixel sizes in
    // the rows rely on.
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    TstLabelFitter test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_labelfitter.moc"
