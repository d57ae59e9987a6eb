/*
 * Exercises how ConfigMap saves parameter lists to XML and JSON files and reads board type and
 * values back. The static savers are compared byte for byte. Reading goes in steps on one model: a
 * limit map supplies the parameters, loadDataJson or loadDataXml takes in the file, and
 * readDataBoardType or readDataValues interprets it. readDataValues changes the records the model
 * already holds. The tables separate a rejected file, which changes nothing, from a refused single
 * value, which is listed while the other values are applied.
 */
#include <QtTest>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include "configfileformat.h"
#include "configmap.h"

class TstConfigFile : public QObject
{
    Q_OBJECT
private slots:
    void golden_data();
    void golden();
    void jsonMemberOrder();
    void boardType_data();
    void boardType();
    void values_data();
    void values();
    void loadStatus();
    void writeFailures();
    void nothingToDebugOutput();

private:
    QString write(const QString &name, const QByteArray &content);
    void loadFixtureMap(ConfigMap &model);
    QTemporaryDir m_dir;
};

// WriteOnly truncates, so rows that reuse a name such as t.json leave nothing of the previous
// content. The path comes back even if the file could not be opened.
QString TstConfigFile::write(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// The marker keeps an unreadable file from passing as an empty one in a comparison.
static QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Sets name and value and leaves the other fields at their defaults, so the savers have to manage
// with these two.
static ConfigParameterList namedList(const QList<QPair<QString, qint64>> &entries)
{
    ConfigParameterList list;
    for (const auto &e : entries) {
        auto p = QSharedPointer<ConfigParameter>::create();
        p->name = e.first;
        p->value = e.second;
        list.append(p);
    }
    return list;
}

void TstConfigFile::golden_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("xml") << QStringLiteral("config_golden.xml");
    QTest::newRow("json") << QStringLiteral("config_golden.json");
}

// Repeated names, a name outside ASCII, a value above 32 bits and a negative one.
void TstConfigFile::golden()
{
    QFETCH(QString, file);
    const ConfigParameterList list = namedList({{QStringLiteral("b"), 7}, {QStringLiteral("a"), 5},
                                                {QStringLiteral("温度"), 3000000000}, {QStringLiteral("b"), -1}});
    const QString path = m_dir.filePath(file);
    const qint32 status = ConfigFileFormat::isJsonPath(path) ? ConfigMap::saveJson(path, 1, list)
                                                             : ConfigMap::saveXml(path, 1, list);
    QCOMPARE(status, 0);
    // Compared as bytes, so a change of indentation, line end, member order or escaping fails as
    // well.
    QCOMPARE(readAll(path), readAll(QStringLiteral(VOLTARO_SOURCE_DIR "/tests/service/config/data/") + file));
}

void TstConfigFile::jsonMemberOrder()
{
    const QString ab = m_dir.filePath(QStringLiteral("ab.json"));
    const QString ba = m_dir.filePath(QStringLiteral("ba.json"));
    QCOMPARE(ConfigMap::saveJson(ab, 1, namedList({{QStringLiteral("a"), 5}, {QStringLiteral("b"), 7}})), 0);
    QCOMPARE(ConfigMap::saveJson(ba, 1, namedList({{QStringLiteral("b"), 7}, {QStringLiteral("a"), 5}})), 0);
    const QByteArray text = readAll(ab);
    // Members come out sorted by name whatever the order of the list, with one blank of
    // indentation per level and no newline at the end.
    QCOMPARE(text, QByteArray("[\n {\n  \"boardType\": 1\n },\n {\n  \"a\": 5,\n  \"b\": 7\n }\n]"));
    QCOMPARE(readAll(ba), text);
}

