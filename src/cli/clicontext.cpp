#include "cli/clicontext.h"

#include "cli/clicommands.h"
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/datamodule.h"
#include "core/jobs/job.h"
#include "core/shell/appcontext.h"
#include "core/shell/folderlock.h"
#include "core/shell/processstate.h"
#include "core/shell/programversion.h"
#include "core/shell/stopsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdio>

namespace sp::cli {

namespace {

struct ValueOption
{
    const char *name;
    QString GlobalOptions::*field;
};
struct FlagOption
{
    const char *name;
    bool GlobalOptions::*field;
};
const ValueOption kValueOptions[] = {{"--home", &GlobalOptions::home},
                                     {"--ini", &GlobalOptions::ini},
                                     {"--man-page", &GlobalOptions::manPage}};
const FlagOption kFlagOptions[] = {
    {"--json", &GlobalOptions::json},      {"--csv", &GlobalOptions::csv},
    {"--quiet", &GlobalOptions::quiet},    {"-q", &GlobalOptions::quiet},
    {"--help", &GlobalOptions::help},      {"-h", &GlobalOptions::help},
    {"--version", &GlobalOptions::version}};

} // namespace

bool GlobalOptions::split(const QStringList &arguments, GlobalOptions *options, QStringList *rest,
                          QString *error)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--")) {
            // Everything after it is a word of the command, even when it looks like an option.
            *rest += arguments.mid(i);
            return true;
        }
        bool taken = false;
        for (const FlagOption &f : kFlagOptions) {
            if (a == QLatin1String(f.name)) {
                options->*f.field = true;
                taken = true;
            }
        }
        for (const ValueOption &v : kValueOptions) {
            const QString name = QLatin1String(v.name);
            if (a == name) {
                if (i + 1 >= arguments.size()) {
                    *error = QStringLiteral("选项 ") + name + QStringLiteral(" 缺少值");
                    return false;
                }
                options->*v.field = arguments.at(++i);
                taken = true;
            } else if (a.startsWith(name + QLatin1Char('='))) {
                options->*v.field = a.mid(name.size() + 1);
                taken = true;
            }
        }
        if (!taken)
            rest->append(a);
    }
    if (options->json && options->csv) {
        *error = QStringLiteral("--json 与 --csv 只能选一个");
        return false;
    }
    return true;
}

QString GlobalOptions::usageText()
{
    return QStringLiteral("[--home DIR] [--ini FILE] [--json|--csv] [--quiet]");
}

Context::Context(const GlobalOptions &options, const Command &command, const QStringList &words)
    : m_options(options), m_command(command), m_words(words), m_out(stdout), m_err(stderr)
{
}

Context::~Context()
{
    m_err.flush();
    m_out.flush();
}

bool Context::parse(QCommandLineParser &parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(QStringList{QStringLiteral("stockpilot-cli")} + m_words)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString name = unknown.first();
            usageError(QStringLiteral("未知选项 \"") +
                       (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name +
                       QLatin1Char('"'));
        } else {
            // Qt's own text for the rest: an option without its value, a value where none goes.
            usageError(QStringLiteral("选项有误: ") + parser.errorText());
        }
        return false;
    }
    return true;
}

int Context::usageError(const QString &what) const
{
    m_err.line(QStringLiteral("stockpilot-cli ") + QLatin1String(m_command.name) +
               QStringLiteral(": ") + OneLine(what) + QStringLiteral(" (用法: stockpilot-cli ") +
               QString::fromUtf8(m_command.usage) + QLatin1Char(')'));
    return kExitUsage;
}

int Context::fail(const QString &what, int code) const
{
    m_err.line(QStringLiteral("stockpilot-cli ") + QLatin1String(m_command.name) +
               QStringLiteral(": ") + OneLine(what));
    return code;
}

void Context::note(const QString &text) const
{
    if (!m_options.quiet)
        m_err.line(OneLine(text));
}

bool Context::refuseCsv()
{
    if (!m_options.csv)
        return false;
    usageError(QStringLiteral("--csv 只用于列出行的命令"));
    return true;
}

bool Context::loadSettings()
{
    if (m_settingsLoaded)
        return true;
    // The options stand in for the variables, so AppConfig::load reads them in their place.
    if (!m_options.ini.isEmpty()) {
        const QFileInfo ini(m_options.ini);
        if (!ini.isFile()) {
            fail(QStringLiteral("找不到设置文件 ") + QDir::toNativeSeparators(m_options.ini));
            return false;
        }
        qputenv("STOCKPILOT_INI", ini.absoluteFilePath().toLocal8Bit());
    }
    if (!m_options.home.isEmpty())
        qputenv("STOCKPILOT_HOME", QFileInfo(m_options.home).absoluteFilePath().toLocal8Bit());
    setAppConfig(AppConfig::load(QCoreApplication::applicationDirPath()));

    ProcessState &s = processState();
    s.programDisplayName = ProcessState::displayNameText();
    s.programVersion = ProgramVersion::read(QCoreApplication::applicationFilePath());
    s.programFolder = appConfig().programFolder;
    s.applyAddresses(appConfig());
    m_settingsLoaded = true;
    return true;
}

QString Context::dataFolder() const
{
    return appConfig().dataFolder;
}

