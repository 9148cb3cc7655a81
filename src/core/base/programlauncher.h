#pragma once

#include <QString>
#include <QStringList>

namespace sp {

// Starting another program, detached from this one (the calculator, Update). Everything that
// starts a program goes through here, so tests replace it and never start real programs.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    // False when the program could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments,
                               const QString &workingDirectory) = 0;
};

// The launcher in force: the operating system's unless a test installed its own.
ProgramLauncher &programLauncher();
// nullptr puts the operating system's launcher back.
void setProgramLauncher(ProgramLauncher *launcher);

} // namespace sp
