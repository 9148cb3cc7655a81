#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace sp {

struct AppConfig;

// The two tables of the run history (TB_Run, TB_RunRow) and their index.
QStringList RunHistoryTableStatements();

// Whether both tables are there with every column. A missing table is created and a missing
// column added; a table of a shape that cannot be used is renamed aside (never dropped) and
// created anew; columns this program does not know are left alone. The message says what was
// done, empty when nothing had to be.
QString EnsureRunHistoryTables(const QSqlDatabase &db);

// Drops runs (and their rows) that started more than keepDays before nowUtc; 0 keeps all.
// The number of runs removed, -1 when the database refused.
int PruneRunHistory(const QSqlDatabase &db, int keepDays,
                    const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());

// Days of history kept: the INI key HistoryKeepDays when it holds a count, else
// Setting::HistoryKeepDays (180 by default).
int RunHistoryKeepDays(const QSqlDatabase &db, const AppConfig &config);

// At start: checks the tables and prunes old runs. The message (also written as a debug
// line) says what was repaired; empty when nothing was.
QString StartRunHistory(const QSqlDatabase &db, const AppConfig &config);

} // namespace sp