void TstConfigFile::boardType_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("boardType");
    const int json = ConfigFileFormat::Json;
    const int xml = ConfigFileFormat::Xml;
    // A JSON number is cut towards zero, 3.7 to 3, and 4294967298 = 2^32 + 2 keeps its low 32
    // bits, 2. true counts as 1, while a string, null or 1e300 gives -1, the same answer as for a
    // document of the wrong shape.
    QTest::newRow("json integer") << json << QByteArray("[{\"boardType\":2},{}]") << 2;
    QTest::newRow("json 2.0") << json << QByteArray("[{\"boardType\":2.0}]") << 2;
    QTest::newRow("json fraction") << json << QByteArray("[{\"boardType\":3.7}]") << 3;
    QTest::newRow("json true") << json << QByteArray("[{\"boardType\":true}]") << 1;
    QTest::newRow("json low 32 bits") << json << QByteArray("[{\"boardType\":4294967298}]") << 2;
    QTest::newRow("json negative") << json << QByteArray("[{\"boardType\":-3}]") << -3;
    QTest::newRow("json huge fraction") << json << QByteArray("[{\"boardType\":1e300}]") << -1;
    QTest::newRow("json string") << json << QByteArray("[{\"boardType\":\"2\"}]") << -1;
    QTest::newRow("json null") << json << QByteArray("[{\"boardType\":null}]") << -1;
    QTest::newRow("json missing") << json << QByteArray("[{\"board\":1}]") << -1;
    QTest::newRow("json object root") << json << QByteArray("{\"boardType\":1}") << -1;
    QTest::newRow("json empty array") << json << QByteArray("[]") << -1;
    QTest::newRow("json first not object") << json << QByteArray("[[1],{}]") << -1;
    QTest::newRow("json broken") << json << QByteArray("[{\"boardType\":1}") << -1;
    QTest::newRow("json deep nesting") << json << QByteArray(100000, '[') << -1;
    // The root array is a level of its own: 1 + 32 pairs make 33 and are rejected although
    // well-formed, 1 + 31 make 32 and still pass.
    QTest::newRow("json well-formed 33 deep")
        << json << "[{\"boardType\":1}," + QByteArray(32, '[') + QByteArray(32, ']') + "]" << -1;
    QTest::newRow("json well-formed 32 deep")
        << json << "[{\"boardType\":1}," + QByteArray(31, '[') + QByteArray(31, ']') + "]" << 1;
    // The string starts with an escaped quote. A depth count that took it for the closing quote
    // would see 40 open brackets and reject the file.
    QTest::newRow("json brackets in a string")
        << json << "[{\"boardType\":5,\"x\":\"\\\"" + QByteArray(40, '[') + "\"}]" << 5;
    // XML tells its failures apart: -1 for a wrong root, -2 for a root without children, -3 when
    // no boardType is found. Text that is no number reads as 0 and is not an error at this point.
    QTest::newRow("xml") << xml << QByteArray("<data><board><boardType>3</boardType></board></data>") << 3;
    QTest::newRow("xml board tag not compared") << xml << QByteArray("<data><x><boardType>4</boardType></x></data>") << 4;
    QTest::newRow("xml 1x") << xml << QByteArray("<data><board><boardType>1x</boardType></board></data>") << 0;
    QTest::newRow("xml wrong root") << xml << QByteArray("<cfg><board><boardType>3</boardType></board></cfg>") << -1;
    QTest::newRow("xml empty root") << xml << QByteArray("<data/>") << -2;
    QTest::newRow("xml no boardType") << xml << QByteArray("<data><board><type>3</type></board></data>") << -3;
}

void TstConfigFile::boardType()
{
    QFETCH(int, format);
    QFETCH(QByteArray, content);
    QFETCH(int, boardType);
    ConfigMap model;
    const QString path = write(format == ConfigFileFormat::Json ? QStringLiteral("t.json") : QStringLiteral("t.xml"), content);
    // Loading has to succeed for the broken JSON rows too: syntax and nesting errors come to light
    // in readDataBoardType, not here.
    QCOMPARE(format == ConfigFileFormat::Json ? model.loadDataJson(path) : model.loadDataXml(path), 0);
    QCOMPARE(model.readDataBoardType(format), boardType);
}

// a, b: 0..100; c: choices 0, 1 and -1; two parameters named d: 0..100.
void TstConfigFile::loadFixtureMap(ConfigMap &model)
{
    const QByteArray lineEdit = "<byte_number>1</byte_number><type>line_edit</type><max>100</max><min>0</min>";
    const QByteArray map = "<config_limit><sys_config><start_address>0x10</start_address><endian>LITTLE_ENDIAN</endian>"
                           "</sys_config><config_map>"
                           "<p><name>a</name>" + lineEdit + "</p><p><name>b</name>" + lineEdit + "</p>"
                           "<p><name>c</name><byte_number>1</byte_number><type>combo_box</type><items>"
                           "<item_1><name>off</name><value>0</value></item_1><item_2><name>on</name><value>1</value></item_2>"
                           "<item_3><name>none</name><value>-1</value></item_3></items></p><p><name>d</name>" + lineEdit + "</p><p><name>d</name>" + lineEdit + "</p>"
                           "</config_map></config_limit>";
    model.loadLimitXml(write(QStringLiteral("fixture_map.xml"), map));
    const ConfigParameterList list = model.parseLimit();
    // One value for each parameter, in the order of the map. The loop runs over the list, so a
    // parameter added to the map needs a further entry here. The 0 for c is one of its choices.
    const qint64 initial[] = {1, 2, 0, 3, 4};
    for (int i = 0; i < list.size(); ++i)
        list.at(i)->setValue(initial[i]);
}

