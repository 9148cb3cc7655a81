#include "cli/clicontext.h"
#include "cli/clisellers.h"
#include "core/db/settings.h"
#include "core/source/addressgroups.h"
#include "core/source/onsalejob.h"
#include "core/source/sourcedownloadjob.h"
#include "core/target/storedcomparison.h"
#include "core/target/targetbysourcejob.h"
#include "core/target/targetdownloadjob.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

namespace sp::cli {

namespace {

QString endName(const JobRun &run)
{
    if (run.start != JobStart::Started)
        return QStringLiteral("not_started");
    switch (run.end.kind) {
    case JobEndKind::Completed:
        return QStringLiteral("completed");
    case JobEndKind::Cancelled:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("failed");
    }
}

// The completion message on stdout (a person's), or the run as JSON.
void reportDone(Context &context, const QJsonObject &json, const QString &message)
{
    if (context.options().json)
        context.printJson(json);
    else if (!context.options().quiet && !message.isEmpty())
        context.out().line(OneLine(message));
}

int downloadSource(Context &context, const QStringList &groups)
{
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    const AddressGroups known(context.db(), ListKind::Source);
    for (const QString &g : groups) {
        if (!known.idOf(g))
            return context.usageError(QStringLiteral("未知的源分组 \"") + g + QLatin1Char('"'));
    }
    SourceDownloadJob job;
    job.setDatabase(context.db());
    job.setGroups(groups);
    const JobRun run = context.runJob(job, context.appContext());
    if (run.start != JobStart::Started)
        return context.reportEnd(run, false, job.nothingToDoText());
    // A run cancelled while its last batch was on its way still replaced the source table.
    const SourceDownloadSummary &s = job.summary();
    const bool replaced = run.completed() || (run.lateApplied && s.afterCancel);
    QJsonObject json{
        {QStringLiteral("command"), QStringLiteral("download source")},
        {QStringLiteral("result"), replaced ? QStringLiteral("completed") : endName(run)},
        {QStringLiteral("groups"), QJsonArray::fromStringList(groups)}};
    if (!replaced) {
        if (context.options().json)
            context.printJson(json);
        // TB_Source is replaced at the end only: a run that stops changed nothing.
        return context.reportEnd(run, false, QString());
    }
    json.insert(QStringLiteral("rows"), s.rows);
    json.insert(QStringLiteral("items"), s.items);
    json.insert(QStringLiteral("skipped_items"), s.skippedItems);
    json.insert(QStringLiteral("skipped_addresses"), s.skippedAddresses);
    json.insert(QStringLiteral("time"), s.startTime);
    reportDone(context, json, s.message.isEmpty() ? run.end.message : s.message);
    if (!run.completed()) {
        context.note(QStringLiteral("已取消, 但最后一批已写入"));
        return kExitPartly;
    }
    return kExitDone;
}

// The target group the on-sale list goes to: the one named, else the first ticked in the
// window, else the first there is.
std::optional<qint64> onSaleGroup(Context &context, const QStringList &groups, int *exit)
{
    const AddressGroups known(context.db(), ListKind::Target);
    if (groups.size() > 1) {
        *exit = context.usageError(QStringLiteral("--by onsale 只取一个 --group"));
        return std::nullopt;
    }
    if (!groups.isEmpty()) {
        const std::optional<qint64> id = known.idOf(groups.first());
        if (!id)
            *exit = context.usageError(QStringLiteral("未知的目标分组 \"") + groups.first() +
                                       QLatin1Char('"'));
        return id;
    }
    const QStringList ticked = known.restoreTicked();
    if (!ticked.isEmpty())
        if (const std::optional<qint64> id = known.idOf(ticked.first()))
            return id;
    const std::vector<AddressGroup> all = known.groups();
    if (!all.empty())
        return all.front().id;
    *exit = context.fail(QStringLiteral("没有目标分组, 请先用 address add target 添加地址"));
    return std::nullopt;
}

int downloadTarget(Context &context, const QString &name, const QString &by,
                   const QStringList &groups)
{
    if (by != QLatin1String("list") && by != QLatin1String("codes") &&
        by != QLatin1String("onsale"))
        return context.usageError(QStringLiteral("--by 只能是 list, codes 或 onsale"));
    if (!groups.isEmpty() && by != QLatin1String("onsale"))
        return context.usageError(QStringLiteral("--group 只用于 --by onsale"));
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    int exit = kExitFailed;
    const std::optional<TopContext> seller = SellerContextOf(context, name, &exit);
    if (!seller)
        return exit;

    QJsonObject json{{QStringLiteral("command"), QStringLiteral("download target")},
                     {QStringLiteral("account"), seller->accountName},
                     {QStringLiteral("by"), by}};
    if (by == QLatin1String("onsale")) {
        const std::optional<qint64> group = onSaleGroup(context, groups, &exit);
        if (!group)
            return exit;
        OnSaleJob onSale;
        onSale.setDatabase(context.db());
        onSale.setGroupKey(*group);
        const JobRun listed = context.runJob(onSale, *seller);
        if (!listed.completed()) {
            json.insert(QStringLiteral("result"), endName(listed));
            if (context.options().json)
                context.printJson(json);
            return context.reportEnd(listed, false, QString());
        }
        json.insert(QStringLiteral("addresses"), onSale.rowsWritten());
    }

    std::unique_ptr<TargetJobBase> job;
    QString nothingToDo;
    if (by == QLatin1String("codes")) {
        if (const QString refusal = TargetBySourceJob::refusalText(context.db());
            !refusal.isEmpty())
            return context.fail(refusal);
        auto bySource = std::make_unique<TargetBySourceJob>();
        bySource->setAssociation(StoredAssociation(context.db()));
        job = std::move(bySource);
    } else {
        job = std::make_unique<TargetDownloadJob>();
        nothingToDo = TargetDownloadJob::noAddressText();
    }
    job->setDatabase(context.db());
    const JobRun run = context.runJob(*job, *seller);
    if (auto *bySource = dynamic_cast<TargetBySourceJob *>(job.get()))
        nothingToDo = bySource->nothingToDoText();
    json.insert(QStringLiteral("result"), endName(run));
    if (!run.completed()) {
        if (context.options().json && run.start == JobStart::Started)
            context.printJson(json);
        // The rows are replaced only at the end: a run that stops changed nothing.
        return context.reportEnd(run, false, nothingToDo);
    }
    const TargetDownloadSummary &s = job->summary();
    json.insert(QStringLiteral("rows"), s.rows);
    json.insert(QStringLiteral("items"), s.items);
    json.insert(QStringLiteral("time"), s.startTime);
    reportDone(context, json, run.end.message);
    return kExitDone;
}

} // namespace

int RunDownload(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption group(QStringLiteral("group"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption account(QStringLiteral("account"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption by(QStringLiteral("by"), QString(),
                                QStringLiteral("list|codes|onsale"), QStringLiteral("list"));
    parser.addOptions({group, account, by});
    if (!context.parse(parser))
        return kExitUsage;
    if (context.refuseCsv())
        return kExitUsage;
    const QStringList words = parser.positionalArguments();
    if (words.size() != 1)
        return context.usageError(words.isEmpty() ? QStringLiteral("缺少 source 或 target")
                                                  : QStringLiteral("多余的参数 \"") + words.at(1) +
                                                        QLatin1Char('"'));
    if (words.first() == QLatin1String("source")) {
        if (parser.isSet(account) || parser.isSet(by))
            return context.usageError(QStringLiteral("download source 不取 --account 和 --by"));
        return downloadSource(context, parser.values(group));
    }
    if (words.first() == QLatin1String("target")) {
        if (!parser.isSet(account))
            return context.usageError(QStringLiteral("缺少 --account NAME"));
        return downloadTarget(context, parser.value(account), parser.value(by),
                              parser.values(group));
    }
    return context.usageError(QStringLiteral("未知的列表 \"") + words.first() + QLatin1Char('"'));
}

} // namespace sp::cli
