#pragma once

#include <QSqlDatabase>
#include <QString>

namespace sp {

// Existence tests on the SQLite catalogue; names compare without regard to case.
bool TableExists(const QSqlDatabase &db, const QString &table);
bool ColumnExists(const QSqlDatabase &db, const QString &table, const QString &column);
bool IndexExists(const QSqlDatabase &db, const QString &index);

} // namespace sp
