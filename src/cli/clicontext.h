#pragma once

#include "cli/cliexit.h"
#include "cli/clioutput.h"
#include "cli/cliprogress.h"
#include "core/accounts/accountstore.h"
#include "core/jobs/jobtypes.h"
#include "core/top/topcontext.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCommandLineParser;
class QJsonObject;

namespace sp {
class FolderLock;
class Job;
class StopSignals;
} // namespace sp

namespace sp::cli {

struct Command;

// The options every command takes, anywhere on the line.
struct GlobalOptions
{
    QString home;       // the data folder, in place of $STOCKPILOT_HOME
    QString ini;        // a settings file, in place of $STOCKPILOT_INI
    QString manPage;    // print this manual page (roff) and end
    bool json = false;  // one JSON document on stdout
    bool csv = false;   // row lists as CSV on stdout
    bool quiet = false; // no progress, no notes on stderr
    bool help = false;
    bool version = false;

    // Takes the global options out of the arguments (the program name not included); the
    // command word and its own words stay in `rest` in order. False with `error` set for a
    // global option without its value.
    static bool split(const QStringList &arguments, GlobalOptions *options, QStringList *rest,
                      QString *error);
    // "[--home DIR] [--ini FILE] [--json|--csv] [--quiet]"
    static QString usageText();
};

// How a job run ended, for the command to report.
struct JobRun
{
    JobStart start = JobStart::Started;
    JobEnd end;
    JobProgress last;
    bool interrupted = false; // a stop signal (Ctrl+C, TERM, HUP) cancelled it
    bool lateApplied = false; // the answer in flight at the cancel was applied
    bool completed() const
    {
        return start == JobStart::Started && end.kind == JobEndKind::Completed;
    }
};

// What every command handler gets: the global options, the writers, and the program's
// settings, database, accounts, folder lock and job runner, each taken on first use.
class Context final
{
public:
    Context(const GlobalOptions &options, const Command &command, const QStringList &words);
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    const GlobalOptions &options() const { return m_options; }
    const Command &command() const { return m_command; }
    // The words after the command's name, options included.
    const QStringList &words() const { return m_words; }
    const Writer &out() const { return m_out; }
    const Writer &err() const { return m_err; }

    // Parses words() with the command's own options and positional words; the global options
    // are already out. False after a usage error was printed (exit with kExitUsage).
    bool parse(QCommandLineParser &parser);
    // One line on stderr naming what is wrong, with the command's usage; kExitUsage.
    int usageError(const QString &what) const;
    // One line on stderr; kExitFailed (or the given code).
    int fail(const QString &what, int code = kExitFailed) const;
    // A note on stderr, left out with --quiet.
    void note(const QString &text) const;
    // --csv given to a command that prints no row list.
    bool refuseCsv();

    // The settings as StockPilot loads them: StockPilot.ini beside the program, then the file
    // of --ini (or $STOCKPILOT_INI), then the folder of --home (or $STOCKPILOT_HOME); the
    // application key and gateway derived as the window does once the database is open.
    bool loadSettings();
    // Opens and migrates the database as StockPilot does. Prints why not and returns false.
    bool openDatabase();
    QSqlDatabase db() const;
    // What the user must be told when the own application secret cannot be read (every
    // signed call would fail); empty otherwise.
    QString appKeyNotice() const { return m_appKeyNotice; }
    QString dataFolder() const;

    // Takes the data folder's lock for the length of this command (jobs and every change).
    // False after a one-line refusal naming the holder: exit with kExitFailed.
    bool lockFolder();

    // The account of that name; nullopt after "未知账号" was printed (exit with kExitUsage).
    // Open the database first: a database that does not open is another failure.
    std::optional<Account> account(const QString &name);

    // The gateway and application key, no session: public calls.
    TopContext appContext() const;

    // Runs a core job to its end in the event loop: progress on stderr, a stop signal cancels
    // it as the cancel button does, and the answer in flight at the cancel is waited for.
    JobRun runJob(Job &job, const TopContext &context);
    // For work that is no Job: a stop signal calls `cancel`, for as long as the result lives.
    std::unique_ptr<StopSignals> catchStopSignals(std::function<void()> cancel);
    ProgressDisplay::Style progressStyle() const;
    // 0 for a completed run; else prints its message and gives kExitPartly when
    // `changedSomething`, kExitFailed otherwise.
    int reportEnd(const JobRun &run, bool changedSomething, const QString &nothingToDo);

    // The row list as --json (`json`), --csv or a human table says.
    void printRows(const RowTable &table, const QJsonObject &json) const;
    void printJson(const QJsonObject &json) const;

private:
    GlobalOptions m_options;
    const Command &m_command;
    QStringList m_words;
    Writer m_out;
    Writer m_err;
    bool m_settingsLoaded = false;
    bool m_dbOpen = false;
    QString m_appKeyNotice;
    std::unique_ptr<FolderLock> m_lock;
};

} // namespace sp::cli
