// Very large and deeply nested inputs to the file readers: time and peak
// resident memory of each, every case in a process of its own.
//
//   bench_inputs            all cases
//   bench_inputs <case>     one case, in this process

#include "configexpression.h"
#include "configfileformat.h"
#include "configmap.h"
#include "intelhexreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <functional>

namespace {

constexpr int megabyte = 1024 * 1024;

QString writeInput(const QString &dir, const char *name, const QByteArray &content)
{
    const QString path = QDir(dir).filePath(QLatin1String(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// Valid data records of 32 bytes each, with extended addresses, up to `size`.
QByteArray validHex(int size)
{
    QByteArray out;
    out.reserve(size + 100);
    quint32 address = 0;
    while (out.size() < size) {
        if ((address & 0xFFFF) == 0) {
            const quint8 hi = quint8(address >> 24), lo = quint8(address >> 16);
            const quint8 sum = quint8(0x100 - ((2 + 4 + hi + lo) & 0xFF));
            out += QByteArray(":02000004") + QByteArray::number(hi, 16).rightJustified(2, '0').toUpper()
                + QByteArray::number(lo, 16).rightJustified(2, '0').toUpper()
                + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper() + '\n';
        }
        QByteArray record;
        record.append(char(32));
        record.append(char(address >> 8));
        record.append(char(address & 0xFF));
        record.append(char(0));
        for (int i = 0; i < 32; ++i)
            record.append(char(address + quint32(i)));
        quint8 sum = 0;
        for (char c : record)
            sum = quint8(sum + quint8(c));
        record.append(char(quint8(0x100 - sum)));
        out += ':' + record.toHex().toUpper() + '\n';
        address += 32;
    }
    out += ":00000001FF\n";
    return out;
}

struct Case
{
    const char *name;
    const char *what;
    std::function<QString(const QString &dir)> run; // the result to print
};

QString readHex(const QString &path)
{
    std::ifstream in(path.toStdString());
    IntelHexReader reader;
    reader.decode(in);
    return QStringLiteral("%1 bytes, %2 errors (%3 kept)")
        .arg(reader.image().size())
        .arg(reader.errorCount())
        .arg(reader.errors().size());
}

const Case cases[] = {
    {"hex-valid", "50 MB Intel-HEX file, valid",
     [](const QString &dir) { return readHex(writeInput(dir, "valid.hex", validHex(50 * megabyte))); }},
    {"hex-bad-digits", "50 MB Intel-HEX file of bad digits",
     [](const QString &dir) {
         return readHex(writeInput(dir, "bad.hex", QByteArray(":") + QByteArray(50 * megabyte, 'z') + '\n'));
     }},
    {"xml-deep", "XML configuration nested a million levels",
     [](const QString &dir) {
         ConfigMap model;
         const qint32 status = model.loadDataXml(writeInput(dir, "deep.xml", QByteArray("<a>").repeated(1000000)));
         return QStringLiteral("status %1").arg(status);
     }},
    {"json-deep", "20 MB JSON configuration nested 10 million levels",
     [](const QString &dir) {
         ConfigMap model;
         const QByteArray text = QByteArray(10000000, '[') + QByteArray(10000000, ']');
         model.loadDataJson(writeInput(dir, "deep.json", text));
         return QStringLiteral("board type %1").arg(model.readDataBoardType(ConfigFileFormat::Json));
     }},
    {"expression", "10 MB conversion expression",
     [](const QString &) {
         const QString text = QStringLiteral("(").repeated(5 * megabyte) + QStringLiteral(")").repeated(5 * megabyte);
         return QStringLiteral("value %1").arg(evalConfigExpression(text, 1));
     }},
};

int runOne(const char *name)
{
    for (const Case &c : cases) {
        if (qstrcmp(c.name, name) != 0)
            continue;
        QTemporaryDir dir;
        QElapsedTimer t;
        t.start();
        const QString result = c.run(dir.path());
        const double seconds = t.elapsed() / 1000.0;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-52s %7.2f s %8.0f MB peak  %s\n", c.what, seconds, usage.ru_maxrss / 1024.0, qPrintable(result));
        return 0;
    }
    std::fprintf(stderr, "no case %s\n", name);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1)
        return runOne(argv[1]);
    // Input files are written by the child too: its peak includes the text.
    for (const Case &c : cases) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QLatin1String(c.name)});
        child.waitForFinished(-1);
    }
    return 0;
}
