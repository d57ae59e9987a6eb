/*
 * Tests how ConfigMap reads the limit map, what ConfigParameter::setValue accepts, and how values
 * are packed into a binary image and read back. The map gives a record its width, limits and byte
 * order, where endian 1 puts the low byte first and 0 the high byte. packConfigValue and
 * unpackConfigValue deal with one field, packConfigImage and unpackConfigImage with a whole list,
 * whose order is the layout of the image. Many rows feed bad input, which is answered by a status,
 * an empty list or a zero and not by an exception.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "configimage.h"
#include "configmap.h"

class TstConfigMap : public QObject
{
    Q_OBJECT
private slots:
    void loadStatus_data();
    void loadStatus();
    void parseStructure_data();
    void parseStructure();
    void parseFields();
    void startAddress_data();
    void startAddress();
    void setValue_data();
    void setValue();
    void packValue_data();
    void packValue();
    void unpackValue_data();
    void unpackValue();
    void imageRoundTrip();
    void unpackImageStops();

private:
    QString write(const QByteArray &content);
    QTemporaryDir m_dir;
    int m_files = 0;
};

// The counter gives a new file to each call, so a row cannot read what an earlier one has left.
QString TstConfigMap::write(const QByteArray &content)
{
    const QString path = m_dir.filePath(QStringLiteral("map%1.xml").arg(++m_files));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// The parts can be replaced one by one. The third argument lands between sys_config and
// config_map, where a mere comment is enough to keep config_map from being found.
static QByteArray map(const QByteArray &system, const QByteArray &body, const QByteArray &between = QByteArray())
{
    return "<config_limit><sys_config>" + system + "</sys_config>" + between + "<config_map>" + body
        + "</config_map></config_limit>";
}

static const QByteArray littleSystem = "<start_address>0x0052</start_address><endian>LITTLE_ENDIAN</endian>";
static const QByteArray oneParameter =
    "<cBoardID><name>a</name><byte_number>1</byte_number><type>line_edit</type><max>255</max><min>1</min></cBoardID>";

void TstConfigMap::loadStatus_data()
{
    QTest::addColumn<QByteArray>("content");
    // Separates a missing file, status -1, from an existing empty one, status -3; the content is
    // empty in both rows.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("status");
    QTest::newRow("well-formed") << map(littleSystem, oneParameter) << true << 0;
    QTest::newRow("missing file") << QByteArray() << false << -1;
    QTest::newRow("not well-formed") << QByteArray("<config_limit><sys_config>") << true << -2;
    QTest::newRow("not XML") << QByteArray("\x01\x02 binary") << true << -2;
    QTest::newRow("empty file") << QByteArray() << true << -3;
    // Both loaders are reached through the same reader: a tree this deep would
    // overflow the stack of a recursive parser.
    QTest::newRow("25000 open elements") << QByteArray("<a>").repeated(25000) << true << -2;
    // A badly encoded byte stops a streaming reader early, not the DOM parser.
    QTest::newRow("25000 open elements, a bad byte near the end")
        << QByteArray("<a>").repeated(25000) + "\xbc" << true << -2;
    // config_limit and config_map are two levels themselves: 2 + 31 = 33 is rejected, 2 + 30 = 32
    // still passes. Too deep a tree shares the status -2 with text that is not well-formed.
    const QByteArray deep = map(littleSystem, QByteArray("<p>").repeated(31) + QByteArray("</p>").repeated(31));
    QTest::newRow("well-formed but 33 deep") << deep << true << -2;
    const QByteArray fits = map(littleSystem, QByteArray("<p>").repeated(30) + QByteArray("</p>").repeated(30));
    QTest::newRow("well-formed 32 deep") << fits << true << 0;
    // Markup in comments, sections and attribute values, and empty elements,
    // does not count as nesting.
    const QByteArray decoys = "<?xml version=\"1.0\"?>"
        + QByteArray("<!-- <p> -->").repeated(40) + "<config_limit a=\"p>\"><sys_config/>"
        + QByteArray("<e/>").repeated(40) + "<t><![CDATA[" + QByteArray("<p>").repeated(40) + "]]></t></config_limit>";
    QTest::newRow("markup that does not nest") << decoys << true << 0;
}

void TstConfigMap::loadStatus()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(int, status);
    const QString path = exists ? write(content) : m_dir.filePath(QStringLiteral("absent.xml"));
    ConfigMap model;
    QCOMPARE(model.loadLimitXml(path), status);
    // The content is a limit map or broken, not a data file, and still both loaders must agree:
    // loading judges the XML as such, and the structure is looked at later.
    QCOMPARE(model.loadDataXml(path), status);
    // A failed load must not leave a half-read tree behind that parseLimit could turn into
    // parameters.
    if (status != 0)
        QVERIFY(model.parseLimit().isEmpty());
}

void TstConfigMap::parseStructure_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("count");
    const QByteArray comment = "<!-- reserved -->";
    QTest::newRow("one parameter") << map(littleSystem, oneParameter) << 1;
    // Byte order mark, declaration and line ends must not count as nodes. The two parameters have
    // the same tag and name, and both are kept.
    QTest::newRow("BOM and CR LF") << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            + map(littleSystem + "\r\n", "\r\n" + oneParameter + "\r\n" + oneParameter + "\r\n") << 2;
    QTest::newRow("big endian") << map("<start_address>0x78</start_address><endian>BIG_ENDIAN</endian>", oneParameter) << 1;
    QTest::newRow("wrong root") << QByteArray("<config><sys_config>" + littleSystem + "</sys_config><config_map>"
                                              + oneParameter + "</config_map></config>") << 0;
    QTest::newRow("root without children") << QByteArray("<config_limit/>") << 0;
    // sys_config is read by position, start_address first and endian next, so a swapped pair
    // yields no parameters although both are present. Nodes after endian are ignored.
    QTest::newRow("start_address not first") << map("<endian>LITTLE_ENDIAN</endian><start_address>0x1</start_address>", oneParameter) << 0;
    QTest::newRow("endian missing") << map("<start_address>0x1</start_address>", oneParameter) << 0;
    QTest::newRow("endian lower case") << map("<start_address>0x1</start_address><endian>little_endian</endian>", oneParameter) << 0;
    QTest::newRow("nodes after endian ignored") << map(littleSystem + "<extra>1</extra>", oneParameter) << 1;
    // config_map is expected as the node directly after sys_config. A comment is a node too, so it
    // takes that place and the list stays empty.
    QTest::newRow("comment before config_map") << map(littleSystem, oneParameter, comment) << 0;
    QTest::newRow("config_map misnamed") << QByteArray("<config_limit><sys_config>" + littleSystem
                                                       + "</sys_config><map>" + oneParameter + "</map></config_limit>") << 0;
    QTest::newRow("empty config_map") << map(littleSystem, QByteArray()) << 0;
    // Within config_map the comment is taken for a parameter: 1 + 1 = 2 records.
    QTest::newRow("comment in config_map counts") << map(littleSystem, oneParameter + comment) << 2;
}

void TstConfigMap::parseStructure()
{
    QFETCH(QByteArray, content);
    QFETCH(int, count);
    ConfigMap model;
    QCOMPARE(model.loadLimitXml(write(content)), 0);
    const ConfigParameterList list = model.parseLimit();
    QCOMPARE(list.size(), count);
    // parseLimit returns the list and the model keeps it as well; both refer to the same shared
    // records.
    QCOMPARE(model.parameters(), list);
}

void TstConfigMap::parseFields()
{
    // Fields are read in document order, and whether max, min and items are taken depends on the
    // type seen so far. cLate and cEarly put them before type, cBad has unreadable numbers and an
    // unknown second type, and cTwice repeats name and max, where the later one wins.
    const QByteArray body =
        "<cFull><name>全</name><english_name>Full</english_name><byte_number>2</byte_number>"
        "<type>line_edit</type><max>4731</max><min>0</min><num_to_display>(num-2731)/10</num_to_display>"
        "<display_to_num>(num*10)+2731</display_to_num><unit>℃</unit><tip>提示</tip><english_tip>Tip</english_tip></cFull>"
        "<cLate><name>late</name><max>9</max><min>3</min><type>line_edit</type><!-- note --><byte_number>258</byte_number></cLate>"
        "<cBad><type>line_edit</type><max>3000000000</max><min>x1</min><type>bogus</type></cBad>"
        "<cCombo><type>combo_box</type><max>7</max><items><item_1><name>one</name><value>1</value></item_1>"
        "<item_2><name>none</name></item_2><item_3><name>big</name><value>9000000000</value></item_3></items></cCombo>"
        "<cEarly><items><item_1><name>x</name><value>1</value></item_1></items><type>combo_box</type></cEarly>"
        "<cTwice><name>first</name><name>second</name><type>line_edit</type><max>5</max><max>6</max></cTwice>";
    ConfigMap model;
    QCOMPARE(model.loadLimitXml(write(map("<start_address>0x00C8</start_address><endian>BIG_ENDIAN</endian>", body))), 0);
    const ConfigParameterList list = model.parseLimit();
    QCOMPARE(list.size(), 6);

    const ConfigParameter &full = *list.at(0);
    QCOMPARE(full.name, QStringLiteral("全"));
    QCOMPARE(full.englishName, QStringLiteral("Full"));
    QCOMPARE(full.byteNumber, quint8(2));
    QCOMPARE(full.type, LineEdit);
    QCOMPARE(full.max, qint64(4731));
    QCOMPARE(full.min, qint64(0));
    QCOMPARE(full.numToDisplay, QStringLiteral("(num-2731)/10"));
    QCOMPARE(full.displayToNum, QStringLiteral("(num*10)+2731"));
    QCOMPARE(full.unit, QStringLiteral("℃"));
    QCOMPARE(full.tip, QStringLiteral("提示"));
    QCOMPARE(full.englishTip, QStringLiteral("Tip"));
    // 0x00C8 = 200 and BIG_ENDIAN, stored as 0, come from sys_config and not from the parameter's
    // own element.
    QCOMPARE(full.startAddress, quint32(200));
    QCOMPARE(full.endian, qint32(0));

    // The comment before byte_number does not stop the reading: 258 still arrives, cut to 258 -
    // 256 = 2.
    const ConfigParameter &late = *list.at(1);
    QCOMPARE(late.max, qint64(0)); // limits before type are not read
    QCOMPARE(late.min, qint64(0));
    QCOMPARE(late.byteNumber, quint8(2)); // low 8 bits of 258
    QCOMPARE(late.type, LineEdit);

    const ConfigParameter &bad = *list.at(2);
    QCOMPARE(bad.max, qint64(0)); // outside signed 32 bits
    QCOMPARE(bad.min, qint64(0));
    QCOMPARE(bad.type, LineEdit); // unknown type text leaves it

    // max follows type here and is still not read, as the type is combo_box. An option without a
    // value gets 0. Option values are read in 64 bits, so 9000000000 survives, whereas a max of
    // 3000000000 gave 0 above.
    const ConfigParameter &combo = *list.at(3);
    QCOMPARE(combo.type, ComboBox);
    QCOMPARE(combo.max, qint64(0));
    QCOMPARE(combo.options.size(), 3);
    QCOMPARE(combo.options.at(0).name, QStringLiteral("one"));
    QCOMPARE(combo.options.at(0).value, qint64(1));
    QCOMPARE(combo.options.at(1).value, qint64(0));
    QCOMPARE(combo.options.at(2).value, qint64(9000000000));

    // items came before type, when the record was no ComboBox yet, so its options were passed
    // over.
    QVERIFY(list.at(4)->options.isEmpty());
    QCOMPARE(list.at(4)->type, ComboBox);
    QCOMPARE(list.at(5)->name, QStringLiteral("second"));
    QCOMPARE(list.at(5)->max, qint64(6));
}

void TstConfigMap::startAddress_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("address");
    // The text is read in base 16 with or without 0x. Empty or unreadable text gives address 0 and
    // does not stop the parse: startAddress still expects one parameter in these rows.
    QTest::newRow("0x00C8") << QByteArray("0x00C8") << 200u;
    QTest::newRow("no prefix") << QByteArray("0052") << 0x52u;
    QTest::newRow("not hex") << QByteArray("zz") << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
}

void TstConfigMap::startAddress()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, address);
    ConfigMap model;
    model.loadLimitXml(write(map("<start_address>" + text + "</start_address><endian>LITTLE_ENDIAN</endian>", oneParameter)));
    const ConfigParameterList list = model.parseLimit();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first()->startAddress, quint32(address));
    QCOMPARE(list.first()->endian, qint32(1));
}

void TstConfigMap::setValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("v");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<int>("optionIndex");
    // The limits belong to the range: 1 and 50000 pass, 0 and 50001 are refused and the old 77
    // stays.
    QTest::newRow("line min") << int(LineEdit) << qint64(1) << true << qint64(1) << 0;
    QTest::newRow("line max") << int(LineEdit) << qint64(50000) << true << qint64(50000) << 0;
    QTest::newRow("line below") << int(LineEdit) << qint64(0) << false << qint64(77) << 0;
    QTest::newRow("line above") << int(LineEdit) << qint64(50001) << false << qint64(77) << 0;
    QTest::newRow("line -1") << int(LineEdit) << qint64(-1) << false << qint64(77) << 0;
    // Options are matched by value and not by name: 13 selects index 2, although the same name
    // already stands at index 1.
    QTest::newRow("combo second of equal names") << int(ComboBox) << qint64(13) << true << qint64(13) << 2;
    // A ComboBox stores a value it does not know and still returns false, while the index keeps
    // pointing at the earlier option. A caller that ignores the result would not notice the
    // mismatch.
    QTest::newRow("combo unknown value") << int(ComboBox) << qint64(99) << false << qint64(99) << 1;
    QTest::newRow("no type") << int(NoWidget) << qint64(5) << false << qint64(77) << 1;
}

void TstConfigMap::setValue()
{
    QFETCH(int, type);
    QFETCH(qint64, v);
    QFETCH(bool, accepted);
    QFETCH(qint64, stored);
    QFETCH(int, optionIndex);
    ConfigParameter p;
    p.type = ConfigWidgetType(type);
    p.min = 1;
    p.max = 50000;
    // 77 is no row's input and no option, so a kept value can be told from a stored one. For the
    // same reason the index starts at 1 in the rows with options: a kept 1, a change to 2 and a
    // reset to 0 all look different.
    p.value = 77;
    p.optionIndex = 1;
    p.options = {{QStringLiteral("8S"), 11}, {QStringLiteral("10S"), 12}, {QStringLiteral("10S"), 13}};
    if (type == LineEdit)
        p.optionIndex = 0;
    QCOMPARE(p.setValue(v), accepted);
    QCOMPARE(p.value, stored);
    QCOMPARE(int(p.optionIndex), optionIndex);
}

void TstConfigMap::packValue_data()
{
    QTest::addColumn<qint64>("v");
    QTest::addColumn<int>("endian");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("bytes");
    // Widths 1, 2, 4 and 8 append the low bytes of the value in the order that endian asks for;
    // higher bytes are lost without notice. 300 is 0x12C, so one byte keeps 2c.
    QTest::newRow("w1 little") << qint64(0x1234) << 1 << 1 << QByteArray::fromHex("34");
    QTest::newRow("w1 big") << qint64(0x1234) << 0 << 1 << QByteArray::fromHex("34");
    QTest::newRow("w1 cut 300") << qint64(300) << 1 << 1 << QByteArray::fromHex("2c");
    // One byte has no order, so the flag is not checked for width 1. From two bytes on, a flag
    // other than 0 and 1 appends nothing.
    QTest::newRow("w1 any flag") << qint64(7) << 5 << 1 << QByteArray::fromHex("07");
    QTest::newRow("w2 little") << qint64(0x1234) << 1 << 2 << QByteArray::fromHex("3412");
    QTest::newRow("w2 big") << qint64(0x1234) << 0 << 2 << QByteArray::fromHex("1234");
    QTest::newRow("w2 cut") << qint64(0x123456) << 0 << 2 << QByteArray::fromHex("3456");
    QTest::newRow("w4 little") << qint64(0x01020304) << 1 << 4 << QByteArray::fromHex("04030201");
    QTest::newRow("w4 big") << qint64(0x01020304) << 0 << 4 << QByteArray::fromHex("01020304");
    QTest::newRow("w4 -1") << qint64(-1) << 1 << 4 << QByteArray::fromHex("ffffffff");
    QTest::newRow("w8 big") << qint64(0x0000000180000000) << 0 << 8 << QByteArray::fromHex("0000000180000000");
    QTest::newRow("w8 little") << qint64(0x0102030405060708) << 1 << 8 << QByteArray::fromHex("0807060504030201");
    // An unknown flag or width adds no bytes and reports nothing. In a longer image the following
    // fields would move forward by the missing width.
    QTest::newRow("w2 bad flag") << qint64(0x1234) << 2 << 2 << QByteArray();
    QTest::newRow("w3") << qint64(0x1234) << 1 << 3 << QByteArray();
    QTest::newRow("w0") << qint64(0x1234) << 1 << 0 << QByteArray();
}

void TstConfigMap::packValue()
{
    QFETCH(qint64, v);
    QFETCH(int, endian);
    QFETCH(int, width);
    QFETCH(QByteArray, bytes);
    // The two bytes already there show that the function appends and leaves earlier content alone.
    QByteArray image("ab");
    packConfigValue(image, v, endian, width);
    QCOMPARE(image, QByteArray("ab") + bytes);
}

void TstConfigMap::unpackValue_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("endian");
    QTest::addColumn<qint64>("value");
    // 11 bytes read at different offsets. The 8-byte read at offset 3 ends exactly with the last
    // byte; at offset 4 it would need 12 bytes and gives 0.
    const QByteArray bytes = QByteArray::fromHex("ff01020000000180000000");
    // One and two bytes are read as unsigned, so ff is 255 and ffff is 65535. Four bytes are
    // signed, so ffffffff is -1.
    QTest::newRow("w1 unsigned") << bytes << 0 << 1 << 0 << qint64(255);
    QTest::newRow("w1 any flag") << bytes << 1 << 1 << 7 << qint64(1);
    QTest::newRow("w2 little") << bytes << 1 << 2 << 1 << qint64(0x0201);
    QTest::newRow("w2 big") << bytes << 1 << 2 << 0 << qint64(0x0102);
    QTest::newRow("w2 unsigned") << QByteArray::fromHex("ffff") << 0 << 2 << 1 << qint64(65535);
    QTest::newRow("w4 -1") << QByteArray::fromHex("ffffffff") << 0 << 4 << 1 << qint64(-1);
    QTest::newRow("w4 big") << QByteArray::fromHex("80000001") << 0 << 4 << 0 << qint64(-2147483647);
    QTest::newRow("w4 little") << QByteArray::fromHex("01000080") << 0 << 4 << 1 << qint64(-2147483647);
    // Bytes 3 to 10 hold 0x0000000180000000. The low half, 80000000, is taken as a signed 32-bit
    // number, -2147483648, and the 1 in the upper half is lost. An 8-byte field thus comes back
    // unchanged just for values within signed 32 bits, though packing writes the full width.
    QTest::newRow("w8 big reads low half") << bytes << 3 << 8 << 0 << qint64(-2147483647 - 1);
    QTest::newRow("w8 little reads low half") << QByteArray::fromHex("0000008001000000") << 0 << 8 << 1 << qint64(-2147483647 - 1);
    // 0 is also a regular value, so the return value alone does not reveal a failure.
    // unpackConfigImage has separate results for a bad width and a short image.
    QTest::newRow("w3") << bytes << 0 << 3 << 1 << qint64(0);
    QTest::newRow("w2 bad flag") << bytes << 1 << 2 << 2 << qint64(0);
    QTest::newRow("w2 past end") << bytes << 10 << 2 << 1 << qint64(0);
    QTest::newRow("w8 past end") << bytes << 4 << 8 << 0 << qint64(0);
    QTest::newRow("negative offset") << bytes << -1 << 1 << 1 << qint64(0);
    QTest::newRow("empty image") << QByteArray() << 0 << 1 << 1 << qint64(0);
}

void TstConfigMap::unpackValue()
{
    QFETCH(QByteArray, image);
    QFETCH(int, offset);
    QFETCH(int, width);
    QFETCH(int, endian);
    QFETCH(qint64, value);
    QCOMPARE(unpackConfigValue(image, offset, width, endian), value);
}

// Each call creates new records, so lists from two calls share nothing and one can serve as the
// target for the other's image. The widths add up to 2 + 1 + 4 + 8 + 2 = 17 bytes. The values fit
// their fields as unpackConfigValue reads them: 65535 in two unsigned bytes, 123456789 in the low
// half of the eight.
static ConfigParameterList mixedList(qint32 endian)
{
    ConfigParameterList list;
    const int widths[] = {2, 1, 4, 8, 2};
    const qint64 values[] = {0x1234, 0xAB, 2100000000, 123456789, 65535};
    for (int i = 0; i < 5; ++i) {
        auto p = QSharedPointer<ConfigParameter>::create();
        p->type = LineEdit;
        // Equals the largest value in the list, so none is refused as too large when it is read
        // back.
        p->max = 2100000000;
        p->byteNumber = quint8(widths[i]);
        p->endian = endian;
        p->value = values[i];
        list.append(p);
    }
    return list;
}

void TstConfigMap::imageRoundTrip()
{
    for (qint32 endian : {0, 1}) {
        const ConfigParameterList source = mixedList(endian);
        const QByteArray image = packConfigImage(source);
        QCOMPARE(image.size(), configImageLength(source));
        // 0x1234 takes two bytes and swaps with the byte order; the ab after it is a single byte
        // and stays the same.
        QCOMPARE(image.left(3), endian ? QByteArray::fromHex("3412ab") : QByteArray::fromHex("1234ab"));
        const ConfigParameterList target = mixedList(endian);
        // Zeroed first, so that the equal values below can come from the image alone.
        for (const auto &p : target)
            p->value = 0;
        QCOMPARE(unpackConfigImage(image, target), ConfigImageResult::Complete);
        for (int i = 0; i < source.size(); ++i)
            QCOMPARE(target.at(i)->value, source.at(i)->value);
    }
}

void TstConfigMap::unpackImageStops()
{
    ConfigParameterList list = mixedList(1);
    list.at(2)->min = 0;
    list.at(2)->value = 42;
    // -1 in the 4-byte field: rejected by min 0, the old value stays.
    QByteArray image = QByteArray::fromHex("0102ff" "ffffffff" "0500000000000000" "0900");
    ConfigRefusalList refused;
    // A refused value does not end the run. The result is still Complete and the fields behind it
    // are read, so 5 arrives at index 3; the refusal shows up in the list passed as the third
    // argument and nowhere in the result.
    QCOMPARE(unpackConfigImage(image, list, &refused), ConfigImageResult::Complete);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.at(0).parameter, list.at(2));
    QCOMPARE(refused.at(0).value, qint64(-1));
    QCOMPARE(list.at(0)->value, qint64(0x0201));
    QCOMPARE(list.at(2)->value, qint64(42));
    QCOMPARE(list.at(3)->value, qint64(5));

    // The call before has changed the records, so the next case starts from a fresh list.
    list = mixedList(1);
    // The first three fields use 2 + 1 + 4 = 7 bytes, and the 8-byte field would need 15 where 9
    // are left in the image. What came before it is already stored by then: after TooShort the
    // list is partly updated. The refusal list may be left out, as here.
    QCOMPARE(unpackConfigImage(image.left(9), list), ConfigImageResult::TooShort);
    QCOMPARE(list.at(1)->value, qint64(0xff));
    QCOMPARE(list.at(3)->value, qint64(123456789)); // not reached

    list = mixedList(1);
    // No field can have width 3, so the walk ends at index 1. Index 0 already has its new value,
    // index 2 keeps the old one.
    list.at(1)->byteNumber = 3;
    QCOMPARE(unpackConfigImage(image, list), ConfigImageResult::BadWidth);
    QCOMPARE(list.at(0)->value, qint64(0x0201));
    QCOMPARE(list.at(2)->value, qint64(2100000000));
    // With such a width the two sizes disagree, 19 against 16. configImageLength therefore matches
    // the size of a packed image just as long as the widths are 1, 2, 4 or 8.
    QCOMPARE(configImageLength(list), 2 + 3 + 4 + 8 + 2); // still counts
    QCOMPARE(packConfigImage(list).size(), 2 + 4 + 8 + 2); // but adds nothing
}

QTEST_APPLESS_MAIN(TstConfigMap)
#include "tst_configmap.moc"
