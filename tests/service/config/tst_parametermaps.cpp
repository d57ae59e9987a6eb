/*
 * Loads ten parameter maps once, checks the parsed lists against fixed figures, then sends sample
 * values through the packed image, XML and JSON and back. initTestCase fills two arrays indexed by
 * board, one with parsed parameters and one with raw file bytes, and the checking tests only read
 * from them. Tests that store values parse lists of their own instead of writing to the shared
 * ones. summary and roundTrip run once per row of the table built by the matching _data slot.
 */
#include <QtTest>
#include <QDomDocument>
#include <QTemporaryDir>

#include "configfileformat.h"
#include "configimage.h"
#include "configmap.h"
#include "parametermapformat.h"

// The ten parameter maps of the resource tree, read through the map model.
class TstParameterMaps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void summary_data();
    void summary();
    void totals();
    void tagsInOrder();
    void expressionsUnitsAndLists();
    void firstAndFillerParameters();
    void mapOneInFull();
    void storedValues();
    void roundTrip_data();
    void roundTrip();

private:
    // Indexed by board number 1 to 10, so slot 0 stays empty. The lists hold shared pointers: a
    // value set through one of them would be seen by the tests that run later.
    ConfigParameterList m_maps[11];
    // The unparsed bytes are kept because line ends, the byte-order mark and tag names are checked
    // on the file itself.
    QByteArray m_raw[11];
};

// Qt Test runs this slot before the tests and skips them if it fails, so they can index both
// arrays without asking whether loading worked.
void TstParameterMaps::initTestCase()
{
    for (int board = 1; board <= 10; ++board) {
        ConfigMap model;
        QCOMPARE(model.loadLimitXml(ParameterMapFormat::resourcePath(board)), 0);
        // The parameters outlive the local model, which is destroyed at the end of this pass,
        // because the list holds them by shared pointer.
        m_maps[board] = model.parseLimit();
        QVERIFY(!m_maps[board].isEmpty());
        QFile file(ParameterMapFormat::resourcePath(board));
        // Opened without QIODevice::Text, which would turn CR LF into LF and spoil the line-end
        // count in summary.
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_raw[board] = file.readAll();
    }
}

// The figures in a row depend on each other, so a change to a map usually touches several. In row
// 1 the widths give 24 + 51 + 3 = 78 parameters, the same as 62 line edits plus 16 combo boxes,
// and 24 * 1 + 51 * 2 + 3 * 4 = 138 bytes.
void TstParameterMaps::summary_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<QString>("start");
    // 1 means low byte first and 0 high byte first, as storedValues shows with maps 1 and 9.
    QTest::addColumn<int>("endian");
    QTest::addColumn<int>("parameters");
    QTest::addColumn<int>("lineEdits");
    QTest::addColumn<int>("comboBoxes");
    QTest::addColumn<int>("bytes");
    // Numbers of parameters that are 1, 2 and 4 bytes wide, in this order.
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("tips");
    QTest::addColumn<int>("expressions");
    QTest::newRow("1") << 1 << "0x0052" << 1 << 78 << 62 << 16 << 138 << QList<int>{24, 51, 3} << true << 0 << 16;
    QTest::newRow("2") << 2 << "0x0020" << 1 << 78 << 73 << 5 << 132 << QList<int>{28, 48, 2} << true << 8 << 14;
    QTest::newRow("3") << 3 << "0x0078" << 1 << 88 << 83 << 5 << 162 << QList<int>{28, 53, 7} << false << 0 << 14;
    QTest::newRow("4") << 4 << "0x00C8" << 1 << 230 << 224 << 6 << 373 << QList<int>{107, 113, 10} << false << 0 << 24;
    QTest::newRow("5") << 5 << "0x00B4" << 1 << 96 << 92 << 4 << 172 << QList<int>{34, 55, 7} << false << 0 << 14;
    QTest::newRow("6") << 6 << "0x0052" << 1 << 80 << 64 << 16 << 138 << QList<int>{28, 49, 3} << true << 0 << 16;
    QTest::newRow("7") << 7 << "0x0020" << 1 << 96 << 91 << 5 << 170 << QList<int>{36, 53, 7} << false << 1 << 16;
    QTest::newRow("8") << 8 << "0x00A0" << 1 << 93 << 89 << 4 << 168 << QList<int>{32, 54, 7} << false << 0 << 14;
    QTest::newRow("9") << 9 << "0x0078" << 0 << 88 << 84 << 4 << 163 << QList<int>{27, 54, 7} << true << 8 << 14;
    QTest::newRow("10") << 10 << "0x0052" << 0 << 75 << 65 << 10 << 135 << QList<int>{21, 51, 3} << true << 0 << 9;
}

