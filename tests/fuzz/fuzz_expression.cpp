// Conversion expressions of the parameter maps. The first four bytes give the
// value of "num", the rest is the text.

#include "fuzzinput.h"

#include "configexpression.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const qint32 num = qFromLittleEndian<qint32>(data);
    evalConfigExpression(QString::fromUtf8(reinterpret_cast<const char *>(data + 4), int(size - 4)), num);
    return 0;
}
