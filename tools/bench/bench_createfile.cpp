// Time for the creation page to open a 1 MiB Intel-HEX firmware source
// (decode, contiguous image, CRC-32 label, hex view model), median of several
// runs, in milliseconds. The file is read from a temporary directory.

#include "createfileview.h"
#include "hexrecords.h"
#include "pagedialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int imageSize = 1024 * 1024;
constexpr int recordSize = 32;
constexpr int runs = 9;

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QByteArray image(imageSize, '\0');
    QRandomGenerator gen(1);
    for (char &c : image)
        c = char(gen.bounded(256));
    const QString path = dir.filePath(QStringLiteral("firmware.hex"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(hexFile(image, 0x08000000, recordSize, "\r\n")) < 0)
        return 1;
    file.close();

    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    PageDialogs dialogs;
    CreateFileView page(ui, dialogs);
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!page.openSource(path) || page.sourceImage() != image)
            return 1;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("open 1 MiB Intel-HEX source (%lld bytes of text): median %.1f ms, best %.1f ms\n",
                static_cast<long long>(QFile(path).size()), ms[ms.size() / 2], ms.front());
    return 0;
}