// Start address and byte order belong to the whole map, yet each parameter carries a copy, so the
// loop checks them on every one. The remaining figures are counted first and compared after the
// loop.
void TstParameterMaps::summary()
{
    QFETCH(int, board);
    QFETCH(QString, start);
    QFETCH(int, endian);
    QFETCH(int, parameters);
    QFETCH(int, lineEdits);
    QFETCH(int, comboBoxes);
    QFETCH(int, bytes);
    QFETCH(QList<int>, widths);
    QFETCH(bool, english);
    QFETCH(int, tips);
    QFETCH(int, expressions);

    const ConfigParameterList &list = m_maps[board];
    QDomDocument document;
    QVERIFY(document.setContent(m_raw[board]));
    // Compared as text, so the digits and their case must match the file; the loop below converts
    // the same string to a number for the parsed field.
    QCOMPARE(document.documentElement().firstChildElement(QStringLiteral("sys_config"))
                 .firstChildElement(QStringLiteral("start_address")).text(), start);
    // The file keeps a byte-order mark and CR LF line ends.
    QVERIFY(m_raw[board].startsWith("\xEF\xBB\xBF<?xml"));
    // Each CR LF pair also counts as one LF, so equal counts mean that no LF stands without a CR
    // before it.
    QCOMPARE(m_raw[board].count("\r\n"), m_raw[board].count('\n'));

    QCOMPARE(list.size(), parameters);
    QList<int> counted{0, 0, 0};
    int lines = 0, combos = 0, withEnglish = 0, withTips = 0, withExpressions = 0;
    for (const auto &p : list) {
        QCOMPARE(p->startAddress, start.toUInt(nullptr, 16));
        QCOMPARE(p->endian, endian);
        lines += p->type == LineEdit;
        combos += p->type == ComboBox;
        // Must come before the count below, whose index expression puts any width other than 1 or
        // 2 into the slot for 4 bytes.
        QVERIFY(p->byteNumber == 1 || p->byteNumber == 2 || p->byteNumber == 4);
        ++counted[p->byteNumber == 1 ? 0 : p->byteNumber == 2 ? 1 : 2];
        withEnglish += !p->englishName.isEmpty();
        withTips += !p->tip.isEmpty();
        // An English tip is expected exactly when the map has English texts and the parameter has
        // a tip. In a map without them the right side is true, so a stray English tip fails.
        QCOMPARE(p->englishTip.isEmpty(), p->tip.isEmpty() || !english);
        // The two conversions come as a pair or not at all, which is why counting one of them is
        // enough.
        QCOMPARE(p->numToDisplay.isEmpty(), p->displayToNum.isEmpty());
        withExpressions += !p->numToDisplay.isEmpty();
    }
    QCOMPARE(lines, lineEdits);
    QCOMPARE(combos, comboBoxes);
    QCOMPARE(counted, widths);
    QCOMPARE(withEnglish, english ? parameters : 0);
    QCOMPARE(withTips, tips);
    QCOMPARE(withExpressions, expressions);
    // The computed length and the size really packed are held to the same figure. It equals the
    // sum of the field widths, which leaves no room for padding.
    QCOMPARE(configImageLength(list), bytes);
    QCOMPARE(packConfigImage(list).size(), bytes);
}