static QByteArray xmlFile(const QByteArray &boardType, const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data><board><boardType>" + boardType
        + "</boardType></board><config>" + entries + "</config></data>\n";
}

// The tag config_x carries no meaning: the row "xml later child replaces" uses e instead and is
// read in the same way.
static QByteArray xmlEntry(const QByteArray &name, const QByteArray &data)
{
    return "<config_x><name>" + name + "</name><data>" + data + "</data></config_x>";
}

void TstConfigFile::values_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<qint64>>("values"); // a, b, c, d, d afterwards
    QTest::addColumn<QList<qint64>>("refused"); // pairs of parameter index and refused value

    const int json = ConfigFileFormat::Json;
    const int xml = ConfigFileFormat::Xml;
    // Equals the initial values of loadFixtureMap. A rejected file must leave them as they were,
    // even for members that stand before the faulty one.
    const QList<qint64> unchanged = {1, 2, 0, 3, 4};
    // JSON is looked up by parameter name, so the single member d supplies both parameters called
    // d.
    QTest::newRow("json") << json << QByteArray("[{\"boardType\":1},{\"a\":5,\"b\":7,\"c\":1,\"d\":9}]") << true
                          << QList<qint64>{5, 7, 1, 9, 9} << QList<qint64>{};
    QTest::newRow("json boardType 1.0, fraction truncated") << json
        << QByteArray("[{\"boardType\":1.0},{\"a\":5.9,\"b\":7,\"c\":1,\"d\":9}]") << true << QList<qint64>{5, 7, 1, 9, 9} << QList<qint64>{};
    // Both refusals are reported, but the records differ in what they store: a is a line_edit and
    // keeps 1 instead of 500, c is a combo_box and takes 3 although that is no choice. The refused
    // column therefore reads 0, 500, 2, 3.
    QTest::newRow("json refused values") << json << QByteArray("[{\"boardType\":1},{\"a\":500,\"b\":7,\"c\":3,\"d\":9}]")
                                          << true << QList<qint64>{1, 7, 3, 9, 9} << QList<qint64>{0, 500, 2, 3};
    // Unlike in XML, a member that is missing rejects the whole JSON file.
    QTest::newRow("json member missing") << json << QByteArray("[{\"boardType\":1},{\"a\":5,\"c\":1,\"d\":9}]") << false << unchanged << QList<qint64>{};
    QTest::newRow("json string value") << json << QByteArray("[{\"boardType\":1},{\"a\":5,\"b\":\"7\",\"c\":1,\"d\":9}]") << false << unchanged << QList<qint64>{};
    // 5.9 was cut to 5 above, but -7.5 rejects the file instead of being cut to -7.
    QTest::newRow("json negative fraction") << json << QByteArray("[{\"boardType\":1},{\"a\":5,\"b\":-7.5,\"c\":1,\"d\":9}]") << false << unchanged << QList<qint64>{};
    QTest::newRow("json other board") << json << QByteArray("[{\"boardType\":2},{\"a\":5,\"b\":7,\"c\":1,\"d\":9}]") << false << unchanged << QList<qint64>{};
    // readDataBoardType reads true as 1, yet readDataValues does not accept it as board 1.
    QTest::newRow("json boardType true") << json << QByteArray("[{\"boardType\":true},{\"a\":5,\"b\":7,\"c\":1,\"d\":9}]") << false << unchanged << QList<qint64>{};
    QTest::newRow("json no values") << json << QByteArray("[{\"boardType\":1}]") << false << unchanged << QList<qint64>{};
    QTest::newRow("json values not object") << json << QByteArray("[{\"boardType\":1},[5]]") << false << unchanged << QList<qint64>{};
    QTest::newRow("json broken") << json << QByteArray("[{\"boardType\":1},{\"a\":5") << false << unchanged << QList<qint64>{};

    // XML entries may come in another order and need not cover the whole map: zz matches nothing
    // and is dropped, while c and both d keep their values.
    QTest::newRow("xml") << xml << xmlFile("1", xmlEntry("b", "7") + xmlEntry("zz", "1") + xmlEntry("a", "5")) << true
                         << QList<qint64>{5, 7, 0, 3, 4} << QList<qint64>{};
    // A further entry of the same name goes to the next parameter of that name, so 8 and 9 land in
    // different records, where JSON has one value for both.
    QTest::newRow("xml repeated name fills in order") << xml << xmlFile("1", xmlEntry("d", "8") + xmlEntry("d", "9")) << true
                                                     << QList<qint64>{1, 2, 0, 8, 9} << QList<qint64>{};
    QTest::newRow("xml one entry of a repeated name fills the first") << xml
        << xmlFile("1", xmlEntry("d", "8") + xmlEntry("a", "5")) << true << QList<qint64>{5, 2, 0, 8, 4} << QList<qint64>{};
    // The third d finds no parameter left and is dropped without a refusal.
    QTest::newRow("xml more entries than parameters of the name") << xml
        << xmlFile("1", xmlEntry("d", "8") + xmlEntry("d", "9") + xmlEntry("d", "10")) << true
        << QList<qint64>{1, 2, 0, 8, 9} << QList<qint64>{};
    // 18446744073709551615 is 2^64 - 1, the unsigned form of -1 in 64 bits. It has to arrive as
    // -1, which is a choice of c, so nothing is refused.
    QTest::newRow("xml negative choice as written") << xml << xmlFile("1", xmlEntry("c", "18446744073709551615")) << true
                                                    << QList<qint64>{1, 2, -1, 3, 4} << QList<qint64>{};
    QTest::newRow("xml later child replaces") << xml
        << xmlFile("1", "<e><name>a</name><data>5</data><data>6</data><other>x</other></e>") << true << QList<qint64>{6, 2, 0, 3, 4} << QList<qint64>{};
    QTest::newRow("xml empty name skipped") << xml << xmlFile("1", xmlEntry("", "5") + xmlEntry("a", "5") + "<!-- c -->")
                                           << true << QList<qint64>{5, 2, 0, 3, 4} << QList<qint64>{};
    // The record decides on the 0, as on any other value.
    QTest::newRow("xml value not a number reads 0") << xml << xmlFile("1", xmlEntry("a", "5") + xmlEntry("b", "12a"))
                                                   << true << QList<qint64>{5, 0, 0, 3, 4} << QList<qint64>{};
    QTest::newRow("xml empty value reads 0") << xml << xmlFile("1", xmlEntry("a", "5") + xmlEntry("b", "")) << true
                                            << QList<qint64>{5, 0, 0, 3, 4} << QList<qint64>{};
    // 3000000000 does not fit signed 32 bits, yet the refusal must carry it whole, so the value
    // may not be narrowed before the limits are checked.
    QTest::newRow("xml refused values") << xml << xmlFile("1", xmlEntry("a", "3000000000") + xmlEntry("c", "7")) << true
                                        << QList<qint64>{1, 2, 7, 3, 4} << QList<qint64>{0, 3000000000, 2, 7};
    QTest::newRow("xml bad value of unknown name ignored") << xml << xmlFile("1", xmlEntry("zz", "x") + xmlEntry("a", "5"))
                                                          << true << QList<qint64>{5, 2, 0, 3, 4} << QList<qint64>{};
    QTest::newRow("xml other board") << xml << xmlFile("2", xmlEntry("a", "5")) << false << unchanged << QList<qint64>{};
    // As a number 1x reads 0, which is not the board 1 that values asks for.
    QTest::newRow("xml boardType 1x") << xml << xmlFile("1x", xmlEntry("a", "5")) << false << unchanged << QList<qint64>{};
    QTest::newRow("xml wrong root") << xml << QByteArray("<cfg><board><boardType>1</boardType></board></cfg>") << false << unchanged << QList<qint64>{};
}

