/*
 * Answers a remote caller from two sources: a cache of the last values pushed in through the
 * setters, and the window's own widgets. Getters only read the cache and send nothing to the
 * board. Commands check their input or a button's caption where needed, fill the edits, and then
 * emit the button's clicked signal, so a remote command takes the same path as a user's click. A
 * command returns 1 when it was passed on and 0 when it was refused; for the button commands, 1
 * says nothing about the board's answer.
 */
#include "voltaro_dbus.h"

#include "bms_linguist.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDateTime>
#include <QGridLayout>
#include <QLineEdit>
#include <QMetaMethod>

#include <cstdio>

namespace {

// The captions the window gives its port and board buttons, per language.
struct LabelRow
{
    const char *chinese;
    const char *english;
};
// Indexed by the Label enum, so the rows must keep its order: CloseLabel is 3 and picks the
// "Close" row. The texts must also match the captions the window sets, or the commands that test a
// caption would refuse.
constexpr LabelRow labelRows[] = {
    {"连接BMS", "ConnectBMS"},
    {"断开BMS", "Disconnect"},
    {"打开端口", "Open"},
    {"关闭端口", "Close"},
};

// The shortest voltage text: one cell's value.
constexpr int shortestVoltageText = 4;
// What a per-cell calibration edit holds; a longer value would be cut to
// another value, which must never be calibrated with.
constexpr int cellEditLength = 4;

const QString testerName = QStringLiteral("Tester");

} // namespace

// The form structure is copied, but it holds pointers, so the copy reaches the same widgets as the
// window's. The form must therefore be set up before this object is built, and its widgets must
// outlive any command.
Voltaro_Dbus::Voltaro_Dbus(const Ui_MainWindow &form, QObject *parent)
    : QObject(parent)
    , ui(form)
{
    // QtDBus drops methods whose types it does not know, and looks the list
    // type up by the spelling moc records.
    qRegisterMetaType<QList<quint16>>("QList<quint16>");
    qDBusRegisterMetaType<QList<quint16>>();
    registerOnBus();
}

void Voltaro_Dbus::registerOnBus()
{
    // Without a session bus the program runs on unexported, and isRegistered() stays false.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString name = QString::fromLatin1(serviceName);
    // Not queueing makes a taken name fail at once instead of waiting for its owner to leave, and
    // refusing replacement keeps a later program from taking the name over.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // A valid reply that merely says the name is taken carries no error text, so the reason
        // falls back to the connection's last error and then to a fixed sentence.
        QString reason = reply.isValid() ? QString() : reply.error().message();
        if (reason.isEmpty())
            reason = bus.lastError().message();
        if (reason.isEmpty())
            reason = QStringLiteral("the name is held by another copy of the program");
        const QString line = QStringLiteral("Voltaro: D-Bus service %1 not registered: %2").arg(name, reason);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    // The object is exported only after the name is owned, so a second copy that lost the name
    // exports nothing. The flag takes the result of this last step.
    registered = bus.registerObject(QStringLiteral("/"), this, QDBusConnection::ExportAllSlots);
}

bool Voltaro_Dbus::showsLabel(const QPushButton *button, Label label)
{
    const LabelRow &row = labelRows[label];
    const bool chinese = BMS_Linguist::instance()->language() == BMS_Linguist::Chinese;
    // A substring test, so a caption may hold more than the label. It is case-sensitive, and no
    // label is part of its counterpart: "Disconnect" does not contain "ConnectBMS".
    return button->text().contains(QString::fromUtf8(chinese ? row.chinese : row.english));
}

void Voltaro_Dbus::trigger(QPushButton *button)
{
    // click() would do nothing on a disabled button, while emitting the signal reaches the
    // handlers regardless. Directly connected handlers have finished when this returns.
    emit button->clicked(false);
}

qulonglong Voltaro_Dbus::ping(const QString &)
{
    return qulonglong(QDateTime::currentMSecsSinceEpoch());
}

