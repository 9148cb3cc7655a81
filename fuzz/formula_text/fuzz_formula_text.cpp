// The formula numbers and the two stored formula settings: any text is refused or read into a
// formula that writes back to a text reading the same, and whose results are never negative.
#include "fuzzsupport.h"

#include "core/target/customformula.h"
#include "core/target/formulasettings.h"

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::utf8(data, size);
    if (const auto h = ParseFormulaHundredths(text))
        fuzz::check(ParseFormulaHundredths(FormulaHundredthsText(*h)) == h,
                    "hundredths that do not read back");
    (void)ParseFormulaWhole(text);

    if (const auto q = FormulaSettings::parseQuantity(text)) {
        fuzz::check(FormulaSettings::parseQuantity(FormulaSettings::quantityText(*q)) == q,
                    "a quantity formula that does not read back");
        for (const qint64 source : {qint64(0), qint64(1), qint64(7), qint64(1000000)}) {
            const auto n = q->apply(source);
            fuzz::check(!n || *n >= 0, "a negative quantity");
        }
    }
    if (const auto p = FormulaSettings::parsePrice(text)) {
        fuzz::check(FormulaSettings::parsePrice(FormulaSettings::priceText(*p)) == p,
                    "a price formula that does not read back");
        for (const char *source : {"0", "0.01", "9.99", "12.5", "100000"}) {
            PriceFormula on = *p;
            on.on = true;
            const auto t = on.applyText(QString::fromLatin1(source));
            fuzz::check(!t || !t->startsWith(QLatin1Char('-')), "a negative price");
        }
    }
    return 0;
}
