#ifndef CALIBRATIONVIEW_H
#define CALIBRATIONVIEW_H

#include <array>
#include <functional>

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QWidget>

#include "commthread.h"
#include "ui_mainwindow.h"

class PageDialogs;
class QLabel;
class QLineEdit;

// The calibration page (cell voltages, current, clock, serial number, saving
// to ROM) and the battery identification: written field by field, read back,
// shown on the log page with the model's barcode. The page only checks input
// and asks the engine; results come back as status codes shown on the LEDs.
// Never shown itself; its message boxes use it as parent.
class CalibrationView : public QWidget
{
    Q_OBJECT
public:
    CalibrationView(const Ui_MainWindow &form, PageDialogs &dialogs);

    // The PC clock the time calibration reads; tests put a fixed one in.
    void setClock(std::function<QDateTime()> clock);

signals:
    void setCellVoltage(const QList<quint16> &millivolts);
    void setCurrent(int milliamps);
    void setTime(qulonglong secondsSinceEpoch);
    void setSerialNumber(const QString &prefix, uint serialNumber);
    void setSaveCalibration();
    void getBatteryInfo();
    void setBatteryInfoManufacturer(const QList<char> &text);
    void setBatteryInfoModel(const QList<char> &text);
    void setBatteryInfoProductionTime(const QList<char> &text);
    void setBatteryBmsModelNumber(const QList<char> &text);

public slots:
    void onAutoTimeCalCheckBoxStateChanged(int state);
    void getOperationLevel(uchar level);
    void getSerialNumber(const QString &prefix, uint serialNumber);
    void setBatteryInfoState(CommThread::BatteryInfo info);
    void getBMSConnectState(bool connected);
    void setCalibrationInfo(CommThread::CalibrationInfo info);
    void setCellNum(uchar count);
    void setCellVoltageAll(const QString &text);
    void onVoltageCalibrationButtonClicked();
    void onCurrentZeroButtonClicked();
    void onCurrentCalibrationButtonClicked();
    void onTimeCalibrationButtonClicked();
    void onSerialNumberCalibrationClicked();
    void onBatteryInfoDownloadClicked();
    void onSaveCalibrationButtonClicked();
    void getBatteryManufacturer(const QList<char> &text);
    void getBatteryModel(const QList<char> &text);
    void getBatteryProductionTime(const QList<char> &text);
    void getBmsModelNumber(const QList<char> &text);

protected:
    void changeEvent(QEvent *event) override;

private:
    enum Field { Manufacturer, Model, ProductionTime, BmsModelNumber, FieldCount };

    QPixmap createBarcode(const QString &text, const QSize &fit);
    void showBarcode();
    void setLed(QLabel *led, const QImage &image);
    void refuse(QLineEdit *edit, const QString &message);
    void accept(QLineEdit *edit);
    void writeField(Field field);
    // The field written after the one an acknowledgement reports.
    static Field fieldAfter(CommThread::BatteryInfo written);
    void takeReadBack(Field field, const QList<char> &bytes);

    Ui_MainWindow ui;
    PageDialogs &dialogs;
    quint32 lastSerialNumber = 0;
    quint8 cellCount = 0;
    QList<QLineEdit *> cellEdits;
    QList<QLabel *> cellLabels;
    bool autoTimeCalibration = false;
    QImage grayLed;
    QImage greenLed;
    QImage redLed;
    QImage yellowLed;
    std::function<QDateTime()> clock;
    // The model text under the barcode, up to its first zero.
    QString barcodeText;

    // Identification: the bytes taken when Download was pressed, written one
    // field after another; after the last acknowledgement the four read-backs
    // are compared with them.
    std::array<QByteArray, FieldCount> writtenFields;
    std::array<QByteArray, FieldCount> readBackFields;
    std::array<bool, FieldCount> readBackSeen{};
    bool writing = false;
    bool verifying = false;
};

#endif
