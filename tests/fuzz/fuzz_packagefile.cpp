// Packaged program and configuration files, read from disk and decrypted.

#include "fuzzinput.h"

#include "packagecrc32.h"
#include "packagefile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Built once and used for each input, so the object carries its state from one run into the
    // next.
    static PackageFile *package = [] {
        auto *p = new PackageFile;
        p->setPassword(QStringLiteral("fuzz"));
        return p;
    }();
    const QByteArray input = FuzzInput::bytes(data, size);
    if (package->readFile(FuzzInput::writeFile(input, ".kqp")) == PackageFile::Ok) {
        // The decrypted payload may be shorter than the length the header gives, but not longer.
        if (quint32(package->payload.size()) > package->dataLength())
            __builtin_trap();
        packageCrc32(package->payload);
        PackageFileHeader::decodeText(package->header.hardware_type);
        PackageFileHeader::decodeText(package->header.explain);
    }
    if (const std::optional<PackageFileHeader> header = PackageFileHeader::fromBytes(input)) {
        // A header that parses must serialise to the very bytes it was read from.
        if (header->toBytes() != input.left(PackageFormat::fieldsSize))
            __builtin_trap();
    }
    return 0;
}
