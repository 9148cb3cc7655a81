#include "core/target/storedcomparison.h"

#include "core/base/money.h"
#include "core/db/settings.h"
#include "core/source/association.h"
#include "core/target/formulasettings.h"

#include <QHash>

namespace sp {

StockUpdate StoredStockUpdate(const QSqlDatabase &db)
{
    return Settings(db).intValue(Setting::StockUpdateMode, 0) == 1 ? StockUpdate::Incremental
                                                                   : StockUpdate::Full;
}

int StoredAssociation(const QSqlDatabase &db)
{
    const int v = Settings(db).intValue(Setting::AssociationValue, 0);
    return v >= 0 && v < Association::kCount ? v : 0;
}

ComparisonQuery StoredComparisonQuery(const QSqlDatabase &db, const QString &accounts,
                                      QString *warning)
{
    ComparisonQuery q;
    q.mode = ComparisonMode::Differing;
    q.association = StoredAssociation(db);
    q.stockUpdate = StoredStockUpdate(db);
    q.uniqueOnly = Settings(db).flag(Setting::HideNonUniqueAssociation);
    q.accounts = accounts;
    const FormulaLoad formulas = LoadFormulaSettings(db);
    q.formulas = formulas.settings;
    if (warning)
        *warning = formulas.warning;
    return q;
}

ComparisonList::Result BuildStockUploadList(const QSqlDatabase &db, const QString &account,
                                            QString *warning)
{
    return ComparisonList(db).build(StoredComparisonQuery(db, account, warning));
}

std::vector<ListRow> PriceDifferingRows(const std::vector<ListRow> &rows)
{
    // A target row listed more than once has several partners: no one price to take.
    QHash<QString, int> seen;
    for (const ListRow &row : rows)
        ++seen[row.cell(ComparisonList::kKey)];
    const auto cents = [](const QString &text) -> std::optional<qint64> {
        const auto c = Money::parseCents(text);
        if (!c || Money::text(*c) != text)
            return std::nullopt;
        return c;
    };
    std::vector<ListRow> out;
    for (const ListRow &row : rows) {
        if (seen.value(row.cell(ComparisonList::kKey)) != 1)
            continue;
        const auto target = cents(row.cell(ComparisonList::kPrice));
        const auto source = cents(row.cell(ComparisonList::kSourcePrice));
        if (target && source && *source != 0 && *source != *target)
            out.push_back(row);
    }
    return out;
}

} // namespace sp
