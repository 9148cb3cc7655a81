#pragma once

#include "core/lists/listrow.h"
#include "core/target/comparison.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sp::cli {

class Context;
struct RowTable;

// --view words for the comparison list's modes, in the window's order.
QStringList ViewNames();
std::optional<ComparisonMode> ViewOf(const QString &word);
QString ViewName(ComparisonMode mode);

// The comparison query of `account` as the window has it stored, with --assoc and --view
// applied. Nothing after a usage error (printed) for a word that names no choice.
std::optional<ComparisonQuery> CliComparisonQuery(Context &context, const QString &account,
                                                  const QString &assoc, const QString &view,
                                                  ComparisonMode fallback);
// Builds the list; nothing after its failure was printed.
std::optional<std::vector<ListRow>> BuildComparison(Context &context, const ComparisonQuery &query);

// The rows as compare prints them: JSON objects and a table of the same columns.
QJsonArray ComparisonJson(const std::vector<ListRow> &rows);
RowTable ComparisonTable(const std::vector<ListRow> &rows);

} // namespace sp::cli
