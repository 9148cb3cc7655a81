#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

namespace sp {

struct IndexDef
{
    QString name;
    QString table;
    QString columns; // comma-separated column list
    QString createSql() const;
};

// The eighteen indexes on TB_Source and TB_Object, IX_Source_01..09 then IX_Object_01..09.
const std::vector<IndexDef> &SourceObjectIndexes();

struct SchemaResult
{
    bool ok = true;
    QString error;
};

// Creates the base tables that a fresh database starts from, with the rows the program only
// ever updates. Tables that exist already are left alone.
SchemaResult CreateBaseTables(const QSqlDatabase &db);

// The schema version this program writes: the number of migration steps. Each step stores
// its number in the file (pragma user_version) as it is applied.
int SchemaVersion();
// The version stored in the file; -1 when it cannot be read.
int StoredSchemaVersion(const QSqlDatabase &db);

// Brings the schema up to date. Every step asks the catalogue first and acts only when its
// object is missing; each step is applied in its own transaction, so an error leaves the
// database as it was before that step. Sets *hideNonUnique to Setting::HideNonUniqueAssociation.
SchemaResult MigrateSchema(const QSqlDatabase &db, bool *hideNonUnique);

} // namespace sp
