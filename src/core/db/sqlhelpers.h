#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace sp {

// Doubles every single quotation mark, for the few places where a literal must be spliced
// into SQL text. Values are otherwise bound as parameters.
QString QuoteSql(const QString &text);

// A LIKE pattern (with "escape '\\'") that finds `text` anywhere: its own % _ and \ match
// themselves, so a keyword search is a plain "contains".
QString ContainsPattern(const QString &text);

// Prepares `sql` on `q`, binds `binds` in order and runs it; false with the database's text in
// `error` (when given) on failure.
bool ExecBound(QSqlQuery &q, const QString &sql, const QVariantList &binds,
               QString *error = nullptr);

} // namespace sp
