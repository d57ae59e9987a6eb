#ifndef CONFIGIMAGE_H
#define CONFIGIMAGE_H

// The configuration image: the values of all parameters in map order, each
// in its byte_number bytes (1, 2, 4 or 8), in the map's byte order, with no
// header, gap or checksum. Values wider than their field are cut.

#include <QByteArray>
#include <QtGlobal>

#include "configparameter.h"
#include "configrefusal.h"

enum class ConfigImageResult {
    Complete,
    BadWidth, // a parameter's width is not 1, 2, 4 or 8
    TooShort, // the image ends before the map does
};

// Appends the low width bytes of v; other widths, and other byte-order flags
// for widths above 1, append nothing.
void packConfigValue(QByteArray &image, qint64 v, qint32 endian, int width);

// Widths 1 and 2 read unsigned, 4 signed; width 8 reads only the four bytes
// of the low half, signed. Any other width or flag, or a field that does
// not lie wholly inside the image, gives 0.
qint64 unpackConfigValue(const QByteArray &image, int offset, int width, qint32 endian);

// Sum of all byte_number fields: the length an upload asks for.
int configImageLength(const ConfigParameterList &list);

// Packs every parameter in the byte order of the first one.
QByteArray packConfigImage(const ConfigParameterList &list);

// Stores the image's values in the list's records through setValue, in the
// byte order of the first parameter, and stops at the first parameter whose
// width is unusable or whose field the image does not hold; the values
// stored before it stay. Values that records refuse go to refused.
ConfigImageResult unpackConfigImage(const QByteArray &image, const ConfigParameterList &list,
                                    ConfigRefusalList *refused = nullptr);

#endif
