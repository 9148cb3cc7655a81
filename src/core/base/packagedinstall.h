#pragma once

#include <QString>

namespace sp {

// A program folder that a package manager looks after (the Debian package's /opt/stockpilot):
// the package puts the file "StockPilot.packaged" beside the program, holding the command that
// updates the installation. A folder the user may not write to counts as packaged too, with
// no command known. Online update leaves such a folder alone, and the data folder defaults to
// the user's own (~/.local/share/StockPilot) in place of the program folder.
class PackagedInstall final
{
public:
    PackagedInstall() = delete;

    static bool isPackaged(const QString &programFolder);
    // The command the marker names, "" without one.
    static QString updateCommand(const QString &programFolder);
    // What online update says in place of updating a packaged folder.
    static QString refusalText(const QString &programFolder);
    // The data folder of a packaged install when nothing names another.
    static QString userDataFolder();

    static QString markerName() { return QStringLiteral("StockPilot.packaged"); }
};

} // namespace sp
