#include "core/base/programlauncher.h"

#include <QProcess>

namespace sp {

namespace {

class SystemLauncher final : public ProgramLauncher
{
public:
    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory) override
    {
        return QProcess::startDetached(program, arguments, workingDirectory);
    }
};

ProgramLauncher *g_launcher = nullptr;

} // namespace

ProgramLauncher &programLauncher()
{
    static SystemLauncher system;
    return g_launcher ? *g_launcher : system;
}

void setProgramLauncher(ProgramLauncher *launcher)
{
    g_launcher = launcher;
}

} // namespace sp
