#pragma once

#include <QString>
#include <QStringList>

namespace sp {

// The data folder holds the session keys, the stored passwords and the shops' data: it is
// its owner's alone.
class PrivateFiles final
{
public:
    PrivateFiles() = delete;

    // For the whole process: the files it creates are its owner's alone (umask 077), and it
    // is not dumpable, so a crash leaves no core that holds a session key or a password.
    static void protectProcess();

    // Creates the data folder 0700 when it is missing and tightens what is there: the
    // database folder to 0700; the database, its -wal, -shm and -journal, the lock, Error.log
    // and the tips file to 0600. One debug line (category stockpilot.files) per entry
    // tightened; the paths tightened are returned. The data folder itself is tightened only
    // when it is not the program's own folder.
    static QStringList tighten(const QString &dataFolder, const QString &programFolder);
};

} // namespace sp
