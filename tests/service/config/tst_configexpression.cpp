/*
 * Checks evalConfigExpression, roundConfigResult and the factorial, combination and permutation
 * helpers against fixed results. A data function fills a table and the slot of the same stem runs
 * once per row; evaluate also compares what the call prints, caught by pointing the standard
 * output descriptor at a temporary file. The rows fix both the grammar with its error positions
 * and the way a double becomes a 32-bit integer. The locale test changes process-wide state and
 * puts the C locale back before it compares its results.
 */
#include <QtTest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <clocale>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

#include "configexpression.h"

class TstConfigExpression : public QObject
{
    Q_OBJECT
private slots:
    void evaluate_data();
    void evaluate();
    void rounding_data();
    void rounding();
    void combinatorics();
    void numbersIgnoreLocale();

private:
    QTemporaryDir m_locales;
};

// What evalConfigExpression writes to the standard output during one call.
static QByteArray evaluateCapturingStdout(const QString &expression, qint32 num, qint32 &result)
{
    QTemporaryFile sink;
    if (!sink.open())
        return QByteArray("<no temporary file>");
    // Text still buffered from earlier must reach the real output first, or it would be flushed
    // into the sink and counted as output of the expression.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(sink.handle(), STDOUT_FILENO);
    result = evalConfigExpression(expression, num);
    // The message may still sit in the stdio buffer; flushed after the next line, it would miss
    // the sink.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptor shares its file offset with sink, so writing has left it at the
    // end of the text.
    sink.seek(0);
    return sink.readAll();
}

void TstConfigExpression::evaluate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("output");

    const int intMax = std::numeric_limits<qint32>::max();
    const int intMin = std::numeric_limits<qint32>::min();
    struct Case { const char *text; int num; int expected; const char *output; };
    // Several rows pin precedence that differs from common notation. A sign binds before ^, so
    // -2^2 is 4; ^ groups from the left, so 2^3^2 is 8^2 = 64; a function without brackets takes
    // just the next operand, so sin 2^2*10 is 0.909^2*10 = 8.27, rounded to 8. A comma yields its
    // last operand. Halves round upwards: 2.5 gives 3, -2.5 gives -2. Error positions count from
    // 1.
    const Case cases[] = {
        {"(num-2731)/10", 2981, 25, ""},
        {"(num-2731)/10", 2985, 25, ""},
        {"(num-2731)/10", 2986, 26, ""},
        {"(num-2731)/10", 2700, -3, ""},
        {"(num*10)+2731", 25, 2981, ""},
        {"(num/250)", 1000, 4, ""},
        {"(num/250)", 1125, 5, ""},
        {"(num/250)", 1124, 4, ""},
        {"(num)/10", 255, 26, ""},
        {"num", 7, 7, ""},
        {" num\t*\r\n2 ", 4, 8, ""},
        {"-2^2", 0, 4, ""},
        {"2^3^2", 0, 64, ""},
        {"2*-3", 0, -6, ""},
        {"--3", 0, 3, ""},
        {"+-+3", 0, -3, ""},
        {"7%3", 0, 1, ""},
        {"-7%3", 0, -1, ""},
        {"pi", 0, 3, ""},
        {"pi()", 0, 3, ""},
        {"e", 0, 3, ""},
        {"log 100", 0, 2, ""},
        {"log10(1000)", 0, 3, ""},
        {"ln e", 0, 1, ""},
        {"sqrt 16", 0, 4, ""},
        {"sin 0", 0, 0, ""},
        {"sin 2^2*10", 0, 8, ""},
        {"atan2(1,1)*4", 0, 3, ""},
        {"abs(num)", -12, 12, ""},
        {"floor 2.7+ceil 2.1", 0, 5, ""},
        {"(1,2)*3", 0, 6, ""},
        {"1,2,3", 0, 3, ""},
        {"fac 5", 0, 120, ""},
        {"fac 12", 0, 479001600, ""},
        {"npr(5,2)", 0, 20, ""},
        {"ncr(5,2)", 0, 10, ""},
        {"1.5*3", 0, 5, ""},
        {".25*8", 0, 2, ""},
        {"1e3+1", 0, 1001, ""},
        {"0x1A", 0, 26, ""},
        {"2.5", 0, 3, ""},
        {"-2.5", 0, -2, ""},
        {"-2.6", 0, -3, ""},
        // Results that are no finite integer in range still give a defined value.
        {"fac 13", 0, intMax, ""},
        {"ncr(2,5)", 0, 0, ""},
        {"1/0", 0, intMax, ""},
        {"-1/0", 0, intMin, ""},
        {"0/0", 0, 0, ""},
        {"num*1e10", 3, intMax, ""},
        {"num*1e10", -3, intMin, ""},
        {"1e999", 0, intMax, ""},
        {"sqrt(num)", -1, 0, ""},
        // Failures: message with the position, result 0.
        {"2 3", 0, 0, "Parse error at 3\n"},
        {"", 0, 0, "Parse error at 1\n"},
        {"Num", 5, 0, "Parse error at 1\n"},
        {"num+", 5, 0, "Parse error at 4\n"},
        {"pow(2)", 0, 0, "Parse error at 6\n"},
        {"pow(2,3,4)", 0, 0, "Parse error at 8\n"},
        {"pow 2", 0, 0, "Parse error at 5\n"},
        {"pi(1)", 0, 0, "Parse error at 4\n"},
        {"abc", 0, 0, "Parse error at 3\n"},
        {"(num*10", 1, 0, "Parse error at 7\n"},
        {"num*10)", 1, 0, "Parse error at 7\n"},
        {"1,5 1", 0, 0, "Parse error at 5\n"},
        {"2$", 0, 0, "Parse error at 2\n"},
        {".", 0, 0, "Parse error at 1\n"},
    };
    for (const Case &c : cases) {
        // The text goes in before the number: 7%3 first gives "7%3 @ %2", and the second arg then
        // fills %2 because it is the lowest marker left.
        QTest::newRow(qPrintable(QStringLiteral("%1 @ %2").arg(QString::fromUtf8(c.text)).arg(c.num)))
            << QString::fromUtf8(c.text) << c.num << c.expected << QByteArray(c.output);
    }
    QTest::newRow("deep but within length")
        << QString(500, QLatin1Char('(')) + QStringLiteral("num") + QString(500, QLatin1Char(')')) << 9 << 9 << QByteArray();
    // 1 + 600 * 2 = 1201 bytes; the reported position is the first one past the limit of 1024.
    QTest::newRow("longer than 1024 bytes")
        << QStringLiteral("1") + QStringLiteral("+1").repeated(600) << 0 << 0 << QByteArray("Parse error at 1025\n");
    // The explicit length 4 carries the NUL into the QString. The const char * in Case would end
    // at it, so this row cannot go into the table.
    QTest::newRow("embedded NUL is no end of text")
        << QString::fromUtf8("1\0+2", 4) << 0 << 0 << QByteArray("Parse error at 2\n");
}

