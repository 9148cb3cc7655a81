#pragma once

#include <QSqlDatabase>
#include <QString>

namespace sp {

// Numbered settings, rows of _Parameter. Every call reads the table again: there is no cache.

// The row's value as text; the empty text when there is no such row.
QString GetParameter(const QSqlDatabase &db, int nm);
// True when a row with this number exists.
bool ParameterExists(const QSqlDatabase &db, int nm);
// Updates an existing row; a missing row stays missing. False only when the database
// refused the statement, so a failed write is never reported as done.
bool SetParameter(const QSqlDatabase &db, int nm, const QString &value);
// Inserts the row with its description when it does not exist yet.
bool EnsureParameter(const QSqlDatabase &db, int nm, const QString &value,
                     const QString &description);

} // namespace sp
