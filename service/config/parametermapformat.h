#ifndef PARAMETERMAPFORMAT_H
#define PARAMETERMAPFORMAT_H

// Parameter map files ":/Voltaro/config_limit_<board type>.xml": element
// names and fixed texts. The map's byte order applies to every multi-byte
// value of the configuration image.

#include <QString>
#include <QtGlobal>

namespace ParameterMapFormat {

inline QString resourcePath(int boardType)
{
    return QStringLiteral(":/Voltaro/config_limit_%1.xml").arg(boardType);
}

enum Endian : qint32 {
    BigEndian = 0,
    LittleEndian = 1,
};

constexpr char rootTag[] = "config_limit";
constexpr char startAddressTag[] = "start_address";
constexpr char endianTag[] = "endian";
constexpr char mapTag[] = "config_map";
constexpr char littleEndianText[] = "LITTLE_ENDIAN";
constexpr char bigEndianText[] = "BIG_ENDIAN";

constexpr char nameTag[] = "name";
constexpr char englishNameTag[] = "english_name";
constexpr char byteNumberTag[] = "byte_number";
constexpr char typeTag[] = "type";
constexpr char maxTag[] = "max";
constexpr char minTag[] = "min";
constexpr char numToDisplayTag[] = "num_to_display";
constexpr char displayToNumTag[] = "display_to_num";
constexpr char unitTag[] = "unit";
constexpr char itemsTag[] = "items";
constexpr char tipTag[] = "tip";
constexpr char englishTipTag[] = "english_tip";
constexpr char lineEditText[] = "line_edit";
constexpr char comboBoxText[] = "combo_box";

} // namespace ParameterMapFormat

#endif
