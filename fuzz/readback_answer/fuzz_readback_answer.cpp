// A taobao.items.list.get answer as the read-back after an upload compares it: every row of
// the batch gets exactly one result or the answer is refused whole; a value that is no count
// or price never passes for the shop's, and a row said to hold what was sent really does.
#include "fuzzsupport.h"

#include "core/base/money.h"
#include "core/sync/readbackrows.h"
#include "core/top/topanswerreader.h"
#include "core/top/toptext.h"

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = DecodeTopAnswer(fuzz::bytes(data, size));
    const TopReading reading = TopAnswerReader::read(text);
    QList<ReadBackRow> rows;
    const auto add = [&rows](const char *numIid, const char *skuId, ReadBackField field,
                             const char *sent) {
        ReadBackRow r;
        r.numIid = QString::fromLatin1(numIid);
        r.skuId = QString::fromLatin1(skuId);
        r.field = field;
        r.sent = QString::fromLatin1(sent);
        rows.append(r);
    };
    add("2001001", "", ReadBackField::Quantity, "5");
    add("2001002", "4001002", ReadBackField::Quantity, "7");
    add("2001001", "", ReadBackField::Price, "12.5");
    add("2001002", "4001002", ReadBackField::Price, "9.90");

    QList<ReadBackResult> results;
    QString reason;
    if (!CompareReadBack(reading, rows, &results, &reason)) {
        fuzz::check(results.isEmpty(), "a refused answer added results");
        fuzz::check(!reason.isEmpty(), "a refused answer without a reason");
        return 0;
    }
    fuzz::check(results.size() == rows.size(), "not one result per row");
    fuzz::check(TopAnswerReader::isAnswerTo(reading, ReadBackMethod()),
                "results from another method's answer");
    for (qsizetype i = 0; i < results.size(); ++i) {
        const ReadBackResult &r = results.at(i);
        if (r.check != RowCheck::Same) {
            fuzz::check(!r.shop.isEmpty(), "a differing row without the shop's value");
            continue;
        }
        if (r.row.field == ReadBackField::Quantity)
            fuzz::check(ParseCount(r.shop) == ParseCount(r.row.sent), "same but not equal");
        else
            fuzz::check(Money::parseCents(r.shop) == Money::parseCents(r.row.sent),
                        "same price but not equal");
    }
    return 0;
}
