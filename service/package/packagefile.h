#ifndef PACKAGEFILE_H
#define PACKAGEFILE_H

#include "packagefileheader.h"

#include <QByteArray>
#include <QString>

#include <array>

// Reads and writes packaged files (layout in packagefileheader.h). The header
// and the plain payload are open for the caller to fill or read; the key comes
// from setPassword, which must be called before every read and write.
//
// Settings: "package/keyPhrase", the 16-character phrase the password is laid
// over before hashing. Files open only under the phrase they were written with.
class PackageFile
{
public:
    // Results of readFile and writeFile.
    enum Result : qint32 {
        Ok = 0,
        OpenFailed = -1,  // cannot open for reading, or create/truncate for writing
        NotPackage = -2,  // the file does not start with the magic
        Truncated = -3,   // shorter than the 256-byte header
        WriteFailed = -4, // open succeeded but the bytes did not all reach the disk
        TooLong = -5,     // longer than the header and the largest payload
    };

    using Key = std::array<quint8, PackageFormat::keySize>;

    static const QString defaultKeyPhrase;

    PackageFile();

    // key = MD5 of the key phrase overwritten from its start by the password,
    // one byte per UTF-16 unit (units above 0xFF give 0), at most 16 units.
    void setPassword(const QString &password);
    const Key &key() const { return aesKey; }

    // On anything but Ok the header and payload are unchanged. A wrong password
    // is not detected here: the payload then fails packageCrc32 against crc32.
    // Only the blocks that hold data_length bytes are read.
    qint32 readFile(const QString &path);
    // Sets header.crc32 from the payload, then writes the file atomically.
    qint32 writeFile(const QString &path);

    quint32 fileVersion() const { return header.file_version; }
    quint32 hardwareVersion() const { return header.hardware_version; }
    quint32 softwareVersion() const { return header.software_version; }
    quint32 startAddress() const { return header.start_address; }
    quint32 dataLength() const { return header.data_length; }
    quint32 crc32() const { return header.crc32; }
    quint32 fileTime() const { return header.file_time; }

    PackageFileHeader header;
    QByteArray payload;

private:
    static QString keyPhrase();

    Key aesKey{};
};

#endif
