#pragma once

#include "core/lists/listrow.h"
#include "core/target/comparison.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace sp {

// The stored stock update mode (the box's index): 1 incremental, anything else full.
StockUpdate StoredStockUpdate(const QSqlDatabase &db);
// The stored association value, 0 when it is outside the box's choices.
int StoredAssociation(const QSqlDatabase &db);

// The comparison query the window starts with for `accounts`: the stored association, stock
// update mode, unique-only choice and formulas, the mode "differing", no keyword. `warning`
// (when given) receives the formulas' warning, if a stored formula could not be read.
ComparisonQuery StoredComparisonQuery(const QSqlDatabase &db, const QString &accounts,
                                      QString *warning = nullptr);

// The list the plan's stock upload takes its rows from: the stored query in the mode
// "differing". Its ticked rows are the ones to write (StockUploadRows()).
ComparisonList::Result BuildStockUploadList(const QSqlDatabase &db, const QString &account,
                                            QString *warning = nullptr);

// The rows of a built list whose price an upload would change: a target row paired with one
// source row only, both prices plain amounts, the new one not zero and not the old one.
std::vector<ListRow> PriceDifferingRows(const std::vector<ListRow> &rows);

} // namespace sp
