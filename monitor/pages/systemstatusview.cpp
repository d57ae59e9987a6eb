#include "systemstatusview.h"

#include "labelfitter.h"

#include <QGridLayout>
#include <QLabel>

namespace {

constexpr quint8 version4Layout = 4;
constexpr int tileWidth = 50;
constexpr int tileColumnWidth = 57;
constexpr int ledSize = 20;

// LEDs per grid row; the default grid has its LEDs in the even columns, the
// version-4 grid in the odd ones.
constexpr int defaultLedsPerRow = 6;
constexpr int version4LedsPerRow = 8;

const QString noTemperature = QStringLiteral("--.-℃");

}

SystemStatusView::SystemStatusView(const Ui_MainWindow &form, QObject *parent)
    : QObject(parent),
      ui(form),
      temperatureThrottle(form.scroll_area_widget_contents_temp, [this] { showTemperatures(); }),
      grayLed(QStringLiteral(":/Voltaro/Resources/gray_round.png")),
      greenLed(QStringLiteral(":/Voltaro/Resources/green_round.png"))
{
    ui.system_status_layout_KQB29_widget->hide();
    ui.system_status_layout_widget->show();
    // The version-4 grid's English texts are wider than their cells; its
    // four rows have the height of two lines each.
    for (QLabel *label : ui.system_status_layout_KQB29_widget->findChildren<QLabel *>())
        LabelFitter::watch(label, 2);
}

void SystemStatusView::setTemperatureData(const QList<float> &celsius)
{
    if (celsius.size() != sensorCount)
        return;
    latestCelsius = celsius;
    temperatureThrottle.request();
}

void SystemStatusView::showTemperatures()
{
    // The sensor count may have changed since these temperatures came.
    if (latestCelsius.size() != tileValueLabels.size())
        return;
    for (int i = 0; i < latestCelsius.size(); ++i)
        tileValueLabels.at(i)->setText(QString::number(double(latestCelsius.at(i)), 'f', 1) + QStringLiteral("℃"));
}

void SystemStatusView::setTempNumber(quint8 count)
{
    if (count == sensorCount)
        return;
    sensorCount = count;

    // Deleting a widget also takes it out of the grid.
    qDeleteAll(tileValueLabels);
    qDeleteAll(tileIndexLabels);
    tileValueLabels.clear();
    tileIndexLabels.clear();

    ui.scroll_area_widget_contents_temp->setMinimumWidth(count * tileColumnWidth);
    QGridLayout *grid = ui.scroll_area_widget_contents_temp_view;
    for (int i = 0; i < count; ++i) {
        auto *value = new QLabel(noTemperature);
        auto *index = new QLabel(QString::number(i + 1));
        for (QLabel *label : {value, index}) {
            label->setAlignment(Qt::AlignCenter);
            label->setMinimumWidth(tileWidth);
            label->setMaximumWidth(tileWidth);
        }
        grid->addWidget(value, 0, i, Qt::AlignVCenter);
        grid->addWidget(index, 1, i, Qt::AlignVCenter);
        tileValueLabels.append(value);
        tileIndexLabels.append(index);
    }
}

void SystemStatusView::getBatteryState(quint64 state)
{
    if (stateShown && state == shownState)
        return;
    stateShown = true;
    shownState = state;
    const bool version4 = memoryMapVersion == version4Layout;
    const QList<QLabel *> &leds = version4 ? version4Leds : defaultLeds;
    for (int i = 0; i < leds.size(); ++i) {
        const int bit = version4 ? ledBitTableV4[i] : ledBitTable[i];
        const QPixmap &image = (state >> bit) & 1U ? greenLed : grayLed;
        // Every base-information reply brings the state: only a changed LED is repainted.
        if (leds.at(i)->pixmap(Qt::ReturnByValue).cacheKey() != image.cacheKey())
            leds.at(i)->setPixmap(image);
    }
}

void SystemStatusView::getVersion(quint16, quint16, quint8 mapVersion)
{
    if (mapVersion != memoryMapVersion)
        rebuildStatusLeds(mapVersion);
}

void SystemStatusView::rebuildStatusLeds(quint8 version)
{
    memoryMapVersion = version;
    stateShown = false;
    const bool version4 = version == version4Layout;
    ui.system_status_layout_widget->setVisible(!version4);
    ui.system_status_layout_KQB29_widget->setVisible(version4);

    QList<QLabel *> &leds = version4 ? version4Leds : defaultLeds;
    // The LEDs of an earlier build go, so that no stale LED stays under the
    // new ones.
    qDeleteAll(leds);
    leds.clear();

    QGridLayout *grid = version4 ? ui.system_status_layout_KQB29 : ui.system_status_layout;
    const int count = version4 ? int(ledBitTableV4.size()) : int(ledBitTable.size());
    const int perRow = version4 ? version4LedsPerRow : defaultLedsPerRow;
    const int firstColumn = version4 ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        auto *led = new QLabel;
        led->setPixmap(grayLed);
        led->setScaledContents(true);
        led->setMinimumSize(ledSize, ledSize);
        led->setMaximumSize(ledSize, ledSize);
        grid->addWidget(led, i / perRow, firstColumn + 2 * (i % perRow));
        leds.append(led);
    }
}