// The getters ignore their argument. Until the matching setter has run they return the initial
// value from the class, such as -1 for the two shell resistances.
uint Voltaro_Dbus::getTotalVoltage(const QString &) { return totalVoltage; }
int Voltaro_Dbus::getCurrent(const QString &) { return current; }
qulonglong Voltaro_Dbus::getBatteryState(const QString &) { return batteryState; }
uchar Voltaro_Dbus::getCapacityPercent(const QString &) { return capacityPercent; }
uint Voltaro_Dbus::getCapacitySurplus(const QString &) { return capacitySurplus; }
uint Voltaro_Dbus::getCapacityFull(const QString &) { return capacityFull; }
uint Voltaro_Dbus::getCapacityDesign(const QString &) { return capacityDesign; }
double Voltaro_Dbus::getTemperatureHigh(const QString &) { return temperatureHigh; }
double Voltaro_Dbus::getTemperatureLow(const QString &) { return temperatureLow; }
double Voltaro_Dbus::getTemperatureMos(const QString &) { return temperatureMos; }
int Voltaro_Dbus::getShellToBatteryGndRes(const QString &) { return shellToBatteryGndRes; }
int Voltaro_Dbus::getShellToBatteryVccRes(const QString &) { return shellToBatteryVccRes; }
ushort Voltaro_Dbus::getBatteryCyclesCount(const QString &) { return batteryCyclesCount; }
ushort Voltaro_Dbus::getBatteryMaxUnChangeTime(const QString &) { return batteryMaxUnChangeTime; }
uchar Voltaro_Dbus::getCellNum(const QString &) { return cellNum; }
QList<quint16> Voltaro_Dbus::getCellVoltage(const QString &) { return cellVoltage; }
qulonglong Voltaro_Dbus::getTime(const QString &) { return boardTime; }
qulonglong Voltaro_Dbus::getEqualization(const QString &) { return equalization; }
ushort Voltaro_Dbus::getHardwareVersion(const QString &) { return hardwareVersion; }
ushort Voltaro_Dbus::getSoftwareVersion(const QString &) { return softwareVersion; }
ushort Voltaro_Dbus::getMemoryMapVersion(const QString &) { return memoryMapVersion; }
QString Voltaro_Dbus::getPrefix(const QString &) { return serialPrefix; }
uint Voltaro_Dbus::getSerialNumber(const QString &) { return serialNumber; }
uchar Voltaro_Dbus::getTemperatureNumber(const QString &) { return temperatureNumber; }

QVariantList Voltaro_Dbus::getTemperatures(const QString &)
{
    // Each value is wrapped in a variant, so the caller receives a list of variants, not an array
    // of doubles.
    QVariantList out;
    out.reserve(temperatures.size());
    for (double t : temperatures)
        out.append(t);
    return out;
}

uint Voltaro_Dbus::getReceiveFrameCount(const QString &)
{
    // The cached count has 64 bits and the reply 32, so it wraps: 4294967301 is reported as 5.
    return uint(receiveFrameCount);
}

uchar Voltaro_Dbus::connectBms()
{
    // One button both connects and disconnects, and its caption tells which comes next. Without
    // this test a repeated connect request would disconnect the board.
    if (!showsLabel(ui.connent_bms_button, ConnectLabel))
        return 0;
    trigger(ui.connent_bms_button);
    return 1;
}

uchar Voltaro_Dbus::disconnectBms()
{
    if (!showsLabel(ui.connent_bms_button, DisconnectLabel))
        return 0;
    trigger(ui.connent_bms_button);
    return 1;
}

uchar Voltaro_Dbus::openPort(const QString &port, const QString &baud)
{
    // The combo box is read back right after the signal, so the slot that selects the port must
    // run directly, not queued.
    emit setComSelect(port);
    // Opening another port, or the same one at another rate, than was asked
    // for would mislead the caller.
    if (ui.com_select->currentText() != port)
        return 0;
    // A combo box that is not editable ignores a text it does not list, so reading it back shows
    // whether the rate was accepted.
    ui.baud_select->setCurrentText(baud);
    if (ui.baud_select->currentText() != baud)
        return 0;
    if (!showsLabel(ui.open_off_com_button, OpenLabel))
        return 0;
    trigger(ui.open_off_com_button);
    return 1;
}

uchar Voltaro_Dbus::closePort()
{
    if (!showsLabel(ui.open_off_com_button, CloseLabel))
        return 0;
    trigger(ui.open_off_com_button);
    return 1;
}

uchar Voltaro_Dbus::sleep()
{
    // This button has no second meaning to tell apart by caption, so the request is always passed
    // on. The other commands without a caption test work the same way.
    trigger(ui.sleep_button);
    return 1;
}

// With no slot connected, the signal returns false and nothing is downloaded.
uchar Voltaro_Dbus::downloadConfig(const QString &path)
{
    // Only a file the page applied whole may reach the board: in place of a
    // refused value the download would send the page's earlier one.
    if (!emit openConfig(path))
        return 0;
    trigger(ui.download_config_button);
    return 1;
}

uchar Voltaro_Dbus::voltageCal(const QString &vol)
{
    // Every check comes before the first edit is written, so a refused list leaves the form
    // untouched.
    if (vol.size() < shortestVoltageText)
        return 0;
    const QStringList parts = vol.split(QLatin1Char(','));
    // One value per cell is required: with cellNum 3, "3301,3302,3303" passes and "3301,3302" is
    // refused. Splitting yields at least one part, so while cellNum is still 0 every list is
    // refused.
    if (parts.size() != cellNum)
        return 0;
    for (const QString &part : parts) {
        if (part.size() > cellEditLength)
            return 0;
    }
    QGridLayout *grid = ui.cell_voltage_calibration;
    for (int i = 0; i < parts.size(); ++i) {
        // The edits are found by place, row 0 and column i for cell i, so the grid's layout must
        // keep the cell order. A column without a line edit is passed over.
        QLayoutItem *item = grid->itemAtPosition(0, i);
        auto *edit = item ? qobject_cast<QLineEdit *>(item->widget()) : nullptr;
        if (edit)
            edit->setText(parts.at(i));
    }
    trigger(ui.voltage_calibration_button);
    return 1;
}

