#include "capacityvatemperaturetimeview.h"

#include "labelfitter.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QUrl>

namespace {

constexpr int clockIntervalMs = 1000;
constexpr qint32 resistanceNotReported = -1;
constexpr quint8 lowestOperationLevel = 1;

const QString clockFormat = QStringLiteral("yyyy-MM-dd  HH:mm:ss");

// A value's grid column widens with its text as far as the captions let it:
// the grid places the value at the form's size first, then the fitter draws
// it smaller where that room is still too narrow. Fitting again on every
// resize would shrink it further each time the captions took the room back.
void show(QLabel *label, const QString &text)
{
    // Most values repeat from one refresh to the next; fitting costs a layout
    // pass and text shaping, and the fitter refits on a resize itself.
    if (label->text() == text)
        return;
    label->setText(text);
    label->setFont(QFont());
    if (QLayout *grid = label->parentWidget()->layout())
        grid->activate();
    LabelFitter::fit(label);
}

QString temperatureText(float celsius)
{
    return QString::number(double(celsius), 'f', 1) + QStringLiteral("℃");
}

}

CapacityVATemperatureTimeView::CapacityVATemperatureTimeView(const Ui_MainWindow &form, QObject *parent)
    : QObject(parent), ui(form), throttle(form.total_voltage, [this] { showPendingTexts(); })
{
    clockTimer.setInterval(clockIntervalMs);
    connect(&clockTimer, &QTimer::timeout, this, &CapacityVATemperatureTimeView::timerDeal);
    clockTimer.start();
    // The clock writes into the form: it stops when the form goes away.
    connect(ui.local_time, &QObject::destroyed, &clockTimer, &QTimer::stop);

    ui.logo->setStyleSheet(QStringLiteral("image: url(:/Voltaro/Resources/Logo_VZ_2.png);"));
    // Connected by name, so that this library links without the app's widgets.
    connect(ui.logo, SIGNAL(clicked()), this, SLOT(onLogoClicked()));
}

void CapacityVATemperatureTimeView::onLogoClicked()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(makerHomePage)));
}

void CapacityVATemperatureTimeView::timerDeal()
{
    show(ui.local_time, QDateTime::currentDateTime().toString(clockFormat));
}

void CapacityVATemperatureTimeView::getTotalVoltage(quint32 millivolts)
{
    showText(ui.total_voltage, QString::number(millivolts * 0.001, 'f', 3) + QLatin1Char('V'));
}

void CapacityVATemperatureTimeView::getCurrent(qint32 milliamps)
{
    showText(ui.current, QString::number(milliamps * 0.001, 'f', 3) + QLatin1Char('A'));
}

void CapacityVATemperatureTimeView::getCapacityPercent(quint8 percent)
{
    showText(ui.remaining_capacity_percent, QString::number(percent) + QLatin1Char('%'));
}

void CapacityVATemperatureTimeView::getCapacitySurplus(quint32 mah)
{
    showText(ui.remaining_capacity, QString::number(mah) + QStringLiteral("mAh"));
}

void CapacityVATemperatureTimeView::getCapacityFull(quint32 mah)
{
    showText(ui.full_change_capacity, QString::number(mah) + QStringLiteral("mAh"));
}

void CapacityVATemperatureTimeView::getCapacityDesign(quint32 mah)
{
    showText(ui.designc_capacity, QString::number(mah) + QStringLiteral("mAh"));
}

void CapacityVATemperatureTimeView::getTemperatureHigh(float celsius)
{
    showText(ui.temp_high, temperatureText(celsius));
}

void CapacityVATemperatureTimeView::getTemperatureLow(float celsius)
{
    showText(ui.temp_low, temperatureText(celsius));
}

void CapacityVATemperatureTimeView::getTemperatureMos(float celsius)
{
    showText(ui.temp_mos, temperatureText(celsius));
}

// The board's clock is 32 bits wide; the upper half of the value is not time.
void CapacityVATemperatureTimeView::getBmsTime(quint64 secondsSinceEpoch)
{
    const quint32 seconds = quint32(secondsSinceEpoch);
    if (qint64(seconds) == boardSecondsShown)
        return;
    boardSecondsShown = seconds;
    showText(ui.bms_time, QDateTime::fromSecsSinceEpoch(qint64(seconds)).toString(clockFormat));
}

void CapacityVATemperatureTimeView::getShellToBatteryGndRes(qint32 resistance)
{
    showText(ui.shell_to_battery_gnd_res, resistanceText(resistance));
}

void CapacityVATemperatureTimeView::getShellToBatteryVccRes(qint32 resistance)
{
    showText(ui.shell_to_battery_vcc_res, resistanceText(resistance));
}

void CapacityVATemperatureTimeView::showText(QLabel *label, const QString &text)
{
    pendingTexts.insert(label, text);
    throttle.request();
}

void CapacityVATemperatureTimeView::showPendingTexts()
{
    for (auto it = pendingTexts.cbegin(); it != pendingTexts.cend(); ++it)
        show(it.key(), it.value());
    pendingTexts.clear();
}

QString CapacityVATemperatureTimeView::resistanceText(qint32 resistance)
{
    if (resistance == resistanceNotReported)
        return tr("NULL");
    return QString::number(resistance) + QLatin1Char('k');
}

void CapacityVATemperatureTimeView::getOperationLevel(quint8 level)
{
    const bool shown = level != lowestOperationLevel;
    ui.designc_capacity->setVisible(shown);
    ui.designc_capacity_name->setVisible(shown);
}
