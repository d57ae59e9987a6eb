// Configuration files in XML, read against a parameter map.

#include "fuzzmap.h"

#include "configfileformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ConfigMap *model = FuzzMap::loaded();
    if (model->loadDataXml(FuzzInput::writeFile(FuzzInput::bytes(data, size), ".xml")) != 0)
        return 0;
    const qint32 boardType = model->readDataBoardType(ConfigFileFormat::Xml);
    const ConfigParameterList values = model->readDataValues(ConfigFileFormat::Xml, boardType);
    // Equal emptiness means either no values and no error, or values together with an error. Each
    // breaks the rule that a read gives values or else a reason.
    if (values.isEmpty() == model->dataError().isEmpty())
        __builtin_trap();
    return 0;
}
