#ifndef CONFIGMAP_H
#define CONFIGMAP_H

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QtGlobal>

#include "configparameter.h"
#include "configrefusal.h"

class QXmlStreamWriter;

// A parameter map and the configuration files written against it.
//
// Status codes of the loaders: 0 success, -1 the file cannot be opened or
// read, -2 not well-formed XML, or XML with a document type or past one of
// the DocumentLimits (depth, attributes, nodes), -3 an empty file, -4 larger
// than maxFileSize.
// Writers: 0 written, -1 the file cannot be opened, -2 the write failed or
// came out short.
class ConfigMap
{
public:
    // Real maps and configuration files stay far below this (about 30 KB).
    static constexpr qint64 maxFileSize = 4 * 1024 * 1024;

    qint32 loadLimitXml(const QString &path);
    // Reads the loaded map into new records, which become the current list.
    // An empty list means the map is unusable.
    ConfigParameterList parseLimit();
    const ConfigParameterList &parameters() const { return m_parameters; }

    static qint32 saveXml(const QString &path, quint8 boardType, const ConfigParameterList &list);
    static qint32 saveJson(const QString &path, quint8 boardType, const ConfigParameterList &list);

    qint32 loadDataXml(const QString &path);
    qint32 loadDataJson(const QString &path);
    // format is ConfigFileFormat::Format. Below 1: no usable board type.
    qint32 readDataBoardType(int format) const;
    // Stores the loaded file's values in the current list's records and
    // returns that list. A file of another board type, or one that does not
    // fit, gives an empty list and changes no record; dataError() says why.
    // In XML the k-th entry of a repeated name goes to the k-th parameter of
    // that name; JSON holds one member per name, which all of them take.
    ConfigParameterList readDataValues(int format, int boardType);
    QString dataError() const { return m_dataError; }
    // The values of the last readDataValues that their records refused.
    const ConfigRefusalList &refusals() const { return m_refusals; }

private:
    static qint32 loadXml(const QString &path, QDomDocument &document);
    static void writeXmlParameters(QXmlStreamWriter &writer, const ConfigParameterList &list);
    static qint32 writeFile(const QString &path, const QByteArray &text);
    ConfigParameterList readJsonValues(int boardType);
    ConfigParameterList readXmlValues(int boardType);

    QDomDocument m_limitDocument;
    QDomDocument m_dataDocument;
    QByteArray m_jsonText;
    ConfigParameterList m_parameters;
    QString m_dataError;
    ConfigRefusalList m_refusals;
};

#endif