void TstConfigExpression::evaluate()
{
    QFETCH(QString, expression);
    QFETCH(int, num);
    QFETCH(int, expected);
    QFETCH(QByteArray, output);
    // No row expects this value, so a call that leaves result unset shows up.
    qint32 result = -12345;
    QCOMPARE(evaluateCapturingStdout(expression, num, result), output);
    QCOMPARE(result, expected);
}

void TstConfigExpression::rounding_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("0.49") << 0.49 << 0;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-0.51") << -0.51 << -1;
    QTest::newRow("near max") << 2147483646.6 << 2147483647;
    // Adding a half gives 2147483648, one more than qint32 holds. Converting such a double is
    // undefined in C++, so the result has to be clamped instead.
    QTest::newRow("above max") << 2147483647.5 << 2147483647;
    QTest::newRow("min") << -2147483648.0 << std::numeric_limits<qint32>::min();
    QTest::newRow("just above min") << -2147483647.7 << std::numeric_limits<qint32>::min();
    QTest::newRow("below min") << -3e9 << std::numeric_limits<qint32>::min();
    QTest::newRow("+inf") << inf << std::numeric_limits<qint32>::max();
    QTest::newRow("-inf") << -inf << std::numeric_limits<qint32>::min();
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TstConfigExpression::rounding()
{
    QFETCH(double, x);
    QFETCH(int, expected);
    QCOMPARE(roundConfigResult(x), expected);
}

void TstConfigExpression::combinatorics()
{
    QCOMPARE(exprFactorial(0), 1.0);
    QCOMPARE(exprFactorial(2.9), 2.0);
    QCOMPARE(exprFactorial(12), 479001600.0);
    // 13! is 6227020800 and no longer fits 32 bits. The infinity is what turns into the largest
    // qint32 in the "fac 13" row of evaluate_data.
    QVERIFY(std::isinf(exprFactorial(13)));
    QVERIFY(std::isinf(exprFactorial(5e9)));
    QVERIFY(std::isnan(exprFactorial(-1)));
    QVERIFY(std::isnan(exprFactorial(std::nan(""))));
    QCOMPARE(exprCombinations(5, 2), 10.0);
    QCOMPARE(exprCombinations(5, 5), 1.0);
    QVERIFY(std::isnan(exprCombinations(2, 5)));
    QVERIFY(std::isnan(exprCombinations(-1, 0)));
    QVERIFY(std::isinf(exprCombinations(5e9, 1)));
    QVERIFY(std::isinf(exprCombinations(100, 50)));
    QCOMPARE(exprPermutations(5, 2), 20.0);
}

// A process locale with a decimal comma must not change how "1.5" reads.
void TstConfigExpression::numbersIgnoreLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        // Not installed: build it privately.
        QProcess::execute(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                        QStringLiteral("UTF-8"), m_locales.filePath(QStringLiteral("de_DE.UTF-8"))});
        qputenv("LOCPATH", QFile::encodeName(m_locales.path()));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    // Tests the effect rather than the return values above, so a machine without localedef ends in
    // a skip and not in a failure.
    const bool comma = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    if (!comma)
        QSKIP("no locale with a decimal comma can be set up here");
    QCOMPARE(std::strtod("1.5", nullptr), 1.0); // the locale is in force
    // The results are gathered here and compared after the C locale is back, because a failing
    // QCOMPARE returns at once. With a decimal comma "1,5*3" would be 4.5; as a comma list it is
    // 5*3 = 15. The third is 250/10*5 = 125.
    const int half = evalConfigExpression(QStringLiteral("1.5*3"), 0);
    const int list = evalConfigExpression(QStringLiteral("1,5*3"), 0);
    const int scaled = evalConfigExpression(QStringLiteral("(num-2731)/10*0.5e1"), 2981);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QCOMPARE(half, 5);
    QCOMPARE(list, 15);
    QCOMPARE(scaled, 125);
}

QTEST_APPLESS_MAIN(TstConfigExpression)
#include "tst_configexpression.moc"
