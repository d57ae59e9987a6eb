#ifndef LOGVIEW_H
#define LOGVIEW_H

#include "bms_linguist.h"
#include "commthread.h"
#include "logrowdata.h"
#include "viewthrottle.h"
#include "logworkbook.h"
#include "ui_mainwindow.h"

#include <QImage>
#include <QVector>
#include <QWidget>

class PageDialogs;
class QProgressBar;
class QStandardItemModel;

// The log page: reads the board's event log into a table, stops and clears
// it, exports it to a workbook, erases the board's log and resets the board;
// also shows the board's identity in the battery information box. Never shown
// itself: it parents its dialogs.
class LogView : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint32 firstRecord = 1;
    static constexpr quint32 lastRecord = 65535;

    LogView(const Ui_MainWindow &form, PageDialogs &dialogs, QWidget *parent = nullptr);
    ~LogView() override;

    QStandardItemModel *tableModel() const { return model; }
    QProgressBar *readProgress() const { return progress; }

    // The texts of one record's row in the current language.
    QString eventText(const LogRowData &row) const;
    QString valueText(const LogRowData &row) const;

signals:
    void setDefaultPath(const QString &directory);
    void getLogData(quint32 index, quint32 count);
    void getLogStop();
    void clearLog();
    void setFactoryReset();

public slots:
    void getDefaultPath(const QString &directory);
    void getOperationLevel(quint8 level);
    void languageChanged(BMS_Linguist::Language language);
    void getConfigResetInfo(CommThread::ConfigResetInfo info);
    void getCurrent(qint32 current);
    void getVersion(quint16 hardwareVersion, quint16 softwareVersion, quint8 memoryMapVersion);
    void getSerialNumber(const QString &prefix, quint32 number);
    void getMaxUnChargedTime(quint16 hours);
    void getCyclesCount(quint16 cycles);
    void clearAll();
    void getBMSConnectState(bool connected);
    void onReadLogButtonClicked();
    void onClearLogButtonClicked();
    void onFactoryResetButtonClicked();
    void onSaveLogButtonClicked();
    void addLogRow(const LogRowData &row);
    void getLogStateInfo(CommThread::LogStateInfo info);

protected:
    void changeEvent(QEvent *event) override;

private:
    QStringList headerTexts() const;
    void measureColumns();
    void applyTableLayout();
    void showPending();
    void setReadLed(const QImage *image);
    void renderTexts();
    QString temperatureText(qint64 value) const;

    Ui_MainWindow ui;
    PageDialogs &dialogs;
    QStandardItemModel *model;
    QProgressBar *progress;
    // The records behind the table's rows, so a language switch can render them again.
    QVector<LogRowData> records;
    // Records received and not yet in the table; they, the bar and the read
    // LED are shown at most ten times a second while the page is on screen.
    QVector<LogRowData> pending;
    // Widths of the columns in the installed language; the last one stretches.
    int columnWidths[LogWorkbook::tableColumns] = {};
    int receivedInRead = 0;
    const QImage *readLedShown = nullptr;
    const QImage *readLedDue = nullptr;
    ViewThrottle *refreshThrottle;
    quint8 operationLevel = 1;
    QImage grayLed;
    QImage greenLed;
    QImage redLed;
    QImage yellowLed;
    bool connected = false;
    bool reading = false;
    QString serialPrefix;
    quint32 serialNumber = 0;
    quint16 hardwareVersion = 0;
    quint16 softwareVersion = 0;
    bool versionShown = false;
    QString defaultPath;
};

#endif
