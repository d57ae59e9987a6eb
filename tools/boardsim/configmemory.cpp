/*
 * Holds the configuration bytes next to a copy of the starting contents, which reset() brings
 * back. read() and write() check the address as an unsigned number, then cut the count at the end
 * of the memory, so a request that starts inside is served in part.
 */
#include "configmemory.h"

#include <algorithm>

namespace {

constexpr int maxSize = 0x10000;

} // namespace

ConfigMemory::ConfigMemory(int size, const QByteArray &startContents)
    : start_(startContents.isEmpty() ? fillPattern(size) : startContents.left(maxSize)),
      memory_(start_)
{
}

QByteArray ConfigMemory::read(quint32 address, int count) const
{
    // QByteArray::mid() takes a negative count as everything up to the end, so such counts are
    // refused here.
    if (count <= 0 || address >= quint32(memory_.size()))
        return QByteArray();
    return memory_.mid(int(address), count);
}

int ConfigMemory::write(quint32 address, const QByteArray &data)
{
    if (address >= quint32(memory_.size()))
        return 0;
    // In a memory of 100 bytes, writing 8 at address 96 stores 4.
    const int n = std::min(data.size(), memory_.size() - int(address));
    memory_.replace(int(address), n, data.constData(), n);
    return n;
}

void ConfigMemory::reset()
{
    memory_ = start_;
}

QByteArray ConfigMemory::fillPattern(int size)
{
    // A recognisable pattern, so that a read from the wrong address shows.
    size = std::clamp(size, 0, maxSize);
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + 3) & 0xFF);
    return out;
}

void ConfigMemory::setContents(const QByteArray &contents)
{
    // start_ stays as it was, so reset() still undoes this, including a change of size.
    memory_ = contents.left(maxSize);
}
