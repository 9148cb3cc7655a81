#include "simdatafolder.h"

#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "worldbuilder.h"

namespace sp::test {

SimDataFolder::SimDataFolder() = default;

SimDataFolder::~SimDataFolder()
{
    Database::close();
    m_sim.reset();
}

QString SimDataFolder::start(const WorldBuilder &world)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder: ") + m_dir.errorString();
    const QString folder = m_dir.filePath(QStringLiteral("world"));
    if (const QString error = world.write(folder); !error.isEmpty())
        return error;
    m_sim = std::make_unique<TopsimProcess>(folder);
    if (!m_sim->start())
        return m_sim->errorString();
    setAppConfig(m_sim->appConfig(m_dir.filePath(QStringLiteral("home"))));
    const auto opened = Database::open(appConfig().databasePath());
    return opened.ok() ? QString() : opened.message;
}

} // namespace sp::test
