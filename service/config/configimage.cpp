/*
 * Turns a parameter list into one contiguous byte string and back. A field's place is the sum of
 * the widths before it: packing gets this by appending, unpacking by a running offset, so both
 * directions must walk the same list in the same order. The single-value functions convert one
 * field; the list functions add the loop and take one byte order for the whole image. No state is
 * kept between calls, as the values live in the shared records.
 */
#include "configimage.h"

#include "parametermapformat.h"

namespace {

bool usableWidth(int width)
{
    return width == 1 || width == 2 || width == 4 || width == 8;
}

// Without the cast a byte of 0x80 or more would sign-extend where char is signed, and would set
// all the higher bits once readUnsigned ors it in.
quint8 byteAt(const QByteArray &image, int offset)
{
    return static_cast<quint8>(image.at(offset));
}

// count bytes from offset as an unsigned number in the given byte order.
quint64 readUnsigned(const QByteArray &image, int offset, int count, qint32 endian)
{
    quint64 v = 0;
    for (int i = 0; i < count; ++i) {
        // Takes the most significant byte first in either order: for two bytes at offset 4,
        // big-endian reads 4 then 5, little-endian 5 then 4.
        const int at = endian == ParameterMapFormat::BigEndian ? offset + i : offset + count - 1 - i;
        v = (v << 8) | byteAt(image, at);
    }
    return v;
}

} // namespace

void packConfigValue(QByteArray &image, qint64 v, qint32 endian, int width)
{
    const quint64 u = quint64(v);
    // A single byte has no order, so it is handled before the flag is looked at.
    if (width == 1) {
        image.append(char(u & 0xFF));
        return;
    }
    if (!usableWidth(width))
        return;
    if (endian == ParameterMapFormat::BigEndian) {
        for (int i = width - 1; i >= 0; --i)
            image.append(char((u >> (8 * i)) & 0xFF));
    } else if (endian == ParameterMapFormat::LittleEndian) {
        for (int i = 0; i < width; ++i)
            image.append(char((u >> (8 * i)) & 0xFF));
    }
}

qint64 unpackConfigValue(const QByteArray &image, int offset, int width, qint32 endian)
{
    if (!usableWidth(width) || offset < 0 || offset > image.size() - width)
        return 0;
    if (width == 1)
        return byteAt(image, offset);
    if (endian != ParameterMapFormat::BigEndian && endian != ParameterMapFormat::LittleEndian)
        return 0;
    if (width == 2)
        return qint64(readUnsigned(image, offset, 2, endian));
    // Widths 4 and 8: the four bytes of the low half, sign-extended.
    const int low = (width == 8 && endian == ParameterMapFormat::BigEndian) ? offset + 4 : offset;
    // The step through qint32 carries the sign up: the bytes FF FF FF FE, big-endian, give -2 and
    // not 4294967294.
    return qint64(qint32(quint32(readUnsigned(image, low, 4, endian))));
}

int configImageLength(const ConfigParameterList &list)
{
    int length = 0;
    for (const QSharedPointer<ConfigParameter> &p : list)
        length += p->byteNumber;
    return length;
}

QByteArray packConfigImage(const ConfigParameterList &list)
{
    QByteArray image;
    if (list.isEmpty())
        return image;
    const qint32 endian = list.first()->endian;
    for (const QSharedPointer<ConfigParameter> &p : list)
        packConfigValue(image, p->value, endian, p->byteNumber);
    return image;
}

ConfigImageResult unpackConfigImage(const QByteArray &image, const ConfigParameterList &list,
                                    ConfigRefusalList *refused)
{
    if (list.isEmpty())
        return ConfigImageResult::Complete;
    const qint32 endian = list.first()->endian;
    int offset = 0;
    for (const QSharedPointer<ConfigParameter> &p : list) {
        const int width = p->byteNumber;
        if (!usableWidth(width))
            return ConfigImageResult::BadWidth;
        if (offset > image.size() - width)
            return ConfigImageResult::TooShort;
        const qint64 v = unpackConfigValue(image, offset, width, endian);
        // A refused value does not end the walk, because the next field's offset does not depend
        // on it.
        if (!p->setValue(v) && refused)
            refused->append({p, v});
        offset += width;
    }
    return ConfigImageResult::Complete;
}
