#pragma once

#include "core/base/programlauncher.h"

#include <QList>

namespace sp::test {

// A ProgramLauncher for tests: records every start and answers with `result`; installed for
// its lifetime.
class RecordingLauncher final : public ProgramLauncher
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    RecordingLauncher() { setProgramLauncher(this); }
    ~RecordingLauncher() override { setProgramLauncher(nullptr); }
    RecordingLauncher(const RecordingLauncher &) = delete;
    RecordingLauncher &operator=(const RecordingLauncher &) = delete;

    bool startDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory) override
    {
        starts.append({program, arguments, workingDirectory});
        return result;
    }

    QList<Start> starts;
    bool result = true;
};

} // namespace sp::test
