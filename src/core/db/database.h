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
    enum class Access {
        ReadWrite, // creates, recovers and migrates as needed
        Read,      // takes no write lock; a file that must be created, recovered or migrated
                   // first is opened as ReadWrite does
    };
    struct OpenResult
    {
        Status status = Status::Failed;
        QString message;
        // Opened, with something the user must be told (a file of a newer program, opened
        // read-only).
        QString notice;
        bool ok() const { return status == Status::Ok; }
    };

    // Opens (creating the folder and file when missing) and migrates. On failure the file is
    // left as it was and the connection is closed again. A file that a newer program wrote
    // (its schema version above ours) is opened read-only and never migrated.
    static OpenResult open(const QString &path, Access access = Access::ReadWrite);
    static void close();
    static bool isOpen();
    // The connection was opened read-only: a reading command, or a file of a newer program.
    static bool isReadOnly();

    // The program's connection; only valid after a successful open().
    static QSqlDatabase connection();

    // Setting::HideNonUniqueAssociation as read (or created) while opening.
    static bool hideNonUniqueAtOpen();

    static QString connectionName() { return QStringLiteral("StockPilot"); }
};

} // namespace sp
