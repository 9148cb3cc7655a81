#include "core/db/datamodule.h"

#include "core/base/appconfig.h"
#include "core/db/runhistorytables.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>

namespace sp {

bool RegisterDll(const QString &programFolder)
{
    // There is no provider to register here: the SQLite driver is a Qt plugin. "Registering"
    // means making Qt look for it again, also in a sqldrivers/ folder beside the program.
    const QString local = QDir(programFolder).absoluteFilePath(QStringLiteral("sqldrivers"));
    if (QDir(local).exists())
        QCoreApplication::addLibraryPath(QDir(programFolder).absolutePath());
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"));
}

Database::OpenResult OpenDataModule(const AppConfig &config, QString *notice,
                                    Database::Access access)
{
    Database::OpenResult result = Database::open(config.databasePath(), access);
    // The run history is checked and pruned at every start that may write.
    if (result.ok() && !Database::isReadOnly()) {
        const QString repaired = StartRunHistory(Database::connection(), config);
        if (notice)
            *notice = repaired;
    }
    return result;
}

} // namespace sp
