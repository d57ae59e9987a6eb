// Prints how long the parameter maps and configuration files take, in ms.

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include "service/configfileformat.h"
#include "service/configmap.h"
#include "service/parametermapformat.h"

namespace {

constexpr int rounds = 20;
constexpr int largestBoard = 4;

double parseAllMaps()
{
    QElapsedTimer timer;
    timer.start();
    int parameters = 0;
    for (int board = 1; board <= 10; ++board) {
        ConfigMap model;
        if (model.loadLimitXml(ParameterMapFormat::resourcePath(board)) == 0)
            parameters += model.parseLimit().size();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    return parameters > 0 ? ms : -1.0;
}

// Save and load of the largest map's values; -1 when a step fails.
double roundTrip(const QString &path, ConfigFileFormat::Format format, ConfigMap &model)
{
    QElapsedTimer timer;
    timer.start();
    const bool json = format == ConfigFileFormat::Json;
    const qint32 saved = json ? ConfigMap::saveJson(path, largestBoard, model.parameters())
                              : ConfigMap::saveXml(path, largestBoard, model.parameters());
    const qint32 loaded = json ? model.loadDataJson(path) : model.loadDataXml(path);
    const bool ok = saved == 0 && loaded == 0 && !model.readDataValues(format, largestBoard).isEmpty();
    const double ms = timer.nsecsElapsed() / 1e6;
    return ok ? ms : -1.0;
}

void report(QTextStream &out, const char *what, const QVector<double> &ms)
{
    double best = ms.first();
    double sum = 0.0;
    for (double v : ms) {
        best = qMin(best, v);
        sum += v;
    }
    out << what << ": best " << QString::number(best, 'f', 3) << " ms, mean "
        << QString::number(sum / ms.size(), 'f', 3) << " ms over " << ms.size() << " rounds\n";
}

} // namespace

int main()
{
    QTextStream out(stdout);
    QTemporaryDir dir;
    ConfigMap model;
    if (!dir.isValid() || model.loadLimitXml(ParameterMapFormat::resourcePath(largestBoard)) != 0
        || model.parseLimit().isEmpty()) {
        out << "setup failed\n";
        return 1;
    }

    QVector<double> parse, xml, json;
    for (int i = 0; i < rounds; ++i) {
        parse.append(parseAllMaps());
        xml.append(roundTrip(dir.filePath(QStringLiteral("bench.xml")), ConfigFileFormat::Xml, model));
        json.append(roundTrip(dir.filePath(QStringLiteral("bench.json")), ConfigFileFormat::Json, model));
    }
    if (parse.contains(-1.0) || xml.contains(-1.0) || json.contains(-1.0)) {
        out << "a step failed\n";
        return 1;
    }
    report(out, "parse all ten maps", parse);
    report(out, "save and load map 4, XML", xml);
    report(out, "save and load map 4, JSON", json);
    return 0;
}
