// A taobao.item.sku.get answer as the stock upload reads it back: a quantity comes only from
// the method's own answer naming the item and the SKU asked for, and it is never below zero;
// the text and a reading made earlier give the same.
#include "fuzzsupport.h"

#include "core/sync/stockuploadjob.h"
#include "core/top/topanswerreader.h"
#include "core/top/toptext.h"

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = DecodeTopAnswer(fuzz::bytes(data, size));
    const QString numIid = QStringLiteral("2001001");
    const QString skuId = QStringLiteral("4001002");
    const TopReading reading = TopAnswerReader::read(text);
    const std::optional<qint64> quantity = ReadSkuQuantity(reading, numIid, skuId);
    fuzz::check(quantity == ReadSkuQuantity(text, numIid, skuId),
                "the text and its reading disagree");
    if (!quantity)
        return 0;
    fuzz::check(*quantity >= 0, "a quantity below zero");
    fuzz::check(TopAnswerReader::isAnswerTo(reading, StockUploadJob::skuReadMethod(), numIid),
                "a quantity from another method's answer or another item");
    fuzz::check(reading.list.head.value(QStringLiteral("sku_id")).trimmed() == skuId,
                "a quantity for another SKU");
    fuzz::check(!ReadSkuQuantity(reading, numIid, QStringLiteral("4001003")),
                "the same answer read for another SKU");
    return 0;
}
