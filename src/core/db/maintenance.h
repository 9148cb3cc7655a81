#pragma once

#include <QSqlDatabase>
#include <QString>

namespace sp {

struct MaintenanceResult
{
    bool ok = true;
    QString error;
    int created = 0;
};

// Re-creates the first five source and target indexes when they are missing. The window asks
// before and shows the result.
MaintenanceResult OptimizeDatabase(const QSqlDatabase &db);

// SQLite's integrity check of the whole file: empty when the file is sound, else the first
// of the faults it found (or why the check could not run).
QString CheckIntegrity(const QSqlDatabase &db);

struct RecoveryResult
{
    bool ok = false;
    QString message;   // why not, when not ok
    QString newFile;   // the copy, which takes the damaged file's place at the next start
    int tables = 0;    // tables copied (in part or whole)
    qint64 rows = 0;   // rows copied
    int tablesCut = 0; // tables of which some rows could not be read
};

// Copies what can be read of a damaged database into a new file beside it
// (RecoveredFilePath), table by table and row by row past the pages that cannot be read, then
// its indexes and schema version. The damaged file is not changed: at the next start
// Database::open keeps it under a new name (DamagedFilePath) and opens the copy in its place.
RecoveryResult RecoverDatabase(const QSqlDatabase &db, const QString &path);

// "TBData.db.recovered": the copy waiting to take the database's place.
QString RecoveredFilePath(const QString &path);
// "TBData-damaged-<local time>.db": where the damaged file is kept.
QString DamagedFilePath(const QString &path);

} // namespace sp
