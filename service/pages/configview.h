#ifndef CONFIGVIEW_H
#define CONFIGVIEW_H

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <QWidget>

#include "bms_linguist.h"
#include "commthread.h"
#include "configmap.h"
#include "configrefusal.h"
#include "ui_mainwindow.h"

class PageDialogs;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// The configuration tab: one row per parameter of the board type's map,
// values shown through the map's expressions and read back against its
// limits, upload, download and reboot through the engine, and
// configuration files. Never shown itself; it works the form's widgets.
//
// An entry whose text (or a list whose position) is still what the page
// showed for its parameter keeps the parameter's value exactly; only
// changed entries are converted back.
class ConfigView : public QWidget
{
    Q_OBJECT
public:
    ConfigView(const Ui_MainWindow &form, PageDialogs &dialogs,
               BMS_Linguist::Language language = BMS_Linguist::Chinese, QWidget *parent = nullptr);

    quint8 boardType() const { return currentBoardType; }
    const ConfigParameterList &parameters() const { return currentList; }

    // The text up to and including the last "/"; empty when there is none.
    static QString directoryOfPath(const QString &path);
    // path with "_yyyyMMddHHmmss" of stamp before the last "." of its file name.
    static QString stampedFileName(const QString &path, const QDateTime &stamp);

signals:
    void setDefaultPath(const QString &directory);
    void setMcuReset();
    void setConfigUpload(quint32 startAddress, quint16 length);
    void setConfigDownload(quint32 startAddress, const QByteArray &image);

public slots:
    void getDefaultPath(const QString &path);
    void getSerialNumber(const QString &prefix, quint32 number);
    void getOperationLevel(quint8 level);
    void languageChanged(BMS_Linguist::Language language);
    void setVersion(quint16 hardwareVersion, quint16 softwareVersion, quint8 memoryMapVersion);
    void getBMSConnectState(bool connected);
    void onSaveConfigButtonClicked();
    void onOpenConfigButtonClicked();
    // True when every value of the file was applied to the page; a value the
    // map refused is shown as refused, and the page keeps its earlier value.
    bool openConfig(const QString &path);
    void onDownloadConfigButtonClicked();
    void onUploadConfigButtonClicked();
    void onResetMcuButtonClicked();
    void getConfigResetInfo(CommThread::ConfigResetInfo code);
    void setUploadConfigData(const QByteArray &image);
    void configComboxChange(int index);
    void configLineChange(const QString &text);

private:
    enum class Led { Reset, Upload, Download };
    enum class Colour { Grey, Green, Red, Yellow };
    enum class Busy { Keep, Idle, Running };
    struct ReportRow
    {
        CommThread::ConfigResetInfo code;
        Led led;
        Colour colour;
        Busy busy;
    };
    static const ReportRow reportRows[];

    void loadParameterMap(quint8 type);
    void buildParameterWidgets(const ConfigParameterList &list);
    void showParameterValues(const ConfigParameterList &list, const ConfigRefusalList &refused = {});
    ConfigParameterList readParameterInputs(const ConfigParameterList &list);
    void setParameterWidgetsEnabled(bool enabled);
    void clearRows();
    void applyLanguageToRow(int row);
    QString labelOf(const ConfigParameter &p) const;
    QString displayText(const ConfigParameter &p, qint64 value) const;
    void warnRejected(const ConfigParameter &p);
    void setLed(Led led, Colour colour);
    void warn(const QString &title, const QString &text);

    Ui_MainWindow ui;
    PageDialogs &dialogs;
    ConfigParameterList shownList;
    QString serialPrefix;
    quint32 serialNumber = 0;
    // The widgets of the rows, in row order.
    QList<QLabel *> nameLabels;
    QList<QLabel *> unitLabels;
    QList<QWidget *> parameterWidgets;
    QList<QLineEdit *> lineEdits;
    QList<QComboBox *> comboBoxes;
    // What the page last showed in each line edit and list for its
    // parameter's value, parallel to lineEdits and comboBoxes.
    QVector<QString> shownTexts;
    QVector<int> shownIndexes;
    QGridLayout *grid1 = nullptr;
    QGridLayout *grid2 = nullptr;
    QGridLayout *grid3 = nullptr;
    ConfigMap model;
    ConfigParameterList currentList;
    QPixmap greyLed;
    QPixmap greenLed;
    QPixmap redLed;
    QPixmap yellowLed;
    qint32 byteOrder = 0;
    quint8 currentBoardType = 0;
    BMS_Linguist::Language language;
    bool connected = false;
    bool editsEnabled = false;
    quint8 operationLevel = 3;
    bool downloadBusy = false;
    bool uploadBusy = false;
    QString defaultPath;
    bool warnedThisRead = false;
};

#endif