uchar Voltaro_Dbus::currentOffset()
{
    trigger(ui.current_zero_button);
    return 1;
}

uchar Voltaro_Dbus::currentCal(int current)
{
    // The edit is filled before the click, so that the button's handler finds the new value there.
    ui.current_calibration_edit->setText(QString::number(current));
    trigger(ui.current_calibration_button);
    return 1;
}

uchar Voltaro_Dbus::saveConfig()
{
    trigger(ui.save_calibration_button);
    return 1;
}

uchar Voltaro_Dbus::timeCal()
{
    trigger(ui.time_calibration_button);
    return 1;
}

uchar Voltaro_Dbus::setSerial(const QString &prefix, uint serial)
{
    ui.prefix_edit->setText(prefix);
    ui.serial_number_edit->setText(QString::number(serial));
    trigger(ui.serial_number_calibration_button);
    return 1;
}

uchar Voltaro_Dbus::erasureLog()
{
    trigger(ui.erasure_log);
    return 1;
}

uchar Voltaro_Dbus::reboot()
{
    trigger(ui.reset_mcu_button);
    return 1;
}

uchar Voltaro_Dbus::factoryReset()
{
    trigger(ui.factory_reset_button);
    return 1;
}

uchar Voltaro_Dbus::saveBmsData(const QString &path)
{
    // An unconnected signal returns 0 too, which would claim a written file.
    if (!isSignalConnected(QMetaMethod::fromSignal(&Voltaro_Dbus::saveBmsChartsData)))
        return 0;
    // The store reports success as 0 and the bus caller expects 1, so the result is turned round;
    // any other code becomes 0.
    return emit saveBmsChartsData(path, testerName) == 0 ? 1 : 0;
}

uchar Voltaro_Dbus::deleteBmsData()
{
    // The signal returns nothing, so the 1 only says that the request was sent out.
    emit deleteBmsChartsData();
    return 1;
}

// The setters store values as given, without range checks or change signals; a caller sees a new
// value at its next read.
void Voltaro_Dbus::setTotalVoltage(uint value) { totalVoltage = value; }
void Voltaro_Dbus::setCurrent(int value) { current = value; }
void Voltaro_Dbus::setBatteryState(qulonglong value) { batteryState = value; }
void Voltaro_Dbus::setCapacityPercent(uchar value) { capacityPercent = value; }
void Voltaro_Dbus::setCapacitySurplus(uint value) { capacitySurplus = value; }
void Voltaro_Dbus::setCapacityFull(uint value) { capacityFull = value; }
void Voltaro_Dbus::setCapacityDesign(uint value) { capacityDesign = value; }
// D-Bus has no single-precision type, so temperatures are cached as doubles. Widening keeps the
// float's rounding: 25.1 reads back as about 25.1000004.
void Voltaro_Dbus::setTemperatureHigh(float value) { temperatureHigh = double(value); }
void Voltaro_Dbus::setTemperatureLow(float value) { temperatureLow = double(value); }
void Voltaro_Dbus::setTemperatureMos(float value) { temperatureMos = double(value); }
void Voltaro_Dbus::setShellToBatteryGndRes(int value) { shellToBatteryGndRes = value; }
void Voltaro_Dbus::setShellToBatteryVccRes(int value) { shellToBatteryVccRes = value; }
void Voltaro_Dbus::setBatteryCyclesCount(ushort value) { batteryCyclesCount = value; }
void Voltaro_Dbus::setBatteryMaxUnChangeTime(ushort value) { batteryMaxUnChangeTime = value; }
void Voltaro_Dbus::setCellNum(uchar value) { cellNum = value; }
void Voltaro_Dbus::setCellVoltage(const QList<quint16> &value) { cellVoltage = value; }
void Voltaro_Dbus::setTime(qulonglong value) { boardTime = value; }
void Voltaro_Dbus::setEqualization(qulonglong value) { equalization = value; }

void Voltaro_Dbus::setVersion(ushort hardware_version, ushort software_version, uchar memory_map_version)
{
    hardwareVersion = hardware_version;
    softwareVersion = software_version;
    memoryMapVersion = memory_map_version;
}

void Voltaro_Dbus::setSerialNumber(const QString &prefix, uint serial)
{
    serialPrefix = prefix;
    serialNumber = serial;
}

void Voltaro_Dbus::setTemperatureNumber(uchar value) { temperatureNumber = value; }

void Voltaro_Dbus::setTemperature(const QList<float> &value)
{
    // Clearing first makes the new list replace the old one, so a shorter list leaves no stale
    // readings behind. The separately set temperatureNumber is not adjusted to its length.
    temperatures.clear();
    for (float t : value)
        temperatures.append(double(t));
}

void Voltaro_Dbus::setReceiveFrameCount(qulonglong value) { receiveFrameCount = value; }
