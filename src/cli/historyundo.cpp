#include "cli/historyundo.h"

#include "cli/clicontext.h"
#include "cli/cliprogress.h"
#include "cli/clisellers.h"
#include "core/jobs/job.h"
#include "core/shell/stopsignals.h"
#include "core/sync/undorun.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

namespace sp::cli {

namespace {

// Runs the undo's step under way to its end with the job's progress on stderr; a stop signal
// cancels it. False when the step failed (its message is in *message).
bool waitForStep(Context &context, UndoRun &undo, bool writing, QString *message)
{
    QEventLoop loop;
    bool ok = false;
    std::unique_ptr<ProgressDisplay> progress;
    const auto bind = [&](Job *job) {
        progress = std::make_unique<ProgressDisplay>(context.err(), context.progressStyle());
        QObject::connect(job, &Job::progressChanged, &loop, [&](const JobProgress &p) {
            progress->update(p.done, p.total, p.caption);
        });
        QObject::connect(job, &Job::countdown, &loop,
                         [&](int secondsLeft) { progress->countdown(secondsLeft); });
    };
    if (Job *job = undo.currentJob())
        bind(job);
    QObject::connect(&undo, &UndoRun::jobStarted, &loop, [&](Job *job) {
        if (progress)
            progress->finish();
        bind(job);
    });
    const auto done = [&](bool success, const QString &text) {
        ok = success;
        *message = text;
        loop.quit();
    };
    if (writing)
        QObject::connect(&undo, &UndoRun::finished, &loop,
                         [&](const QString &text) { done(true, text); });
    else
        QObject::connect(&undo, &UndoRun::prepared, &loop, [&] { done(true, QString()); });
    QObject::connect(&undo, &UndoRun::failed, &loop,
                     [&](const QString &text) { done(false, text); });
    const auto stop = context.catchStopSignals([&undo] { undo.cancel(); });
    if (undo.stage() != UndoRun::Stage::Idle && undo.stage() != UndoRun::Stage::Prepared)
        loop.exec();
    if (progress)
        progress->finish();
    return ok;
}

QJsonArray rowsJson(const QList<UndoRow> &rows, bool skipped)
{
    QJsonArray out;
    for (const UndoRow &r : rows) {
        QJsonObject o{{QStringLiteral("num_iid"), r.original.entry.numIid},
                      {QStringLiteral("sku_id"), r.original.entry.skuId},
                      {QStringLiteral("sent"), r.original.entry.sent},
                      {QStringLiteral("shop"), r.shop}};
        if (skipped)
            o.insert(QStringLiteral("reason"), r.reason);
        else
            o.insert(QStringLiteral("before"), r.original.entry.before.trimmed());
        out.append(o);
    }
    return out;
}

// "y" or "yes" on one line of stdin.
bool confirmed(const Context &context, int rows)
{
    context.err().write(QStringLiteral("确定把以上 %1 项写回店铺吗? [y/N] ").arg(rows));
    context.err().flush();
    std::string line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.push_back(char(c));
    const QString answer = QString::fromUtf8(line.data(), qsizetype(line.size())).trimmed();
    return answer.compare(QStringLiteral("y"), Qt::CaseInsensitive) == 0 ||
           answer.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0;
}

} // namespace

int RunHistoryUndo(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption yes(QStringLiteral("yes"));
    const QCommandLineOption overrideGuards(QStringLiteral("override-guards"));
    parser.addOption(yes);
    parser.addOption(overrideGuards);
    if (!context.parse(parser))
        return kExitUsage;
    const QStringList words = parser.positionalArguments();
    if (words.value(0) != u"undo")
        return context.usageError(QStringLiteral("缺少 undo"));
    if (words.size() != 2)
        return context.usageError(words.size() < 2 ? QStringLiteral("缺少运行编号")
                                                   : QStringLiteral("只能撤销一个运行"));
    bool numeric = false;
    const qint64 runId = words.at(1).toLongLong(&numeric);
    if (!numeric || runId <= 0)
        return context.usageError(QStringLiteral("运行编号无效: \"") + words.at(1) +
                                  QLatin1Char('"'));
    if (context.refuseCsv())
        return kExitUsage;
    // A run that does not exist is a usage error, said before anything else.
    if (!context.openDatabase())
        return kExitFailed;
    if (!RunHistory(context.db()).run(runId))
        return context.usageError(UnknownRunText(runId));
    // Asked before anything is read: a script without --yes is told at once.
    if (!parser.isSet(yes) && ::isatty(STDIN_FILENO) != 1)
        return context.fail(
            QStringLiteral("撤销需要确认: 标准输入不是终端,确认无误后请加 --yes 再运行"),
            kExitRefused);
    if (!context.lockFolder())
        return kExitFailed;
    if (const QString why = UndoRun::refusal(context.db(), runId); !why.isEmpty())
        return context.fail(why, kExitRefused);
    const std::optional<RunRecord> run = RunHistory(context.db()).run(runId);
    int exit = kExitFailed;
    const std::optional<TopContext> shop = SellerContextOf(context, run->account, &exit);
    if (!shop)
        return exit;

    UndoRun undo;
    undo.setDatabase(context.db());
    undo.setTrigger(RunTrigger::Cli);
    undo.setOverrideGuards(parser.isSet(overrideGuards));
    QString message;
    if (!undo.prepare(runId, *shop, &message))
        return context.fail(message);
    if (!waitForStep(context, undo, false, &message))
        return context.fail(message);

    const UndoPlan &plan = undo.plan();
    // The plan is what the question is about: with --json it goes to stderr.
    if (!context.options().json)
        context.out().line(undo.planText());
    else if (!parser.isSet(yes))
        context.err().line(undo.planText());
    if (plan.write.isEmpty()) {
        if (context.options().json)
            context.printJson({{QStringLiteral("run"), runId},
                               {QStringLiteral("written"), QJsonArray()},
                               {QStringLiteral("skipped"), rowsJson(plan.skipped, true)}});
        return context.fail(UndoRun::noRowText());
    }
    if (!parser.isSet(yes) && !confirmed(context, int(plan.write.size())))
        return context.fail(QStringLiteral("已取消,店铺没有被修改."), kExitRefused);

    if (!undo.write(&message))
        return context.fail(message, undo.heldByGuards() ? kExitRefused : kExitFailed);
    const bool finished = waitForStep(context, undo, true, &message);
    if (context.options().json) {
        context.printJson({{QStringLiteral("run"), runId},
                           {QStringLiteral("undo_run"), undo.undoRunId()},
                           {QStringLiteral("completed"), finished && undo.writeCompleted()},
                           {QStringLiteral("written"), rowsJson(plan.write, false)},
                           {QStringLiteral("skipped"), rowsJson(plan.skipped, true)},
                           {QStringLiteral("read_back"), undo.readBackText()}});
    } else if (finished) {
        context.out().line(message);
    }
    if (!finished)
        return context.fail(message, undo.undoRunId() != 0 ? kExitPartly : kExitFailed);
    if (!undo.writeCompleted())
        return context.fail(QStringLiteral("撤销未全部完成"), kExitPartly);
    return kExitDone;
}

} // namespace sp::cli
