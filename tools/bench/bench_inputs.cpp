// Very large, deeply nested and hostile inputs to the file readers and to
// the pages that open them: time and peak resident memory of each, every
// case in a process of its own that only reads.
//
//   bench_inputs                 all cases
//   bench_inputs <case> <path>   one case on a file written before, in this
//                                process (for /usr/bin/time -v)
//   bench_inputs --write <case> <folder>   writes that case's file, prints its path

#include "configexpression.h"
#include "configfileformat.h"
#include "configmap.h"
#include "configview.h"
#include "createfileview.h"
#include "hexrecords.h"
#include "intelhexreader.h"
#include "packagefile.h"
#include "packageheadercheck.h"
#include "pagedialogs.h"

#include "processmemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

namespace {

// Binary megabyte: 50 * megabyte is 52,428,800 bytes. runOne divides file sizes by the same value.
constexpr qint64 megabyte = 1024 * 1024;

// Creates or overwrites the file. The QFile closes on return, so the content is flushed before a
// child process opens the path.
QString writeInput(const QString &dir, const char *name, const QByteArray &content)
{
    const QString path = QDir(dir).filePath(QLatin1String(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// Valid data records of `recordSize` bytes from address 0, with extended
// addresses, until the text holds `size` bytes.
QByteArray validHex(qint64 size, int recordSize, const char *lineEnd)
{
    QByteArray out;
    // One allocation up front, with spare room because the last record may cross `size` and an end
    // record follows.
    out.reserve(int(size + 100));
    quint32 address = 0;
    while (out.size() < size) {
        // A data record holds only the low 16 address bits, so each 64 KiB block needs a base
        // record first: at 0x10000 the base is 1 and the record address returns to 0. This works
        // only while `recordSize` divides 65536, as 16 and 32 do; otherwise the addresses would
        // step over the block start.
        if ((address & 0xFFFF) == 0)
            out += hexLinearBase(quint16(address >> 16), lineEnd);
        QByteArray data;
        // Each byte is the low byte of its own address: the one at 0x123 is 0x23.
        for (int i = 0; i < recordSize; ++i)
            data.append(char(address + quint32(i)));
        out += hexRecord(0, quint16(address & 0xFFFF), data, lineEnd);
        address += quint32(recordSize);
    }
    return out + hexEndOfFile(lineEnd);
}

// One-byte records at one address in every `step` of `span` bytes from 0.
QByteArray scatteredHex(quint32 span, quint32 step)
{
    QByteArray out;
    // A one-byte record takes 13 characters plus its line end: colon, count, address, type, data
    // and checksum. The product is widened to 64 bits before the multiplication.
    out.reserve(int(qint64(span / step) * 15 + 100));
    for (quint32 address = 0; address < span; address += step) {
        // `step` must divide 65536, or a block start is missed and its base record is not written.
        // With a span of 16 MiB - 2 and step 2 the last byte lies at 0xFFFFFC; with 16 MiB and
        // step 16 it lies at 0xFFFFF0.
        if ((address & 0xFFFF) == 0)
            out += hexLinearBase(quint16(address >> 16));
        out += hexRecord(0, quint16(address & 0xFFFF), QByteArray(1, char(address)));
    }
    return out + hexEndOfFile();
}

// A data record of 16 bytes that goes on with `size` zero digits on its
// line: recognised by its first record, and its checksum still right.
QByteArray oneLineHex(qint64 size)
{
    // The empty line end keeps the zeros on the record's own line. Zero bytes add nothing to the
    // checksum's sum, and neither a line break nor an end-of-file record follows.
    return hexRecord(0, 0, QByteArray(16, '\x5A'), "") + QByteArray(int(size), '0');
}

// Builds a complete configuration for board type 1. The length is tested before each entry is
// added, so the text ends slightly past `size`. The counter keeps entries distinct: the first is
// config_0 with name p0 and value 1.
QByteArray xmlConfig(qint64 size)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n    <board>\n        <boardType>1</boardType>\n"
                     "    </board>\n    <config>\n";
    out.reserve(int(size + 200));
    for (int i = 0; out.size() < size; ++i)
        out += "        <config_" + QByteArray::number(i) + ">\n            <name>p" + QByteArray::number(i)
            + "</name>\n            <data>1</data>\n        </config_" + QByteArray::number(i) + ">\n";
    return out + "    </config>\n</data>\n";
}

// The text is an array of two objects, the board type and then the parameters. p0 is part of the
// opening text, so each member added by the loop can start with a comma and none is left trailing.
QByteArray jsonConfig(qint64 size)
{
    QByteArray out = "[\n {\n  \"boardType\": 1\n },\n {\n  \"p0\": 1";
    out.reserve(int(size + 100));
    for (int i = 1; out.size() < size; ++i)
        out += ",\n  \"p" + QByteArray::number(i) + "\": 1";
    return out + "\n }\n]";
}

// A small configuration file with `count` copies of `item` inside config.
QByteArray xmlWithItems(const QByteArray &item, int count)
{
    const QByteArray text = xmlConfig(1000);
    // This finds the closing tag of the outer element, because the entries close with names such
    // as </config_0>, which do not match. The items therefore land after the last entry, still
    // inside config.
    const int at = text.lastIndexOf("</config>");
    return text.left(at) + item.repeated(count) + text.mid(at);
}

QByteArray xmlAttributes(int count)
{
    // The names are numbered because XML forbids two attributes of one name on an element; a
    // repeated name would make the document ill-formed at the second attribute.
    QByteArray attributes;
    for (int i = 0; i < count; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"\"";
    return xmlWithItems("<x" + attributes + "/>", 1);
}

// Each reference takes three bytes in the file and stands for 100,000 characters. With 12,000
// references, 36,000 bytes of text stand for 1.2 billion characters once expanded.
QByteArray entityExpansion(int references)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE data [<!ENTITY x \"" + QByteArray(100000, 'A') + "\">]>\n<data>"
        + QByteArray("&x;").repeated(references) + "</data>\n";
}

// Each entity wraps the one before it in an element, and the body names only the last. With three
// links, e2 expands to <a><a><a/></a></a>, so the element depth equals `links` although the file's
// own markup is flat. `links` must be at least 1.
QByteArray entityChain(int links)
{
    QByteArray out = "<?xml version=\"1.0\"?>\n<!DOCTYPE data [\n<!ENTITY e0 \"<a/>\">\n";
    for (int i = 1; i < links; ++i)
        out += "<!ENTITY e" + QByteArray::number(i) + " \"<a>&e" + QByteArray::number(i - 1) + ";</a>\">\n";
    return out + "]>\n<data>&e" + QByteArray::number(links - 1) + ";</data>\n";
}

// A small valid packaged file made `size` bytes long, the rest a hole.
QString longPackage(const QString &dir, qint64 size)
{
    PackageFile file;
    file.header.file_version = PackageFormat::currentVersion;
    file.header.file_type = quint32(PackageFileType::Config);
    file.payload = QByteArray(138, '\x5A');
    file.header.data_length = quint32(file.payload.size());
    file.header.end_address = file.header.data_length;
    file.setPassword(QString());
    const QString path = QDir(dir).filePath(QStringLiteral("long.kqc"));
    // The header is written while the payload is 138 bytes and is not touched by the resize, so
    // its data length stays 138 however long the file becomes. An empty path reports that writing
    // or resizing failed.
    if (file.writeFile(path) != 0 || !QFile::resize(path, size))
        return QString();
    return path;
}

QString readHex(const QString &path)
{
    std::ifstream in(path.toStdString());
    IntelHexReader reader;
    reader.decode(in);
    // Errors do not stop the report: the total and the number of stored messages are printed
    // separately because they can differ.
    return QStringLiteral("%1 bytes, %2 errors (%3 kept)")
        .arg(reader.image().size())
        .arg(reader.errorCount())
        .arg(reader.errors().size());
}

// Boxes answered at once, their texts kept.
class Boxes : public PageDialogs
{
public:
    // One entry for each warning, title and text joined by a bar, in the order raised. The
    // override returns without opening a modal box, which would wait for a click in an unattended
    // run.
    QStringList seen;
    void warning(QWidget *, const QString &title, const QString &text) override { seen << title + QLatin1Char('|') + text; }
};

// The form the pages work on.
struct Form
{
    // Both members are constructed before this body runs, so setupUi can fill the form and place
    // its widgets in the window.
    Form() { ui.setupUi(&window); }
    QMainWindow window;
    Ui_MainWindow ui;
};

QString openOnConfigPage(const QString &path)
{
    // The page is given the form and the boxes, so it is declared last and destroyed first, while
    // both still exist.
    Form form;
    Boxes boxes;
    ConfigView page(form.ui, boxes);
    const bool applied = page.openConfig(path);
    // Both values go in with one arg call, so a percent sign followed by a digit in a box text is
    // not taken for a placeholder.
    return QStringLiteral("config page: %1 %2").arg(applied ? "applied" : "refused", boxes.seen.join(QLatin1Char(' ')));
}

QString openOnCreationPage(const QString &path)
{
    Form form;
    Boxes boxes;
    CreateFileView page(form.ui, boxes);
    const bool opened = page.openSource(path);
    QString box = boxes.seen.join(QLatin1Char(' '));
    // The box text is inserted last, so no later arg call can replace anything inside it. Its line
    // breaks become spaces to keep each case on one output line.
    return QStringLiteral("creation page: %1 %2 bytes %3")
        .arg(opened ? "opened" : "refused")
        .arg(page.sourceImage().size())
        .arg(box.replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

// Calls the loader without a page, so the printed status is the loader's own.
QString loadXml(const QString &path)
{
    ConfigMap model;
    return QStringLiteral("status %1").arg(model.loadDataXml(path));
}

struct Case
{
    // The key on the command line, also passed to the child process. It must be unique, since find
    // returns the first match.
    const char *name;
    const char *what;
    // Runs in the parent or under --write, outside the measured process. An empty path means that
    // the case needs no file.
    std::function<QString(const QString &dir)> write; // the input's path
    // Runs inside the timed part of runOne, so whatever it builds itself counts towards the case's
    // time and memory.
    std::function<QString(const QString &path)> read;  // the result to print
};

// Some cases share a file name, such as scattered.hex or big.xml. In a full run each has its own
// temporary folder, but with --write into one folder the later file replaces the earlier.
const Case cases[] = {
    {"hex-valid", "50 MB Intel-HEX file, valid, reader",
     [](const QString &dir) { return writeInput(dir, "valid.hex", validHex(50 * megabyte, 32, "\n")); }, readHex},
    {"hex-bad-digits", "50 MB Intel-HEX file of bad digits, reader",
     [](const QString &dir) {
         return writeInput(dir, "bad.hex", QByteArray(":") + QByteArray(int(50 * megabyte), 'z') + '\n');
     },
     readHex},
    {"hex-page-image", "44 MB Intel-HEX file, 16-byte records, creation page",
     [](const QString &dir) { return writeInput(dir, "image.hex", validHex(44 * megabyte, 16, "\r\n")); },
     openOnCreationPage},
    {"hex-page-50mb", "50 MB Intel-HEX file, image past 16 MiB, creation page",
     [](const QString &dir) { return writeInput(dir, "big.hex", validHex(50 * megabyte, 16, "\r\n")); },
     openOnCreationPage},
    {"hex-scattered-112mb", "112 MB Intel-HEX, a byte at every other address of 16 MiB, creation page",
     [](const QString &dir) { return writeInput(dir, "scattered.hex", scatteredHex(16 * megabyte - 2, 2)); },
     openOnCreationPage},
    {"hex-scattered-14mb", "14 MB Intel-HEX, a byte every 16 addresses of 16 MiB, creation page",
     [](const QString &dir) { return writeInput(dir, "scattered.hex", scatteredHex(16 * megabyte, 16)); },
     openOnCreationPage},
    {"hex-one-line", "114 MB Intel-HEX of one line, creation page",
     [](const QString &dir) { return writeInput(dir, "line.hex", oneLineHex(114 * megabyte)); }, openOnCreationPage},
    {"xml-attributes-100k", "943 KB XML, 100000 attributes on one element, config page",
     [](const QString &dir) { return writeInput(dir, "attributes.xml", xmlAttributes(100000)); }, openOnConfigPage},
    {"xml-attributes-4mb", "4 MB XML, 420000 attributes on one element, creation page",
     [](const QString &dir) { return writeInput(dir, "attributes.xml", xmlAttributes(420000)); }, openOnCreationPage},
    {"xml-elements-1m", "3.8 MB XML, 1000000 empty elements, config page",
     [](const QString &dir) { return writeInput(dir, "elements.xml", xmlWithItems("<x/>", 1000000)); },
     openOnConfigPage},
    {"xml-comments-590k", "4 MB XML, 590000 comments, config page",
     [](const QString &dir) { return writeInput(dir, "comments.xml", xmlWithItems("<!---->", 590000)); },
     openOnConfigPage},
    {"xml-pis-300k", "3 MB XML, 300000 processing instructions, config page",
     [](const QString &dir) { return writeInput(dir, "pis.xml", xmlWithItems("<?pi data?>", 300000)); },
     openOnConfigPage},
    {"xml-namespaces-100k", "3.9 MB XML, 100000 namespace declarations, config page",
     [](const QString &dir) {
         // The siblings do not inherit the prefix from a parent, so each one declares it anew.
         return writeInput(dir, "namespaces.xml", xmlWithItems("<x xmlns:n='urn:voltaro:n'>t</x>", 100000));
     },
     openOnConfigPage},
    {"xml-nodes-edge", "XML, 99000 elements (loads), config page",
     [](const QString &dir) { return writeInput(dir, "edge.xml", xmlWithItems("<x/>", 99000)); }, openOnConfigPage},
    {"json-array-2m", "4 MB JSON array of 2000000 elements, config page",
     [](const QString &dir) {
         // The first element looks like a configuration's board object; then two million zeros
         // follow at two bytes each.
         return writeInput(dir, "array.json", "[{\"boardType\": 1}" + QByteArray(",0").repeated(2000000) + "]");
     },
     openOnConfigPage},
    {"xml-deep", "XML configuration nested a million levels, loader",
     [](const QString &dir) { return writeInput(dir, "deep.xml", QByteArray("<a>").repeated(1000000)); }, loadXml},
    {"xml-doctype-deep", "75 KB XML, DOCTYPE hiding 25000 levels, config page",
     [](const QString &dir) {
         // The second opening bracket sits inside a comment and is not markup. A scan that counted
         // brackets without skipping comments would see two opened and one closed, and take the
         // 25,000 elements for part of the DOCTYPE.
         return writeInput(dir, "doctype.xml", "<!DOCTYPE d [<!--[-->]>" + QByteArray("<a>").repeated(25000));
     },
     openOnConfigPage},
    {"xml-entity-chain", "1 MB XML, 30000 chained entities, config page",
     [](const QString &dir) { return writeInput(dir, "chain.xml", entityChain(30000)); }, openOnConfigPage},
    {"xml-entity-137k", "137 KB XML, 100 KB entity used 12000 times, config page",
     [](const QString &dir) { return writeInput(dir, "expansion.xml", entityExpansion(12000)); }, openOnConfigPage},
    {"xml-entity-158k", "158 KB XML, 100 KB entity used 19000 times, config page",
     [](const QString &dir) { return writeInput(dir, "expansion.xml", entityExpansion(19000)); }, openOnConfigPage},
    {"xml-100mb", "100 MB XML configuration, config page",
     [](const QString &dir) { return writeInput(dir, "big.xml", xmlConfig(100 * megabyte)); }, openOnConfigPage},
    {"xml-100mb-creation", "100 MB XML configuration, creation page",
     [](const QString &dir) { return writeInput(dir, "big.xml", xmlConfig(100 * megabyte)); }, openOnCreationPage},
    {"json-115mb", "115 MB JSON configuration, config page",
     [](const QString &dir) { return writeInput(dir, "big.json", jsonConfig(115 * megabyte)); }, openOnConfigPage},
    {"json-nul-garbage", "JSON configuration, NUL and 1 MB of garbage, config page",
     [](const QString &dir) {
         // A complete document comes first, so the NUL and the garbage lie wholly after its
         // closing bracket.
         return writeInput(dir, "nul.json", jsonConfig(1000) + '\0' + QByteArray(int(megabyte), 'x'));
     },
     openOnConfigPage},
    {"json-deep", "20 MB JSON configuration nested 10 million levels, loader",
     [](const QString &dir) {
         return writeInput(dir, "deep.json", QByteArray(10000000, '[') + QByteArray(10000000, ']'));
     },
     [](const QString &path) {
         ConfigMap model;
         // The load status is not used; the printed result is the board type the model gives
         // afterwards.
         model.loadDataJson(path);
         return QStringLiteral("board type %1").arg(model.readDataBoardType(ConfigFileFormat::Json));
     }},
    {"package-1.9gb", "1.9 GB packaged file (a hole after a valid file), reader",
     [](const QString &dir) { return longPackage(dir, 1900 * megabyte); },
     [](const QString &path) {
         PackageFile file;
         file.setPassword(QString());
         return QStringLiteral("result %1").arg(file.readFile(path));
     }},
    {"expression", "10 MB conversion expression", [](const QString &) { return QString(); },
     [](const QString &) {
         // The text is built here, not in `write`, so it is part of the measurement: 10,485,760
         // characters at two bytes each, about 20 MB in memory, with no operand between the
         // brackets.
         const QString text = QStringLiteral("(").repeated(int(5 * megabyte)) + QStringLiteral(")").repeated(int(5 * megabyte));
         return QStringLiteral("value %1").arg(evalConfigExpression(text, 1));
     }},
};

// The result points into the static table and needs no release. For an unknown name it is null,
// after a message on stderr, and main then returns 1.
const Case *find(const char *name)
{
    for (const Case &c : cases) {
        if (qstrcmp(c.name, name) == 0)
            return &c;
    }
    std::fprintf(stderr, "no case %s\n", name);
    return nullptr;
}

int runOne(const Case &c, const QString &path)
{
    // Taken after QApplication exists, so the process's starting size can be told apart from what
    // the case adds. The peak printed below is for the whole process and includes this amount.
    const double before = ProcessMemory::residentMb();
    QElapsedTimer t;
    t.start();
    const QString result = c.read(path);
    const double seconds = t.elapsed() / 1000.0;
    const double input = path.isEmpty() ? 0 : QFileInfo(path).size() / double(megabyte);
    std::printf("%-60s %7.2f s %6.0f MB peak (%5.0f MB before, input %6.1f MB)  %s\n", c.what, seconds,
                ProcessMemory::peakResidentMb(), before, input, qPrintable(result));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede QApplication, which picks its platform plugin when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Line buffering makes each result appear as its case ends, even when the output goes to a
    // pipe or a file, where stdout would otherwise be held back in blocks.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Tested before the single-case branch, which would look up --write as a case name.
    if (argc == 4 && qstrcmp(argv[1], "--write") == 0) {
        const Case *c = find(argv[2]);
        if (!c)
            return 1;
        std::printf("%s\n", qPrintable(c->write(QString::fromLocal8Bit(argv[3]))));
        return 0;
    }
    if (argc > 1) {
        const Case *c = find(argv[1]);
        return c ? runOne(*c, argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString()) : 1;
    }
    for (const Case &c : cases) {
        // Scoped to one pass, so the folder and its large file are deleted before the next case
        // writes its own.
        QTemporaryDir dir;
        const QString path = c.write(dir.path());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The case name among the arguments sends the child into the single-case branch above, so
        // it does not start the whole list again.
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(c.name), path});
        // Waits without a limit. With the default of 30 seconds a slow case would be killed when
        // `child` is destroyed, and its file removed. The exit status is not read, so the next
        // case runs even if this one crashed.
        child.waitForFinished(-1);
    }
    return 0;
}
