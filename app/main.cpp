/*
 * Starts the application: sets the process-wide Qt options, builds the window, runs the event loop
 * and returns its exit code. A first argument of "isTester" switches the window to tester mode
 * before it is shown.
 */
#include "bms_window.h"
#include "fontfallback.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    // Both attributes have to be set before the QApplication exists to take effect.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF8"));
    const QString title = QStringLiteral("Voltaro - Kestrune Tech,Co.,Ltd");
    const QString version = QStringLiteral("V0.8.11");

    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Voltaro/Resources/ico.png")));
    FontFallback::install();

    // Declared outside the block so that the window is destroyed at the block's end, while the
    // QApplication still lives. The signal object, made last, goes first.
    int result;
    {
        BMS_Window window;
        const QStringList args = QApplication::arguments();
        // Entry 0 is the program's own name.
        if (args.size() > 1 && args.at(1) == QLatin1String("isTester"))
            window.enterTesterMode();
        window.setVoltaroSoftVersion(title, version);
        window.setWindowTitle(title);
        window.show();
        // kill, Ctrl+C and a closed terminal end the program as closing the
        // window does; a modal box open then ends with the loop.
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::received, &window, [&window] {
            window.closeWithoutQuestion();
            QCoreApplication::quit();
        });
        result = app.exec();
    }
    return result;
}
