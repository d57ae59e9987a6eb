// Parameter maps: parsed into parameters, whose expressions are evaluated and
// whose values are packed into a configuration image and read back.

#include "fuzzinput.h"

#include "configexpression.h"
#include "configimage.h"
#include "configmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ConfigMap model;
    if (model.loadLimitXml(FuzzInput::writeFile(FuzzInput::bytes(data, size), ".xml")) != 0)
        return 0;
    const ConfigParameterList list = model.parseLimit();
    for (const QSharedPointer<ConfigParameter> &p : list) {
        evalConfigExpression(p->numToDisplay, qint32(p->max));
        evalConfigExpression(p->displayToNum, qint32(p->min));
    }
    const QByteArray image = packConfigImage(list);
    if (unpackConfigImage(image, list) == ConfigImageResult::Complete && image.size() != configImageLength(list))
        __builtin_trap();
    return 0;
}
