#include "cliprocess.h"

#include "core/base/appconfig.h"
#include "worldbuilder.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcess>

#include <csignal>

namespace sp::test {

QJsonObject CliResult::json(QString *error) const
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(out, &parse);
    if (error)
        *error = parse.error != QJsonParseError::NoError ? parse.errorString()
                 : !doc.isObject()                       ? QStringLiteral("not an object")
                                                         : QString();
    return doc.object();
}

QString CliResult::describe() const
{
    return QStringLiteral("exit %1%2, stdout: %3, stderr: %4")
        .arg(exitCode)
        .arg(crashed ? QStringLiteral(" (crashed)") : QString(), outText(), errText());
}

CliFolder::CliFolder() = default;

CliFolder::~CliFolder()
{
    m_sim.reset();
}

QString CliFolder::dataFolder() const
{
    return m_dir.filePath(QStringLiteral("home")) + QLatin1Char('/');
}

QString CliFolder::iniPath() const
{
    return m_dir.filePath(QStringLiteral("StockPilot-test.ini"));
}

QString CliFolder::prepare()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder: ") + m_dir.errorString();
    AppConfig config = AppConfig::defaults(m_dir.path());
    // Port 9 (discard) on the loopback: nothing listens, every request fails at once.
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    config.gatewayUrl = closed + QStringLiteral("/router/rest");
    config.containerUrl = closed + QStringLiteral("/container");
    config.containerUrl2 = closed + QStringLiteral("/container");
    config.loginUrl = closed + QStringLiteral("/login");
    config.serviceBaseUrl = closed + QLatin1Char('/');
    config.updateServerUrl = closed;
    return config.writeAddressIni(iniPath()) ? QString()
                                             : QStringLiteral("cannot write ") + iniPath();
}

QString CliFolder::prepare(const WorldBuilder &world)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder: ") + m_dir.errorString();
    const QString folder = m_dir.filePath(QStringLiteral("world"));
    if (const QString error = world.write(folder); !error.isEmpty())
        return error;
    m_sim = std::make_unique<TopsimProcess>(folder);
    if (!m_sim->start())
        return m_sim->errorString();
    return m_sim->writeIni(iniPath()) ? QString() : QStringLiteral("cannot write ") + iniPath();
}

QString CliFolder::prepareDemo()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder: ") + m_dir.errorString();
    m_sim = std::make_unique<TopsimProcess>();
    if (!m_sim->start())
        return m_sim->errorString();
    return m_sim->writeIni(iniPath()) ? QString() : QStringLiteral("cannot write ") + iniPath();
}

QProcessEnvironment CliFolder::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STOCKPILOT_INI"), iniPath());
    env.insert(QStringLiteral("STOCKPILOT_HOME"), dataFolder());
    return env;
}

CliResult CliFolder::run(const QStringList &arguments, const QByteArray &input, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(m_dir.path());
    process.start(programPath(), arguments);
    CliResult result;
    if (!process.waitForStarted(timeoutMs)) {
        result.crashed = true;
        result.err = process.errorString().toUtf8();
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.crashed = true;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.crashed = result.crashed || process.exitStatus() != QProcess::NormalExit;
    result.exitCode = process.exitCode();
    return result;
}

std::unique_ptr<QProcess> CliFolder::start(const QStringList &arguments,
                                           const QProcessEnvironment &env) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(m_dir.path());
    process->setChildProcessModifier([] {
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            ::signal(s, SIG_DFL);
    });
    process->start(programPath(), arguments);
    return process;
}

QString CliFolder::programPath()
{
    return QStringLiteral(SP_CLI_PATH);
}

QString CliFolder::windowProgramPath()
{
    return QStringLiteral(SP_STOCKPILOT_PATH);
}

} // namespace sp::test
