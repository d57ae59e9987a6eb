// Time for the creation page to open a 1 MiB Intel-HEX firmware source
// (decode, contiguous image, CRC-32 label, hex view model), median of several
// runs, in milliseconds. The file is read from a temporary directory.

#include "createfileview.h"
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

QByteArray hexLine(quint8 type, quint16 offset, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(offset >> 8));
    bytes.append(char(offset & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (char c : bytes)
        sum += quint8(c);
    bytes.append(char(quint8(-sum)));
    return ':' + bytes.toHex().toUpper() + "\r\n";
}

QByteArray hexText(const QByteArray &image, quint32 base)
{
    QByteArray out;
    for (int at = 0; at < image.size(); at += recordSize) {
        const quint32 address = base + quint32(at);
        if (at == 0 || (address & 0xFFFF) == 0)
            out += hexLine(4, 0, QByteArray::fromHex(QByteArray::number(address >> 16, 16).rightJustified(4, '0')));
        out += hexLine(0, quint16(address & 0xFFFF), image.mid(at, recordSize));
    }
    return out + hexLine(1, 0, QByteArray());
}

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
    if (!file.open(QIODevice::WriteOnly) || file.write(hexText(image, 0x08000000)) < 0)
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
