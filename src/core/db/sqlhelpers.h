#pragma once

#include <QChar>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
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

// Removes leading and trailing characters with codes 0 to 32.
QString Trim(const QString &text);

// The pieces between occurrences of `delimiter`, empty pieces included; an empty text gives
// one empty piece.
QStringList SplitText(const QString &text, QChar delimiter);

// Digits and at most one inner '.', not empty, and at most one '0' before the '.'.
bool IsPlainNumber(const QString &text);

// Occurrences of `part` in `text`, overlapping ones included; 0 for an empty part.
int CountOccurrences(const QString &part, const QString &text);

// 1-based position of the n-th `ch` in `text`; 0 when there are fewer than n or n < 1.
int NthCharPosition(int n, QChar ch, const QString &text);

} // namespace sp
