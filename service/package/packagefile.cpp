/*
 * Loads a packaged file into a plain header and payload, and writes the pair back encrypted.
 * setPassword derives the AES key that both directions use. Reading goes from magic to header to
 * size limit before a byte is decrypted; writing recomputes the checksum, fills the header up to
 * its full size and encrypts the payload behind it. The zero padding cannot be told from data, so
 * data_length, which writeFile takes as the caller left it, is what marks the end of the payload
 * for a reader.
 */
#include "packagefile.h"

#include "packagecrc32.h"
#include "packageheadercheck.h"
#include "appsettings.h"

// Crypto++ keeps MD5 in its weak-algorithm namespace and warns on md5.h unless this is defined
// before the include.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/aes.h>
#include <crypto++/md5.h>
#include <crypto++/modes.h>

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>

const QString PackageFile::defaultKeyPhrase = QStringLiteral("QuarnValeBmsKey1");

PackageFile::PackageFile()
{
    qDebug() << "AES Parameters: ";
    qDebug() << "Algorithm name : " << CryptoPP::AES::StaticAlgorithmName();
    qDebug() << "Block size : " << int(CryptoPP::AES::BLOCKSIZE) * 8;
    qDebug() << "Min key length : " << int(CryptoPP::AES::MIN_KEYLENGTH) * 8;
    qDebug() << "Max key length : " << int(CryptoPP::AES::MAX_KEYLENGTH) * 8;
}

QString PackageFile::keyPhrase()
{
    QSettings s(AppSettings::filePath(), QSettings::IniFormat);
    const QString phrase = s.value(QStringLiteral("package/keyPhrase"), defaultKeyPhrase).toString();
    // setPassword indexes the phrase up to position 15, so a shorter one would be read past its
    // end.
    if (phrase.size() != PackageFormat::keySize) {
        qWarning() << "package/keyPhrase is not 16 characters; using the built-in phrase";
        return defaultKeyPhrase;
    }
    return phrase;
}

void PackageFile::setPassword(const QString &password)
{
    quint8 buffer[PackageFormat::keySize];
    const QString phrase = keyPhrase();
    // A 6-character password fills bytes 0 to 5, and bytes 6 to 15 come from the phrase at those
    // same positions. An empty password leaves the phrase alone.
    for (int i = 0; i < PackageFormat::keySize; ++i) {
        const QString &source = i < password.size() ? password : phrase;
        const ushort unit = source.at(i).unicode();
        buffer[i] = unit <= 0xFF ? quint8(unit) : 0;
    }
    CryptoPP::Weak1::MD5().CalculateDigest(aesKey.data(), buffer, sizeof buffer);
}

qint32 PackageFile::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return OpenFailed;
    // The header first, so that a large file of another kind is not loaded whole.
    const QByteArray head = file.read(PackageFormat::headerSize);
    // Tested before the length, so a 4-byte file gives NotPackage, while a 200-byte file with the
    // right magic gives Truncated.
    if (!PackageFileHeader::startsWithMagic(head))
        return NotPackage;
    const std::optional<PackageFileHeader> parsed = PackageFileHeader::fromBytes(head);
    if (!parsed || head.size() < PackageFormat::headerSize)
        return Truncated;
    // Checked before the payload is read, so that a huge file costs nothing.
    const qint64 longest = PackageFormat::headerSize + PackageHeaderCheck::maxPayloadSize;
    if (file.size() > longest)
        return TooLong;
    // Blocks past data_length would be cut off after decryption: they are not read.
    const qint64 blocksWanted = (qint64(parsed->data_length) + PackageFormat::blockSize - 1) / PackageFormat::blockSize;
    const QByteArray cipher =
        file.read(qMin(blocksWanted * PackageFormat::blockSize, PackageHeaderCheck::maxPayloadSize));
    file.close();

    // A trailing part shorter than a block is ignored.
    const int blocks = cipher.size() / PackageFormat::blockSize;
    QByteArray plain(blocks * PackageFormat::blockSize, Qt::Uninitialized);
    if (blocks > 0) {
        CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption aes(aesKey.data(), aesKey.size());
        aes.ProcessData(reinterpret_cast<CryptoPP::byte *>(plain.data()),
                        reinterpret_cast<const CryptoPP::byte *>(cipher.constData()), std::size_t(plain.size()));
    }
    // Drops the padding: 32 decrypted bytes with a data_length of 20 become 20. If the file holds
    // fewer bytes than data_length, the payload stays shorter and the result is still Ok.
    if (parsed->data_length < quint32(plain.size()))
        plain.truncate(int(parsed->data_length));

    header = *parsed;
    payload = plain;
    return Ok;
}

qint32 PackageFile::writeFile(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed write
    // leaves an existing package as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return OpenFailed;

    // Covers the payload without its zero padding, so a reader must cut the decrypted data to
    // data_length before comparing.
    header.crc32 = packageCrc32(payload);

    QByteArray out = header.toBytes();
    auto *random = QRandomGenerator::global();
    // toBytes gives 130 bytes; the other 126 are random filler that fromBytes does not look at.
    while (out.size() < PackageFormat::headerSize)
        out.append(char(random->generate() & 0xFF));

    const int blocks = (payload.size() + PackageFormat::blockSize - 1) / PackageFormat::blockSize;
    if (blocks > 0) {
        QByteArray padded = payload;
        padded.append(blocks * PackageFormat::blockSize - payload.size(), '\0');
        out.resize(PackageFormat::headerSize + padded.size());
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption aes(aesKey.data(), aesKey.size());
        aes.ProcessData(reinterpret_cast<CryptoPP::byte *>(out.data() + PackageFormat::headerSize),
                        reinterpret_cast<const CryptoPP::byte *>(padded.constData()), std::size_t(padded.size()));
    }

    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return WriteFailed;
    }
    return file.commit() ? Ok : WriteFailed;
}