void TstConfigFile::values()
{
    QFETCH(int, format);
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    QFETCH(QList<qint64>, values);
    QFETCH(QList<qint64>, refused);
    ConfigMap model;
    loadFixtureMap(model);
    // These are shared pointers to the model's records, taken before the read, so the new values
    // show through them.
    const ConfigParameterList list = model.parameters();
    QCOMPARE(list.size(), 5);
    const QString path = write(format == ConfigFileFormat::Json ? QStringLiteral("v.json") : QStringLiteral("v.xml"), content);
    QCOMPARE(format == ConfigFileFormat::Json ? model.loadDataJson(path) : model.loadDataXml(path), 0);
    const ConfigParameterList result = model.readDataValues(format, 1);
    // A rejected file gives an empty list and an error text. Refused values are no error in this
    // sense: the list is filled and the text stays empty.
    QCOMPARE(!result.isEmpty(), accepted);
    QCOMPARE(model.dataError().isEmpty(), accepted);
    // Shared pointers compare by address, so the returned list has to hold the very same records
    // in the same order, not copies.
    if (accepted)
        QCOMPARE(result, list);
    QList<qint64> actual;
    for (const auto &p : list)
        actual.append(p->value);
    QCOMPARE(actual, values);
    QList<qint64> refusals;
    // Flattened to index and value in turn, as in the refused column. Rejected files run through
    // here too and must report no refusal.
    for (const ConfigRefusal &r : model.refusals())
        refusals << list.indexOf(r.parameter) << r.value;
    QCOMPARE(refusals, refused);
}

