// The version marker scan over a program file: any bytes give "0" or four numbers of
// 0..65535.
#include "fuzzsupport.h"

#include "core/shell/programversion.h"

#include <QStringList>

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString v = ProgramVersion::parse(fuzz::bytes(data, size));
    if (v == QStringLiteral("0"))
        return 0;
    const QStringList parts = v.split(QLatin1Char('.'));
    fuzz::check(parts.size() == 4, "a version without four parts");
    for (const QString &p : parts) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        fuzz::check(ok && n <= 65535 && p == QString::number(n), "a part out of range");
    }
    return 0;
}