// The expected numbers are the column sums of the table in summary_data, so a changed map needs
// both places updated.
void TstParameterMaps::totals()
{
    int parameters = 0, lineEdits = 0, comboBoxes = 0, widths[9] = {};
    // Starting from 0 means that lowest moves only for a negative limit or option value; the final
    // 0 shows that there is none.
    qint64 lowest = 0, highest = 0;
    for (int board = 1; board <= 10; ++board) {
        for (const auto &p : m_maps[board]) {
            ++parameters;
            lineEdits += p->type == LineEdit;
            comboBoxes += p->type == ComboBox;
            // Widths of 8 and more share the last slot, which keeps the index inside the array.
            // The counts for 1, 2 and 4 add up to 365 + 581 + 56 = 1002, so no other width occurs.
            ++widths[qMin<int>(p->byteNumber, 8)];
            // Limits are looked at for line edits alone; a combo box is bounded by its option
            // values, which the next loop covers.
            if (p->type == LineEdit) {
                QVERIFY2(p->min <= p->max, qPrintable(p->name));
                lowest = qMin(lowest, p->min);
                highest = qMax(highest, p->max);
            }
            for (const ConfigOption &o : p->options) {
                lowest = qMin(lowest, o.value);
                highest = qMax(highest, o.value);
            }
        }
    }
    QCOMPARE(parameters, 1002);
    QCOMPARE(lineEdits, 927);
    QCOMPARE(comboBoxes, 75);
    QCOMPARE(widths[1], 365);
    QCOMPARE(widths[2], 581);
    QCOMPARE(widths[4], 56);
    QCOMPARE(widths[8], 0);
    QCOMPARE(lowest, qint64(0));
    QCOMPARE(highest, qint64(2100000000));
}

// Tags are for people only, so they are read from the files themselves.
void TstParameterMaps::tagsInOrder()
{
    // Listed in order of first appearance, going through boards 1 to 10 and each file from top to
    // bottom. A tag new in a later board therefore stands after those met earlier. Each piece of
    // the literal ends in a space, since adjacent pieces are joined without one.
    const QStringList expected = QStringLiteral(
    "cFacKey cBoardID cCellNum cSleepTime cSleepCurrent cTempMap cBalTimerSet cBalVoltageOn "
    "cBalVoltageDif cBalCurrentC cBalCurrentD cBalVolageOff cBalTimeOn cFacCap Cycle_th cOCV cOCT "
    "cWorkCurr cDsgSelf null SCONF1 SCONF2 LDRT OVT UVT OV OVR UV UVR BALV PREV L0V PFV OCD1V OCD1T "
    "OCD2V OCD2T SCV SCT OCCV OCCT CHS MOST OCRT PFT OTC OTCR UTC UTCR OTD OTDR UTD UTDR cCellMap "
    "cFacVoltage cOverVoltage cCANID CAN1Profile UARTProfile CellNumMap TotalCellNum CellTempMap "
    "TotalTempNum ChargeHeatEn DisChargeHeatEn ChargeHeatTemperature ChargeHeatTemperatureR "
    "DisChargeHeatTemperature FacVoltage W1HV W1HVR W1HVDelay W1HVRDelay W1HVOffDelay W1LV W1LVR "
    "W1HVSR W1HVSDelay W1HVSRDelay W1HVSOffDelay W1LVS W1LVSR W1LVSDelay W1LVSRDelay W1LVSOffDelay "
    "W2HVS W2HVSR W2HVSDelay W2HVSRDelay W2LVS W2LVSR W2LVSDelay W2LVSRDelay W2HVDiff W2HVDiffR "
    "W2HVDiffDelay W2HVDiffRDelay W3HVDiff W3HVDiffR W3HVDiffDelay W3HVDiffRDelay W1HTD W1HTDR "
    "W1HTDDelay W1HTDRDelay W1HTDOffDelay W1HTC W1HTCR W1HTCDelay W1HTCRDelay W1HTCOffDelay W1LTD "
    "W1LTDR W1LTDDelay W1LTDRDelay W1LTDOffDelay W1LTC W1LTCR W1LTCDelay W1LTCRDelay W1LTCOffDelay "
    "W2HTD W2HTDR W2HTDDelay W2HTDRDelay W2HTC W2HTCR W2HTCDelay W2HTCRDelay W2LTD W2LTDR W2LTDDelay "
    "W2LTDRDelay W2LTC W2LTCR W2LTCDelay W2LTCRDelay W2HTDiff W2HTDiffR W2HTDiffDelay W2HTDiffRDelay "
    "W3HTDiff W3HTDiffR W3HTDiffDelay W3HTDiffRDelay W1DOC W1DOCR W1DOCDelay W1DOCRDelay "
    "W1DOCOffDelay W1COC W1COCR W1COCDelay W1COCRDelay W1COCOffDelay W2DOC W2DOCR W2DOCDelay "
    "W2DOCRDelay W2COC W2COCR W2COCDelay W2COCRDelay W1LR W1LRR W1LRDelay W1LRRDelay W1LROffDelay "
    "W2LSOC W2LSOCR W3LSOC W3LSOCR SmallCurrentWaitTime SmallCurrentWin cCI cVCV cVCC SysEnable "
    "OverVoltage BalVoltageOn ").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Guards the list itself: a lost space between two pieces would fuse two tags and leave 179.
    QCOMPARE(expected.size(), 180);
    QStringList seen;
    int mostOcv = 0, mostCycles = 0;
    for (int board = 1; board <= 10; ++board) {
        QDomDocument document;
        QVERIFY(document.setContent(m_raw[board]));
        const QDomElement map = document.documentElement().firstChildElement(QStringLiteral("config_map"));
        // Starts afresh for each map, because the maxima below are the most repeats within one
        // file, whereas seen runs over all ten.
        QHash<QString, int> counts;
        // Stepping by element passes over comments and text between the tags.
        for (QDomElement e = map.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (!seen.contains(e.tagName()))
                seen.append(e.tagName());
            ++counts[e.tagName()];
        }
        // value gives 0 for a map without the tag, which leaves the maximum as it was.
        mostOcv = qMax(mostOcv, counts.value(QStringLiteral("cOCV")));
        mostCycles = qMax(mostCycles, counts.value(QStringLiteral("Cycle_th")));
    }
    QCOMPARE(seen, expected);
    QCOMPARE(mostOcv, 21);
    QCOMPARE(mostCycles, 58);
}

