#pragma once

#include <QSqlDatabase>
#include <QString>

namespace sp {

class Prompter;

struct MaintenanceResult
{
    bool ok = true;
    QString error;
    int created = 0;
};

// Re-creates the first five source and target indexes when they are missing.
MaintenanceResult OptimizeDatabase(const QSqlDatabase &db);

// The two commands of the tools menu, with their questions and messages.
void RunOptimizeDatabaseCommand(const QSqlDatabase &db, Prompter &prompter);
void RunInstallDriverCommand(const QString &programFolder, Prompter &prompter,
                             const QString &programDisplayName);

} // namespace sp
