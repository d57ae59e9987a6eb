// Packaging (encrypt and write) and unpacking (read and decrypt) throughput of
// a 1 MiB firmware image, median of several runs, in MiB/s. The file goes to a
// temporary directory, so the figures include the file system.

#include "packagecrc32.h"
#include "packagefile.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A multiple of 4, because the image is filled as 32-bit words: 1048576 / 4 = 262144 words cover
// it exactly.
constexpr int imageSize = 1024 * 1024;
// Odd, so that the sorted rates have one middle entry: index 21 / 2 = 10, with ten on each side.
constexpr int runs = 21;

// Times each run on its own and takes the middle rate, so a few slow runs shift the result little.
// One run handles imageSize bytes: 5 ms for 1 MiB gives 200 MiB/s.
double medianMiBps(const std::function<void()> &work)
{
    std::vector<double> rates;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        rates.push_back(double(imageSize) / (1024.0 * 1024.0) / seconds);
    }
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("bench.kqp"));

    QByteArray image(imageSize, Qt::Uninitialized);
    // The fixed seed gives the same image on every start.
    QRandomGenerator rng(12345);
    rng.fillRange(reinterpret_cast<quint32 *>(image.data()), imageSize / 4);

    PackageFile out;
    out.header.file_version = PackageFormat::currentVersion;
    out.header.file_type = quint32(PackageFileType::Program);
    out.header.data_length = imageSize;
    out.payload = image;
    out.setPassword(QStringLiteral("bench"));

    PackageFile in;
    in.setPassword(QStringLiteral("bench"));

    bool ok = true;
    // After a first failure the && skips the call, so later runs time nothing; the check below
    // then returns before such rates are printed.
    const double pack = medianMiBps([&] { ok = ok && out.writeFile(path) == 0; });
    // Needs the file that the last packaging run left at path.
    const double unpack = medianMiBps([&] { ok = ok && in.readFile(path) == 0; });
    quint32 crc = 0;
    const double checksum = medianMiBps([&] { crc = packageCrc32(image); });
    if (!ok || in.payload != image || crc != out.crc32()) {
        std::fprintf(stderr, "round trip failed\n");
        return 1;
    }

    std::printf("image %d bytes, median of %d runs\n", imageSize, runs);
    std::printf("package (CRC, AES-128 encrypt, write): %8.1f MiB/s\n", pack);
    std::printf("unpack  (read, AES-128 decrypt):       %8.1f MiB/s\n", unpack);
    std::printf("packageCrc32 alone:                    %8.1f MiB/s\n", checksum);
    return 0;
}