// Collects what occurs in all ten maps and compares it as exact sets, so a new expression, unit or
// list length in a map fails here until it is added.
void TstParameterMaps::expressionsUnitsAndLists()
{
    QMap<QString, int> pairs;
    QSet<QString> units;
    QSet<int> listSizes;
    for (int board = 1; board <= 10; ++board) {
        for (const auto &p : m_maps[board]) {
            // Both expressions form one key, so a conversion joined to the wrong inverse shows up
            // as an unexpected pair.
            if (!p->numToDisplay.isEmpty())
                ++pairs[p->numToDisplay + QStringLiteral(" | ") + p->displayToNum];
            units.insert(p->unit);
            if (p->type == ComboBox)
                listSizes.insert(p->options.size());
            else
                QVERIFY(p->options.isEmpty());
        }
    }
    // The counts add up to 151, the sum of the expressions column in summary_data. Keys are
    // compared as text, so (num)/10 and (num/10) stay apart. With the first pair a raw 2981 is
    // shown as (2981 - 2731) / 10 = 25, and 25 * 10 + 2731 gives 2981 again.
    const QMap<QString, int> expectedPairs{
        {QStringLiteral("(num-2731)/10 | (num*10)+2731"), 82}, {QStringLiteral("(num*10) | (num/10)"), 24},
        {QStringLiteral("(num*250) | (num/250)"), 24}, {QStringLiteral("(num*20) | (num/20)"), 12},
        {QStringLiteral("(num*5) | (num/5)"), 4}, {QStringLiteral("(num)/10 | (num*10)"), 3},
        {QStringLiteral("(num/10) | (num*10)"), 1}, {QStringLiteral("num | num"), 1}};
    QCOMPARE(pairs, expectedPairs);
    // Units are compared untrimmed, so the entry made of one space is a unit of its own.
    const QStringList unitTexts{"mV", "mA", "mAh", "0.1mA", "0.1A", "A", "S", "mS", "250mS", "Min", "℃", "%",
                                "0.1%", "0.01%", "‰", "KΩ", "DEC", "-", " ", ""};
    QCOMPARE(units, QSet<QString>(unitTexts.begin(), unitTexts.end()));
    // 0 is not among the sizes; sampleValue relies on this when it divides by the number of
    // options.
    QCOMPARE(listSizes, (QSet<int>{1, 2, 3, 4, 8, 16}));
}

