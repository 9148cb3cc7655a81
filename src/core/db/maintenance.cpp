#include "core/db/maintenance.h"

#include "core/db/catalogue.h"
#include "core/db/schema.h"

#include <QSqlError>
#include <QSqlQuery>

namespace sp {

MaintenanceResult OptimizeDatabase(const QSqlDatabase &db)
{
    MaintenanceResult result;
    // Numbers 06 to 08 are left to the start-up, which creates them.
    const QStringList names = {QStringLiteral("IX_Source_01"), QStringLiteral("IX_Source_02"),
                               QStringLiteral("IX_Source_03"), QStringLiteral("IX_Source_04"),
                               QStringLiteral("IX_Source_05"), QStringLiteral("IX_Object_01"),
                               QStringLiteral("IX_Object_02"), QStringLiteral("IX_Object_03"),
                               QStringLiteral("IX_Object_04"), QStringLiteral("IX_Object_05")};
    for (const QString &name : names) {
        if (IndexExists(db, name))
            continue;
        for (const IndexDef &index : SourceObjectIndexes()) {
            if (index.name != name)
                continue;
            QSqlQuery q(db);
            if (!q.exec(index.createSql())) {
                result.ok = false;
                result.error = q.lastError().text();
                return result;
            }
            ++result.created;
        }
    }
    return result;
}

} // namespace sp
