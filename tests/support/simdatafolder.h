#pragma once

#include "topsimprocess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace sp::test {

class WorldBuilder;

// What a test of a job over HTTP stands on: a temporary folder, topsim serving a world written
// into it, the program's settings pointed at that topsim with its data folder inside, and the
// program's database open there. Destroyed after the window that used it: the database is
// closed, topsim stopped and the folder removed.
class SimDataFolder final
{
public:
    SimDataFolder();
    ~SimDataFolder();

    // Empty on success, else what went wrong.
    QString start(const WorldBuilder &world);

    TopsimProcess *sim() const { return m_sim.get(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TopsimProcess> m_sim;
};

} // namespace sp::test