// Checks the fields that open each map, then separates fillers from real parameters and requires
// the real names to be unique within a map. A repeated name matters because JSON cannot keep such
// parameters apart, as roundTrip shows.
void TstParameterMaps::firstAndFillerParameters()
{
    int fillers = 0, zeroFillers = 0;
    for (int board = 1; board <= 10; ++board) {
        const ConfigParameterList &list = m_maps[board];
        QCOMPARE(list.at(0)->name, QStringLiteral("制造密码"));
        QCOMPARE(list.at(1)->name, QStringLiteral("保护板地址"));
        QCOMPARE(list.at(2)->name, board == 4 ? QStringLiteral("CAN通讯ID") : QStringLiteral("电池串数"));
        QHash<QString, int> names;
        for (const auto &p : list) {
            // Either name marks a filler, since maps without English texts can only be recognised
            // by the first.
            if (p->name == QStringLiteral("空") || p->englishName == QStringLiteral("NULL")) {
                ++fillers;
                zeroFillers += p->min == 0 && p->max == 0;
            } else {
                ++names[p->name];
            }
        }
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            // Map 4 gives this one name to two parameters, the only repeat allowed.
            const bool shared = board == 4 && it.key() == QStringLiteral("二级故障高温报警恢复");
            QCOMPARE(it.value(), shared ? 2 : 1);
        }
    }
    QVERIFY(fillers > 0);
    // More than half of the fillers must have the range 0 to 0. Of 10 fillers, 6 such pass and 5
    // do not.
    QVERIFY(zeroFillers * 2 > fillers);
}

void TstParameterMaps::mapOneInFull()
{
    QHash<QString, QSharedPointer<ConfigParameter>> byName;
    // insert replaces an entry with the same key, so of several parameters sharing an English name
    // the last one is found.
    for (const auto &p : m_maps[1])
        byName.insert(p->englishName, p);
    // max stands before min: 50000, 1 means a range from 1 to 50000. The strings are UTF-8 and are
    // converted when compared.
    struct Row { const char *english; const char *name; int width; ConfigWidgetType type; int max; int min;
                 const char *toDisplay; const char *toRaw; const char *unit; };
    const Row rows[] = {
        {"Password", "制造密码", 2, LineEdit, 50000, 1, "", "", ""},
        {"BMSAddress", "保护板地址", 1, LineEdit, 255, 1, "", "", ""},
        {"CellCount", "电池串数", 1, LineEdit, 100, 1, "", "", ""},
        {"TemperatureCount", "温度探头启用地址", 2, ComboBox, 0, 0, "", "", ""},
        {"OverVoltage", "过压保护电压", 2, LineEdit, 5000, 0, "(num*5)", "(num/5)", "mV"},
        {"ChargeHighTemp", "充电高温保护值", 2, LineEdit, 4731, 0, "(num-2731)/10", "(num*10)+2731", "℃"},
        {"OverVoltageDelay", "过压保护延时", 1, ComboBox, 0, 0, "", "", ""},
    };
    for (const Row &r : rows) {
        const QSharedPointer<ConfigParameter> p = byName.value(QString::fromUtf8(r.english));
        // An unknown name yields a null pointer, so this has to stand before the lines that
        // dereference it.
        QVERIFY2(p, r.english);
        QCOMPARE(p->name, QString::fromUtf8(r.name));
        QCOMPARE(int(p->byteNumber), r.width);
        QCOMPARE(p->type, r.type);
        QCOMPARE(p->max, qint64(r.max));
        QCOMPARE(p->min, qint64(r.min));
        QCOMPARE(p->numToDisplay, QString::fromUtf8(r.toDisplay));
        QCOMPARE(p->displayToNum, QString::fromUtf8(r.toRaw));
        QCOMPARE(p->unit, QString::fromUtf8(r.unit));
    }
    // Here the stored value is not the option's index: the first option, at index 0, stores 1.
    QList<ConfigOption> sensors = byName.value(QStringLiteral("TemperatureCount"))->options;
    QCOMPARE(sensors.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(sensors.at(i).name, QString::number(i + 1));
        QCOMPARE(sensors.at(i).value, qint64(i + 1));
    }
    // Here position and stored value agree, so 0 is 100mS and 15 is 40S. 10S stands at both 12 and
    // 13, so the label alone does not tell the stored value.
    const QStringList delays{"100mS", "200mS", "300mS", "400mS", "600mS", "800mS", "1S", "2S",
                             "3S", "4S", "6S", "8S", "10S", "10S", "30S", "40S"};
    const QList<ConfigOption> ovt = byName.value(QStringLiteral("OverVoltageDelay"))->options;
    QCOMPARE(ovt.size(), delays.size());
    for (int i = 0; i < ovt.size(); ++i) {
        QCOMPARE(ovt.at(i).name, delays.at(i));
        QCOMPARE(ovt.at(i).value, qint64(i));
    }
}

