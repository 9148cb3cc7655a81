#include "cli/cliviews.h"

#include "cli/clicontext.h"
#include "cli/clisellers.h"
#include "core/source/association.h"
#include "core/target/storedcomparison.h"

#include <QJsonObject>

namespace sp::cli {

QStringList ViewNames()
{
    return {QStringLiteral("all"),
            QStringLiteral("differing"),
            QStringLiteral("same"),
            QStringLiteral("source-delisted"),
            QStringLiteral("target-delisted"),
            QStringLiteral("price-list"),
            QStringLiteral("stock-list"),
            QStringLiteral("source-dearer"),
            QStringLiteral("source-cheaper")};
}

std::optional<ComparisonMode> ViewOf(const QString &word)
{
    const int i = ViewNames().indexOf(word);
    if (i < 0)
        return std::nullopt;
    return ComparisonMode(i);
}

QString ViewName(ComparisonMode mode)
{
    return ViewNames().value(int(mode));
}

std::optional<ComparisonQuery> CliComparisonQuery(Context &context, const QString &account,
                                                  const QString &assoc, const QString &view,
                                                  ComparisonMode fallback)
{
    QString warning;
    ComparisonQuery query = StoredComparisonQuery(context.db(), account, &warning);
    if (!warning.isEmpty())
        context.note(warning);
    query.mode = fallback;
    if (!view.isEmpty()) {
        const std::optional<ComparisonMode> mode = ViewOf(view);
        if (!mode) {
            context.usageError(QStringLiteral("未知的 --view \"") + view +
                               QStringLiteral("\", 可用: ") +
                               ViewNames().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        query.mode = *mode;
    }
    if (!assoc.isEmpty()) {
        bool ok = false;
        const int n = assoc.toInt(&ok);
        if (!ok || !Association::isValid(n)) {
            context.usageError(
                QStringLiteral("--assoc 应为 0 到 %1 之间的数字").arg(Association::kCount - 1));
            return std::nullopt;
        }
        query.association = n;
    }
    return query;
}

std::optional<std::vector<ListRow>> BuildComparison(Context &context, const ComparisonQuery &query)
{
    ComparisonList::Result result = ComparisonList(context.db()).build(query);
    switch (result.outcome) {
    case ComparisonList::Outcome::Rows:
        return std::move(result.rows);
    case ComparisonList::Outcome::TooManyDuplicates:
        context.fail(ComparisonList::tooManyDuplicatesText());
        return std::nullopt;
    case ComparisonList::Outcome::Failed:
        context.fail(QStringLiteral("读取对比列表失败: ") + result.error);
        return std::nullopt;
    }
    return std::nullopt;
}

namespace {

const QStringList kKeys = {QStringLiteral("num_iid"),         QStringLiteral("sku_id"),
                           QStringLiteral("title"),           QStringLiteral("outer_id"),
                           QStringLiteral("color"),           QStringLiteral("size"),
                           QStringLiteral("target_quantity"), QStringLiteral("source_quantity"),
                           QStringLiteral("new_quantity"),    QStringLiteral("target_price"),
                           QStringLiteral("source_price"),    QStringLiteral("new_price"),
                           QStringLiteral("ticked")};

QStringList cellsOf(const ListRow &row)
{
    using C = ComparisonList;
    return {row.cell(C::kNumIid),  row.cell(C::kSkuId),        row.cell(C::kTitle),
            row.cell(C::kOuterId), row.cell(C::kColor),        row.cell(C::kSku),
            row.cell(C::kNum),     row.cell(C::kSourceNum0),   row.cell(C::kSourceNum),
            row.cell(C::kPrice),   row.cell(C::kSourcePrice0), row.cell(C::kSourcePrice)};
}

} // namespace

QJsonArray ComparisonJson(const std::vector<ListRow> &rows)
{
    QJsonArray out;
    for (const ListRow &row : rows) {
        const QStringList c = cellsOf(row);
        QJsonObject o;
        for (int i = 0; i < 6; ++i)
            o.insert(kKeys.at(i), c.at(i));
        for (int i = 6; i < 9; ++i)
            o.insert(kKeys.at(i), QuantityJson(c.at(i)));
        for (int i = 9; i < 12; ++i)
            o.insert(kKeys.at(i), PriceJson(c.at(i)));
        o.insert(kKeys.at(12), row.checked);
        out.append(o);
    }
    return out;
}

RowTable ComparisonTable(const std::vector<ListRow> &rows)
{
    RowTable table;
    table.keys = kKeys;
    table.headers = {
        QStringLiteral("数字ID"),   QStringLiteral("SKU ID"), QStringLiteral("宝贝名称"),
        QStringLiteral("商家编码"), QStringLiteral("颜色"),   QStringLiteral("尺码"),
        QStringLiteral("目标库存"), QStringLiteral("源库存"), QStringLiteral("新库存"),
        QStringLiteral("目标价格"), QStringLiteral("源价格"), QStringLiteral("新价格"),
        QStringLiteral("勾选")};
    for (const ListRow &row : rows)
        table.rows.append(cellsOf(row)
                          << (row.checked ? QStringLiteral("1") : QStringLiteral("0")));
    return table;
}

} // namespace sp::cli
