// Shop search pages: any bytes, read by every layout's reader, give only item lines (prefix and
// digits, each once) and a step that makes sense.
#include "fuzzsupport.h"

#include "core/source/harvestpage.h"

using namespace sp;

namespace {

const HarvestAddresses kAddr{QStringLiteral("http://s/item.htm?id="),
                             QStringLiteral("http://s/mall/item.htm?id="),
                             QStringLiteral("taobao.com"), QStringLiteral("tmall.com")};

void readAsEveryLayout(const QByteArray &raw)
{
    for (int type = 0; type < ShopTypeCount; ++type) {
        HarvestRun run(ShopType(type), kAddr);
        // The same page twice: a second page that repeats the first adds nothing.
        for (int round = 0; round < 2; ++round) {
            const int before = int(run.lines().size());
            const HarvestStep step = run.read(raw);
            fuzz::check(int(run.lines().size()) == before + step.newLines, "newLines is wrong");
            if (step.kind == HarvestStep::NextPage)
                fuzz::check(step.nextPage == run.currentPage() &&
                                run.currentPage() <= run.pageCount(),
                            "asked for a page past the count");
            else
                fuzz::check(!step.message.isEmpty(), "a run ended without a message");
            if (round == 1)
                fuzz::check(step.newLines == 0, "a repeated page added lines");
            if (step.kind != HarvestStep::NextPage)
                break;
        }
        QSet<QString> seen;
        for (const QString &line : run.lines()) {
            fuzz::check(!ItemIdOfLine(line, kAddr).isEmpty(), "a line that is not an item address");
            fuzz::check(!seen.contains(line), "a line twice");
            seen.insert(line);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size);
    readAsEveryLayout(raw);
    const QString text = fuzz::utf8(data, size);
    const QString id = ItemIdOfLine(text, kAddr);
    for (const QChar c : id)
        fuzz::check(c.isDigit(), "a typed id that is not digits");
    CheckAddressLines(text, kAddr);
    fuzz::check(!NormaliseShopAddress(text).endsWith(QLatin1Char('/')), "a trailing slash kept");
    for (int type = 0; type < ShopTypeCount; ++type)
        HarvestRequestFor(ShopType(type), text, text, int(size % 4));
    return 0;
}
