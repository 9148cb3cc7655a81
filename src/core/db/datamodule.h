#pragma once

#include <QString>

namespace sp {

class Prompter;
struct AppConfig;

// Start-up step "create the data module": opens and migrates the database and, on failure,
// tells the user through the prompter. Returns false when the program has to end.
// A missing database driver asks whether to handle it; on Yes it re-registers the driver and
// asks the user to start the program again. Any other failure shows its message as an error.
bool OpenDataModule(const AppConfig &config, Prompter &prompter, const QString &programDisplayName);

// "Registration" of the database driver on this platform: makes Qt look for the SQLite driver
// plugin again, including a sqldrivers/ folder beside the program. Failures are silent.
void RegisterDll(const QString &programFolder);

} // namespace sp
