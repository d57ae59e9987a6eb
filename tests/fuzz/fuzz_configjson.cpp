// Configuration files in JSON, read against a parameter map.

#include "fuzzmap.h"

#include "configfileformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ConfigMap *model = FuzzMap::loaded();
    if (model->loadDataJson(FuzzInput::writeFile(FuzzInput::bytes(data, size), ".json")) != 0)
        return 0;
    const qint32 boardType = model->readDataBoardType(ConfigFileFormat::Json);
    const ConfigParameterList values = model->readDataValues(ConfigFileFormat::Json, boardType);
    // Exactly one of the two must hold: values came back, or an error text says why not. No values
    // without an error, or values alongside one, aborts the run.
    if (values.isEmpty() == model->dataError().isEmpty())
        __builtin_trap();
    return 0;
}
