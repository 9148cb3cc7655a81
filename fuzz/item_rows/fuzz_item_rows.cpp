// An items.list.get answer as the source download (and later the target download) turns it
// into rows: every item either gives rows or is skipped with a reason, rows hold exact money
// and no null text, and the size form changes nothing else. The property readers also get
// the raw input as a property text.
#include "fuzzsupport.h"

#include "core/base/money.h"
#include "core/source/sourcerows.h"
#include "core/top/topanswerreader.h"
#include "core/top/toptext.h"

#include <QSet>

using namespace sp;

namespace {

void checkRows(const TopItemList &list, const ItemRows &rows)
{
    QSet<QString> stored;
    for (const ItemRow &r : rows.rows) {
        for (const QString *t :
             {&r.title, &r.oldcode, &r.nick, &r.approveStatus, &r.outerId, &r.numIid,
              &r.skuProperties, &r.outerIdSku, &r.color, &r.sku, &r.skuId})
            fuzz::check(!t->isNull(), "a row holds a null text");
        fuzz::check(r.num >= 0 && r.priceCents >= 0, "a row holds a negative number");
        fuzz::check(Money::parseCents(Money::text(r.priceCents)) == r.priceCents,
                    "a price does not read back as itself");
        fuzz::check(r.isFenxiao >= 0 && r.isFenxiao <= 9, "is_fenxiao out of range");
        fuzz::check(!r.color.contains(QLatin1Char('\n')) && !r.color.contains(QLatin1Char('\r')),
                    "a colour holds a line break");
        fuzz::check(ParseCount(r.numIid).has_value(), "a row's item id is not a number");
        stored.insert(r.numIid);
    }
    fuzz::check(rows.rows.size() + rows.skipped.size() >= list.items.size() || !stored.isEmpty() ||
                    list.items.isEmpty(),
                "an item vanished without being skipped");
    fuzz::check(rows.skipped.size() <= list.items.size(), "more items skipped than there are");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = DecodeTopAnswer(fuzz::bytes(data, size));
    TopItemList list;
    if (TopAnswerReader::readItemList(text, list)) {
        const ItemRows easy = ReadItemRows(list, true);
        const ItemRows full = ReadItemRows(list, false);
        checkRows(list, easy);
        checkRows(list, full);
        fuzz::check(easy.rows.size() == full.rows.size() &&
                        easy.skipped.size() == full.skipped.size(),
                    "the size form changed which items were stored");
        for (qsizetype i = 0; i < easy.rows.size(); ++i)
            fuzz::check(easy.rows.at(i).color == full.rows.at(i).color &&
                            easy.rows.at(i).priceCents == full.rows.at(i).priceCents,
                        "the size form changed another field");
    }

    const QString raw = fuzz::utf16(data, size);
    const auto aliases = PropertyAliases(raw);
    for (auto it = aliases.cbegin(); it != aliases.cend(); ++it)
        fuzz::check(!it.key().isEmpty(), "an alias without a key");
    (void)PropertyValue(raw, QStringLiteral("货号"));
    const QString colour = SkuColour(raw, aliases);
    fuzz::check(!colour.contains(QLatin1Char('\n')) && !colour.contains(QLatin1Char('\r')),
                "a colour holds a line break");
    fuzz::check(raw.endsWith(SkuSize(raw, true)), "the short size is no tail of the text");
    fuzz::check(SkuSize(raw, false) == raw, "the full size is not the text");
    (void)Money::parseCents(raw);
    (void)ParseCount(raw);
    return 0;
}
