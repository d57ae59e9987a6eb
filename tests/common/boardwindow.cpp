/*
 * Drives the real application window against a simulated board. start() has to succeed before
 * pressOpen(), since `window` and `ui` are null until then.
 */
#include "boardwindow.h"

#include "appsettings.h"

#include <QSettings>
#include <QtTest>

BoardWindow::BoardWindow(const BoardSimOptions &options) : sim(options) {}

BoardWindow::~BoardWindow()
{
    // start() was not called or failed, so there is no engine to stop.
    if (!window)
        return;
    window->engine()->getPortHandle(CommThread::ClosePort);
    window->engine()->wait(5000);
}

bool BoardWindow::start(PageDialogs *dialogs)
{
    if (!sim.start())
        return false;
    {
        // The inner scope ends the QSettings object, which writes the file before the window is
        // made.
        QSettings s(AppSettings::filePath(), QSettings::IniFormat);
        s.clear();
        s.setValue(QStringLiteral("ports/extra"), QStringList{sim.portName()});
    }
    window = std::make_unique<BMS_Window>(nullptr, dialogs);
    ui = window->form();
    return true;
}

void BoardWindow::pressOpen(const QString &baud)
{
    QTest::mouseClick(ui->com_select, Qt::LeftButton);
    ui->com_select->setCurrentText(sim.portName());
    if (!baud.isEmpty())
        ui->baud_select->setCurrentText(baud);
    QTest::mouseClick(ui->open_off_com_button, Qt::LeftButton);
}