bool Context::openDatabase()
{
    if (m_dbOpen)
        return true;
    if (!loadSettings())
        return false;
    QString notice;
    Database::OpenResult r = OpenDataModule(appConfig(), &notice);
    // The window asks before looking for the driver again; here there is nobody to ask.
    if (r.status == Database::Status::DriverMissing && RegisterDll(appConfig().programFolder))
        r = OpenDataModule(appConfig(), &notice);
    if (!r.ok()) {
        fail(r.message.isEmpty() ? QStringLiteral("无法打开数据库 ") +
                                       QDir::toNativeSeparators(appConfig().databasePath())
                                 : r.message);
        return false;
    }
    if (!notice.isEmpty())
        note(notice);
    m_appKeyNotice = processState().loadAppKey(Database::connection(), appConfig());
    m_dbOpen = true;
    return true;
}

QSqlDatabase Context::db() const
{
    return Database::connection();
}

bool Context::lockFolder()
{
    if (m_lock && m_lock->isTaken())
        return true;
    if (!loadSettings())
        return false;
    if (!QDir().mkpath(dataFolder())) {
        fail(QStringLiteral("无法建立数据文件夹:") + QDir::toNativeSeparators(dataFolder()));
        return false;
    }
    m_lock = std::make_unique<FolderLock>(dataFolder());
    switch (m_lock->tryTake()) {
    case FolderLock::Result::Taken:
        return true;
    case FolderLock::Result::Held:
        fail(m_lock->heldText());
        return false;
    case FolderLock::Result::Failed:
        fail(m_lock->failedText());
        return false;
    }
    return false;
}

std::optional<Account> Context::account(const QString &name)
{
    if (!openDatabase())
        return std::nullopt;
    const QList<Account> accounts = LoadAccounts(db());
    QStringList names;
    for (const Account &a : accounts) {
        if (a.userName == name.trimmed())
            return a;
        names.append(a.userName);
    }
    usageError(QStringLiteral("未知账号 \"") + name + QStringLiteral("\", 已有账号: ") +
               (names.isEmpty() ? QStringLiteral("无 (先用 account add 添加)")
                                : names.join(QStringLiteral(", "))));
    return std::nullopt;
}

TopContext Context::appContext() const
{
    return AppContext();
}

ProgressDisplay::Style Context::progressStyle() const
{
    if (m_options.quiet)
        return ProgressDisplay::Style::Quiet;
    return m_err.isTerminal() ? ProgressDisplay::Style::Bar : ProgressDisplay::Style::Lines;
}

std::unique_ptr<StopSignals> Context::catchStopSignals(std::function<void()> cancel)
{
    auto stop = std::make_unique<StopSignals>();
    QObject::connect(stop.get(), &StopSignals::stopRequested, stop.get(),
                     [cancel = std::move(cancel)](int) { cancel(); });
    return stop;
}

JobRun Context::runJob(Job &job, const TopContext &context)
{
    JobRun run;
    ProgressDisplay progress(m_err, progressStyle());
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&job, &Job::progressChanged, &loop, [&](const JobProgress &p) {
        run.last = p;
        progress.update(p.done, p.total, p.rowCaption.isEmpty() ? p.caption : p.rowCaption);
    });
    QObject::connect(&job, &Job::countdown, &loop,
                     [&](int secondsLeft) { progress.countdown(secondsLeft); });
    QObject::connect(&job, &Job::ended, &loop, [&](const JobEnd &end) {
        run.end = end;
        ended = true;
        loop.quit();
    });
    QObject::connect(&job, &Job::lateAnswerHandled, &loop, [&](const QVariant &, bool applied) {
        run.lateApplied = applied;
        loop.quit();
    });
    const auto stop = catchStopSignals([&] {
        run.interrupted = true;
        job.cancel();
    });

    run.start = job.start(context);
    if (run.start != JobStart::Started)
        return run;
    if (!ended)
        loop.exec();
    // A cancel while a request was on its way: its answer may have changed the shop and is
    // recorded against its row before the program ends.
    while (job.state() == JobState::Finishing)
        loop.exec();
    progress.finish();
    return run;
}

int Context::reportEnd(const JobRun &run, bool changedSomething, const QString &nothingToDo)
{
    switch (run.start) {
    case JobStart::Started:
        break;
    case JobStart::NothingToDo:
        return fail(nothingToDo);
    case JobStart::AlreadyRunning:
    case JobStart::StillFinishing:
        return fail(Job::refusalText(run.start));
    }
    if (run.end.kind == JobEndKind::Completed)
        return kExitDone;
    const QString message =
        run.end.kind == JobEndKind::Cancelled
            ? QStringLiteral("已取消")
            : (run.end.message.isEmpty() ? QStringLiteral("任务未完成") : run.end.message);
    return fail(message, changedSomething || run.lateApplied ? kExitPartly : kExitFailed);
}

void Context::printJson(const QJsonObject &json) const
{
    m_out.write(JsonText(json));
}

void Context::printRows(const RowTable &table, const QJsonObject &json) const
{
    if (m_options.json)
        printJson(json);
    else if (m_options.csv)
        m_out.write(table.csvText());
    else
        m_out.write(table.humanText());
}

} // namespace sp::cli