void TstConfigFile::loadStatus()
{
    ConfigMap model;
    // -1 stands for a file that cannot be opened, -3 for an empty one. The readers called after
    // such a load must cope with a model that has nothing to interpret.
    QCOMPARE(model.loadDataJson(m_dir.filePath(QStringLiteral("absent.json"))), -1);
    QCOMPARE(model.loadDataJson(write(QStringLiteral("empty.json"), QByteArray())), -3);
    QCOMPARE(model.readDataBoardType(ConfigFileFormat::Json), -1);
    QVERIFY(model.readDataValues(ConfigFileFormat::Json, 1).isEmpty());
    QCOMPARE(model.loadDataXml(write(QStringLiteral("empty.xml"), QByteArray())), -3);
    QCOMPARE(model.readDataBoardType(ConfigFileFormat::Xml), -1);
}

void TstConfigFile::writeFailures()
{
    const ConfigParameterList list = namedList({{QStringLiteral("制造密码"), 4321}});
    const QString missingDir = m_dir.filePath(QStringLiteral("no/such/dir/c.json"));
    // The savers do not create missing directories. This gives -1, as distinct from the -2 of a
    // short write below.
    QCOMPARE(ConfigMap::saveJson(missingDir, 1, list), -1);
    QCOMPARE(ConfigMap::saveXml(m_dir.filePath(QStringLiteral("no/such/dir/c.xml")), 1, list), -1);

    // A file size limit makes the write come out short: the result says so
    // and the earlier file stays whole.
    const QString json = write(QStringLiteral("kept.json"), "old");
    const QString xml = write(QStringLiteral("kept.xml"), "old");
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // savers can turn into a status.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Just the soft limit is lowered; the hard limit stays, so the process may raise it again
    // without privileges.
    rlimit small = saved;
    small.rlim_cur = 16;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const qint32 jsonStatus = ConfigMap::saveJson(json, 1, list);
    const qint32 xmlStatus = ConfigMap::saveXml(xml, 1, list);
    // Restored before the comparisons, since a failing QCOMPARE returns at once and later writes,
    // a test log file among them, would stay cut at 16 bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(jsonStatus, -2);
    QCOMPARE(xmlStatus, -2);
    QCOMPARE(readAll(json), QByteArray("old"));
    QCOMPARE(readAll(xml), QByteArray("old"));
}

// A Qt message handler is a plain function without context, so it reaches the list through this
// pointer. While it is null, messages are dropped.
static QStringList *s_messages = nullptr;

static void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (s_messages)
        s_messages->append(message);
}

// The file holds the board's manufacturing password.
void TstConfigFile::nothingToDebugOutput()
{
    QStringList messages;
    s_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    ConfigMap model;
    loadFixtureMap(model);
    const QString path = m_dir.filePath(QStringLiteral("secret.json"));
    const qint32 saved = ConfigMap::saveJson(path, 1, model.parameters());
    const qint32 loaded = model.loadDataJson(path);
    const ConfigParameterList values = model.readDataValues(ConfigFileFormat::Json, 1);
    // Handler and pointer are reset before the comparisons: messages is a local, and a failing
    // QCOMPARE leaves the function at once.
    qInstallMessageHandler(previous);
    s_messages = nullptr;
    QCOMPARE(saved, 0);
    QCOMPARE(loaded, 0);
    // Five values show that the file really was written and read, so an empty message list is not
    // due to an early failure.
    QCOMPARE(values.size(), 5);
    QCOMPARE(messages, QStringList());
}

QTEST_APPLESS_MAIN(TstConfigFile)
#include "tst_configfile.moc"
