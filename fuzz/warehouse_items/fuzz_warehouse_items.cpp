// A taobao.items.inventory.get answer as the warehouse download reads it: either every item it
// yields has a plain numeric id, or it yields nothing with a reason.
#include "fuzzsupport.h"

#include "core/base/money.h"
#include "core/target/warehousedownload.h"
#include "core/top/topanswerreader.h"
#include "core/top/toptext.h"

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<WarehouseItem> items(1);
    QString reason;
    const bool ok = ReadWarehouseItems(
        TopAnswerReader::read(DecodeTopAnswer(fuzz::bytes(data, size))), &items, &reason);
    fuzz::check(ok == reason.isEmpty(), "a reason without a failure, or none with one");
    if (!ok)
        fuzz::check(items.empty(), "items from an answer that could not be read");
    for (const WarehouseItem &item : items) {
        const auto id = ParseCount(item.numIid);
        fuzz::check(id && item.numIid == QString::number(*id), "an id that is no plain number");
        fuzz::check(item.num >= 0 && item.priceCents >= 0 && item.validThru >= 0,
                    "a negative count or price");
    }
    return 0;
}
