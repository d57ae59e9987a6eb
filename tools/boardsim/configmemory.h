#ifndef CONFIGMEMORY_H
#define CONFIGMEMORY_H

#include <QByteArray>
#include <QtGlobal>

// The board's configuration memory, addressed from 0 with 16-bit addresses.
// Reads and writes outside it are cut to the part that lies inside.
class ConfigMemory
{
public:
    // size bytes of a fill pattern, or startContents when it is not empty.
    explicit ConfigMemory(int size, const QByteArray &startContents = QByteArray());

    QByteArray read(quint32 address, int count) const;
    // Returns the number of bytes stored.
    int write(quint32 address, const QByteArray &data);

    const QByteArray &contents() const { return memory_; }
    void setContents(const QByteArray &contents);
    // Back to the contents the board started with.
    void reset();

    // The byte at address a is a * 7 + 3, cut to 0..0x10000 bytes.
    static QByteArray fillPattern(int size);

private:
    QByteArray start_;
    QByteArray memory_;
};

#endif
