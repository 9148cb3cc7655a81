#pragma once

#include <QSqlDatabase>
#include <QString>

namespace sp {

// The one connection to TBData/TBData.db. Opening validates the file before anything is
// written to it, lets SQLite play back the journal or log that a killed run of the program
// left, creates the base tables on a fresh file and runs the migration steps.
class Database final
{
public:
    enum class Status { Ok, DriverMissing, Failed };
    struct OpenResult
    {
        Status status = Status::Failed;
        QString message;
        bool ok() const { return status == Status::Ok; }
    };

    // Opens (creating the folder and file when missing) and migrates. On failure the file is
    // left as it was and the connection is closed again.
    static OpenResult open(const QString &path);
    static void close();
    static bool isOpen();

    // The program's connection; only valid after a successful open().
    static QSqlDatabase connection();

    // Setting::HideNonUniqueAssociation as read (or created) while opening.
    static bool hideNonUniqueAtOpen();

    static QString connectionName() { return QStringLiteral("StockPilot"); }
};

} // namespace sp
