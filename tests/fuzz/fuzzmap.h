#ifndef FUZZMAP_H
#define FUZZMAP_H

// A small parameter map, so that configuration files have parameters to fill.

#include "fuzzinput.h"

#include "configmap.h"

namespace FuzzMap {

// Parameters a and b (line edits 0..100), c (a choice of 0 or 1), d twice.
inline ConfigMap *loaded()
{
    static ConfigMap *model = [] {
        const QByteArray lineEdit = "<byte_number>1</byte_number><type>line_edit</type><max>100</max><min>0</min>";
        const QByteArray map =
            "<config_limit><sys_config><start_address>0x10</start_address><endian>LITTLE_ENDIAN</endian>"
            "</sys_config><config_map><p><name>a</name>" + lineEdit + "</p><p><name>b</name>" + lineEdit + "</p>"
            "<p><name>c</name><byte_number>1</byte_number><type>combo_box</type><items>"
            "<item_1><name>off</name><value>0</value></item_1><item_2><name>on</name><value>1</value></item_2>"
            "</items></p><p><name>d</name>" + lineEdit + "</p><p><name>d</name>" + lineEdit + "</p>"
            "</config_map></config_limit>";
        auto *m = new ConfigMap;
        m->loadLimitXml(FuzzInput::writeFile(map, ".map.xml"));
        m->parseLimit();
        return m;
    }();
    return model;
}

} // namespace FuzzMap

#endif
