#pragma once

#include "core/db/database.h"

#include <QString>

namespace sp {

struct AppConfig;

// Start-up step "create the data module": opens and migrates the database, then checks and
// prunes the run history (StartRunHistory). The result says what went wrong, `notice` what was
// repaired; the window tells the user (and asks about a missing driver).
// A reader (Access::Read) leaves the run history as it is; so does a file opened read-only.
Database::OpenResult OpenDataModule(const AppConfig &config, QString *notice = nullptr,
                                    Database::Access access = Database::Access::ReadWrite);

// "Registration" of the database driver on this platform: makes Qt look for the SQLite driver
// plugin again, including a sqldrivers/ folder beside the program. True when the driver is
// present afterwards.
bool RegisterDll(const QString &programFolder);

} // namespace sp
