// A skus.custom.get answer as the download by SKU merchant codes reads it: either every id it
// yields is a trimmed number, named once, or it yields nothing with a reason.
#include "fuzzsupport.h"

#include "core/base/money.h"
#include "core/target/skuitemids.h"
#include "core/top/toptext.h"

#include <QSet>

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList ids{QStringLiteral("stale")};
    QString reason;
    const bool ok = ReadSkuItemIds(DecodeTopAnswer(fuzz::bytes(data, size)), &ids, &reason);
    fuzz::check(ok == reason.isEmpty(), "a reason without a failure, or none with one");
    if (!ok)
        fuzz::check(ids.isEmpty(), "ids from an answer that could not be read");
    const QSet<QString> unique(ids.begin(), ids.end());
    fuzz::check(unique.size() == ids.size(), "an id named twice");
    for (const QString &id : std::as_const(ids))
        fuzz::check(ParseCount(id) && id == QString::number(*ParseCount(id)),
                    "an id that is no number in its plain form");
    return 0;
}
