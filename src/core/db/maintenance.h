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

} // namespace sp
