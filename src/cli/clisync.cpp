#include "cli/clicontext.h"
#include "cli/cliprogress.h"
#include "cli/clisellers.h"
#include "core/db/settings.h"
#include "core/jobs/job.h"
#include "core/shell/stopsignals.h"
#include "core/source/sourcedownloadjob.h"
#include "core/sync/jobsyncsteps.h"
#include "core/sync/readbackjob.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/syncplan.h"
#include "core/sync/syncsettings.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>

namespace sp::cli {

namespace {

int sync(Context &context, const QString &name, std::optional<int> every, bool overrideGuards)
{
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    int exit = kExitFailed;
    const std::optional<TopContext> seller = SellerContextOf(context, name, &exit);
    if (!seller)
        return exit;
    SyncSettings settings = LoadSyncSettings(context.db());
    if (every)
        settings.interval = *every;
    // The session is valid: the upload may go.
    if (const QString refusal = SyncPlan::startRefusal(context.db(), settings, true);
        !refusal.isEmpty())
        return context.fail(refusal);

    JobSyncSteps steps(context.db());
    SyncPlan plan(&steps);
    steps.setPlan(&plan);
    plan.setDatabase(context.db());

    QEventLoop loop;
    bool interrupted = false;
    bool stepInterrupted = false;
    int writtenThisRun = 0;
    bool uploadedThisRun = false;
    // Rows written, or a write whose outcome stayed unknown: the shop may have changed.
    const auto mayHaveChanged = [&] {
        return writtenThisRun > 0 || (uploadedThisRun && steps.upload()->outcomeUnknown());
    };
    int runs = 0;
    int failedRuns = 0;
    int exitCode = kExitDone;
    bool lastWrittenPartly = false;
    std::unique_ptr<ProgressDisplay> progress;
    const auto showProgress = [&](const JobProgress &p) {
        if (!progress)
            progress = std::make_unique<ProgressDisplay>(context.err(), context.progressStyle());
        progress->update(p.done, p.total, p.rowCaption.isEmpty() ? p.caption : p.rowCaption);
    };
    QObject::connect(steps.download(), &Job::progressChanged, &loop, showProgress);
    QObject::connect(steps.upload(), &Job::progressChanged, &loop, showProgress);
    QObject::connect(steps.readBack(), &Job::progressChanged, &loop, showProgress);
    QObject::connect(&steps, &JobSyncSteps::stepEnded, &loop, [&](const JobEnd &) {
        if (progress)
            progress->finish();
        progress.reset();
    });
    QObject::connect(steps.upload(), &Job::started, &loop, [&] {
        writtenThisRun = 0;
        uploadedThisRun = true;
    });
    QObject::connect(steps.upload(), &StockUploadJob::quantityWritten, &loop,
                     [&](const QString &, const QString &) { ++writtenThisRun; });
    QObject::connect(&steps, &JobSyncSteps::message, &loop, [&](const QString &text, bool error) {
        if (error)
            context.err().line(OneLine(text));
        else
            context.note(text);
    });
    QObject::connect(&plan, &SyncPlan::stateChanged, &loop, [&](SyncPlan::State state) {
        if (state == SyncPlan::State::Downloading) {
            writtenThisRun = 0;
            uploadedThisRun = false;
        }
    });
    int heldRuns = 0;
    QObject::connect(&plan, &SyncPlan::runEnded, &loop, [&](bool failed) {
        ++runs;
        const bool held = plan.lastRunHeld();
        if (held) {
            ++heldRuns;
            for (const QString &line : plan.lastHeldReason().split(QStringLiteral("\r\n")))
                if (!line.trimmed().isEmpty())
                    context.err().line(QStringLiteral("stockpilot-cli sync: ") + line.trimmed());
        }
        lastWrittenPartly = failed && mayHaveChanged();
        if (failed)
            ++failedRuns;
        context.note(plan.hint());
        if (!every) {
            exitCode = failed ? (lastWrittenPartly ? kExitPartly : kExitFailed)
                       : held ? kExitRefused
                              : kExitDone;
            plan.cancel();
            loop.quit();
        }
    });
    // Ctrl+C, TERM: the step under way is cancelled as the cancel button does; the answer in
    // flight is waited for, so what it applied is known.
    const auto stop = context.catchStopSignals([&] {
        if (interrupted)
            return;
        interrupted = true;
        // A stop while reading back loses nothing: the upload has ended.
        stepInterrupted = plan.state() != SyncPlan::State::Waiting &&
                          plan.state() != SyncPlan::State::ReadingBack;
        if (plan.lastRunFailed())
            exitCode = lastWrittenPartly ? kExitPartly : kExitFailed;
        else
            exitCode = kExitDone;
        plan.cancel();
        steps.cancel();
        loop.quit();
    });

    plan.start(settings, seller->accountName, *seller);
    // Lets the first run's upload through the guards, recorded as such.
    if (overrideGuards)
        plan.overrideGuardsOnce();
    // The first run goes at once; later ones an interval after the previous one ended.
    plan.runNow();
    if (plan.isActive())
        loop.exec();
    // A cancelled step still waits for the answer of its last request.
    while (steps.busy()) {
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (progress)
        progress->finish();
    // Rows the answer in flight wrote count too.
    if (stepInterrupted)
        exitCode = mayHaveChanged() ? kExitPartly : kExitFailed;
    if (interrupted)
        context.err().line(QStringLiteral("stockpilot-cli sync: 已停止") +
                           (writtenThisRun > 0 && exitCode == kExitPartly
                                ? QStringLiteral(", 本次已上传 %1 行").arg(writtenThisRun)
                                : QString()));
    if (context.options().json)
        context.printJson({{QStringLiteral("command"), QStringLiteral("sync")},
                           {QStringLiteral("account"), seller->accountName},
                           {QStringLiteral("runs"), runs},
                           {QStringLiteral("failed_runs"), failedRuns},
                           {QStringLiteral("held_runs"), heldRuns},
                           {QStringLiteral("interrupted"), interrupted},
                           {QStringLiteral("stopped_in_step"), stepInterrupted},
                           {QStringLiteral("last_written"), writtenThisRun},
                           {QStringLiteral("last_download"),
                            Settings(context.db()).text(Setting::LastSourceDownload)},
                           {QStringLiteral("last_upload"),
                            Settings(context.db()).text(Setting::LastTargetUpdate)}});
    else if (!context.options().quiet && !every)
        context.out().line(OneLine(plan.hint()));
    return exitCode;
}

} // namespace

int RunSync(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption account(QStringLiteral("account"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption once(QStringLiteral("once"));
    const QCommandLineOption every(QStringLiteral("every"), QString(), QStringLiteral("MINUTES"));
    const QCommandLineOption overrideGuards(QStringLiteral("override-guards"));
    parser.addOptions({account, once, every, overrideGuards});
    if (!context.parse(parser))
        return kExitUsage;
    if (context.refuseCsv())
        return kExitUsage;
    if (!parser.positionalArguments().isEmpty())
        return context.usageError(QStringLiteral("多余的参数 \"") +
                                  parser.positionalArguments().first() + QLatin1Char('"'));
    if (!parser.isSet(account))
        return context.usageError(QStringLiteral("缺少 --account NAME"));
    if (parser.isSet(once) && parser.isSet(every))
        return context.usageError(QStringLiteral("--once 和 --every 只能取一个"));
    std::optional<int> minutes;
    if (parser.isSet(every)) {
        bool ok = false;
        const int n = parser.value(every).toInt(&ok);
        if (!ok || n < SyncSettings::kMinimumInterval)
            return context.usageError(QStringLiteral("--every 应为不小于 %1 的分钟数")
                                          .arg(SyncSettings::kMinimumInterval));
        minutes = n;
    }
    return sync(context, parser.value(account), minutes, parser.isSet(overrideGuards));
}

} // namespace sp::cli