// Fixes how setValue treats a value outside the options and how byte order changes what is
// unpacked. Both calls write into the parameters, hence the freshly parsed lists.
void TstParameterMaps::storedValues()
{
    ConfigMap model;
    QCOMPARE(model.loadLimitXml(ParameterMapFormat::resourcePath(1)), 0);
    const ConfigParameterList map1 = model.parseLimit();
    QSharedPointer<ConfigParameter> ovt;
    for (const auto &p : map1) {
        if (p->englishName == QStringLiteral("OverVoltageDelay"))
            ovt = p;
    }
    QVERIFY(ovt);
    QVERIFY(ovt->setValue(13));
    QCOMPARE(ovt->value, qint64(13));
    QCOMPARE(int(ovt->optionIndex), 13);
    // 99 matches no option: setValue returns false but still stores it, and optionIndex stays at
    // the last match. Callers that need a valid choice have to look at the result.
    QVERIFY(!ovt->setValue(99));
    QCOMPARE(ovt->value, qint64(99));
    QCOMPARE(int(ovt->optionIndex), 13);

    // The first field is the 2-byte password in each map's byte order.
    QByteArray image(configImageLength(map1), '\0');
    // Low byte first, 0x01 0x02 reads as 1 + 2 * 256 = 513.
    image[0] = 0x01;
    image[1] = 0x02;
    QCOMPARE(unpackConfigImage(image, map1), ConfigImageResult::Complete);
    QCOMPARE(map1.first()->value, qint64(513));
    QCOMPARE(model.loadLimitXml(ParameterMapFormat::resourcePath(9)), 0);
    const ConfigParameterList map9 = model.parseLimit();
    image = QByteArray(configImageLength(map9), '\0');
    // High byte first, the same two bytes read as 1 * 256 + 2 = 258.
    image[0] = 0x01;
    image[1] = 0x02;
    QCOMPARE(unpackConfigImage(image, map9), ConfigImageResult::Complete);
    QCOMPARE(map9.first()->value, qint64(258));
    // One missing byte at the end is enough for TooShort.
    QCOMPARE(unpackConfigImage(image.left(image.size() - 1), map9), ConfigImageResult::TooShort);
}

// Makes twenty rows, each board once per format. The enum is cast because the column is declared
// as int.
void TstParameterMaps::roundTrip_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("format");
    for (int board = 1; board <= 10; ++board) {
        QTest::addRow("%d xml", board) << board << int(ConfigFileFormat::Xml);
        QTest::addRow("%d json", board) << board << int(ConfigFileFormat::Json);
    }
}

