#ifndef VALIDCONFIG_H
#define VALIDCONFIG_H

#include <QByteArray>
#include <QtGlobal>

// A configuration the parameter map of a memory-map version takes whole, so
// that a person trying the configuration page meets no refused values: each
// line_edit at the middle of its limits (or at a limit, when its field cannot
// hold the middle), each choice at its first option the field can hold.
namespace ValidConfig {

// The image in the map's byte order; empty when the version has no usable map.
QByteArray image(int mapVersion, quint32 *startAddress = nullptr);

// memory with that image at the map's start address, grown to hold it;
// memory as it was when the version has no usable map or the image does
// not lie within 16-bit addresses.
QByteArray placedIn(const QByteArray &memory, int mapVersion);

} // namespace ValidConfig

#endif