// A value inside each parameter's limits or choices, different from its neighbours'.
static qint64 sampleValue(const ConfigParameter &p, int i)
{
    // The remainder wraps the index round the choices: with 4 options, i = 6 takes option 2. The
    // list must not be empty.
    if (p.type == ComboBox)
        return p.options.at(i % p.options.size()).value;
    // The factor spreads neighbouring indexes over the range, and the remainder keeps the result
    // from min to max inclusive. For limits 1 to 50000 and i = 7, 55433 % 50000 = 5433, plus 1
    // gives 5434. A range of 0 to 0 always gives 0. The divisor is at least 1 because totals
    // requires min <= max.
    return p.min + (i * 7919) % (p.max - p.min + 1);
}

// Sends the samples through the packed image and then through a saved file. Each way ends in a
// newly parsed list, so a lost value cannot be hidden by the one set in the source.
void TstParameterMaps::roundTrip()
{
    QFETCH(int, board);
    QFETCH(int, format);
    ConfigMap source;
    QCOMPARE(source.loadLimitXml(ParameterMapFormat::resourcePath(board)), 0);
    const ConfigParameterList written = source.parseLimit();
    for (int i = 0; i < written.size(); ++i)
        QVERIFY(written.at(i)->setValue(sampleValue(*written.at(i), i)));

    // Packing and unpacking the image gives the values back.
    ConfigMap imageTarget;
    imageTarget.loadLimitXml(ParameterMapFormat::resourcePath(board));
    const ConfigParameterList unpacked = imageTarget.parseLimit();
    QCOMPARE(unpackConfigImage(packConfigImage(written), unpacked), ConfigImageResult::Complete);
    for (int i = 0; i < written.size(); ++i)
        QCOMPARE(unpacked.at(i)->value, written.at(i)->value);

    // Removed with its contents when the test returns, also when a failed check returns early.
    QTemporaryDir dir;
    const bool json = format == ConfigFileFormat::Json;
    const QString path = dir.filePath(json ? QStringLiteral("c.json") : QStringLiteral("c.xml"));
    QCOMPARE(json ? ConfigMap::saveJson(path, quint8(board), written) : ConfigMap::saveXml(path, quint8(board), written), 0);

    ConfigMap target;
    QCOMPARE(target.loadLimitXml(ParameterMapFormat::resourcePath(board)), 0);
    const ConfigParameterList read = target.parseLimit();
    QCOMPARE(json ? target.loadDataJson(path) : target.loadDataXml(path), 0);
    QCOMPARE(target.readDataBoardType(format), board);
    // Asking for a board other than the file's gives nothing. The expression picks another number
    // from 1 to 10: 3 gives 4, and 10 gives 1.
    QVERIFY(target.readDataValues(format, board % 10 + 1).isEmpty());
    // Shared pointers compare by address, so the result must hold the very parameters that
    // parseLimit returned. That is why the values can be checked through read below.
    QCOMPARE(target.readDataValues(format, board), read);

    QVERIFY(target.refusals().isEmpty());

    // Repeated names: JSON keeps the last value of a name for all of them;
    // XML gives every entry to its own parameter.
    for (int i = 0; i < read.size(); ++i) {
        // Ends as the highest index with the same name, or stays i if the name is unique. For a
        // name at 5 and 9, JSON must give the value written at 9 in both places, while XML keeps
        // each its own.
        int last = i;
        for (int j = 0; j < read.size(); ++j) {
            if (read.at(j)->name == read.at(i)->name)
                last = j;
        }
        const qint64 expected = written.at(json ? last : i)->value;
        QVERIFY2(read.at(i)->value == expected, qPrintable(QStringLiteral("%1 %2").arg(i).arg(read.at(i)->name)));
    }
}

// Runs without an application object. The include after it is needed because a class with Q_OBJECT
// is defined in a source file.
QTEST_APPLESS_MAIN(TstParameterMaps)
#include "tst_parametermaps.moc"
