#include "cli/clicontext.h"
#include "cli/cliprogress.h"
#include "cli/clisellers.h"
#include "cli/cliviews.h"
#include "core/jobs/job.h"
#include "core/shell/stopsignals.h"
#include "core/sync/uploadguards.h"
#include "core/sync/uploadrun.h"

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

// "y" on a terminal lets the upload go; anything else, or no terminal at all, holds it.
enum class Answer { Yes, No, NoTerminal };

Answer ask(const Context &context, const QString &question)
{
    if (::isatty(STDIN_FILENO) != 1)
        return Answer::NoTerminal;
    context.err().write(question + QStringLiteral(" [y/N] "));
    context.err().flush();
    std::string line;
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line.push_back(char(c));
    const QString answer = QString::fromUtf8(line.data(), qsizetype(line.size())).trimmed();
    return answer.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0 ||
                   answer.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
               ? Answer::Yes
               : Answer::No;
}

QString resultName(const UploadReport &report)
{
    if (!report.started())
        return QStringLiteral("not_started");
    if (report.end.kind == JobEndKind::Completed)
        return QStringLiteral("completed");
    return report.end.kind == JobEndKind::Cancelled ? QStringLiteral("cancelled")
                                                    : QStringLiteral("failed");
}

// Runs the upload to its end with each job's progress on stderr; a stop signal cancels it
// and skips the read-back.
void waitForUpload(Context &context, UploadRun &upload)
{
    QEventLoop loop;
    std::unique_ptr<ProgressDisplay> progress;
    const auto bind = [&](Job *job) {
        if (progress)
            progress->finish();
        progress = std::make_unique<ProgressDisplay>(context.err(), context.progressStyle());
        QObject::connect(job, &Job::progressChanged, &loop, [&](const JobProgress &p) {
            progress->update(p.done, p.total, p.rowCaption.isEmpty() ? p.caption : p.rowCaption);
        });
        QObject::connect(job, &Job::countdown, &loop,
                         [&](int secondsLeft) { progress->countdown(secondsLeft); });
    };
    if (Job *job = upload.currentJob())
        bind(job);
    QObject::connect(&upload, &UploadRun::jobStarted, &loop, bind);
    QObject::connect(&upload, &UploadRun::finished, &loop, [&] { loop.quit(); });
    const auto stop = context.catchStopSignals([&upload] {
        upload.setReadBack(false);
        upload.cancel();
    });
    if (upload.stage() == UploadRun::Stage::Writing ||
        upload.stage() == UploadRun::Stage::ReadingBack)
        loop.exec();
    if (progress)
        progress->finish();
}

struct Options
{
    bool stock = true;
    QString account;
    QString assoc;
    QString view;
    std::optional<bool> incremental;
    bool dryRun = false;
    bool yes = false;
    bool overrideGuards = false;
};

int upload(Context &context, const Options &o)
{
    // A dry run writes nothing and reads alongside; a real one holds the folder.
    if (!o.dryRun && !context.lockFolder())
        return kExitFailed;
    if (!context.openDatabase())
        return kExitFailed;
    int exit = kExitFailed;
    const std::optional<TopContext> seller = SellerContextOf(context, o.account, &exit);
    if (!seller)
        return exit;
    // Stock: the rows the window ticks in the list of differing rows. Price: every pair,
    // of which those whose price would change.
    std::optional<ComparisonQuery> query =
        CliComparisonQuery(context, seller->accountName, o.assoc, o.view,
                           o.stock ? ComparisonMode::Differing : ComparisonMode::All);
    if (!query)
        return kExitUsage;
    if (o.incremental)
        query->stockUpdate = *o.incremental ? StockUpdate::Incremental : StockUpdate::Full;
    UploadRun upload(o.stock ? UploadKind::Stock : UploadKind::Price);
    upload.setDatabase(context.db());
    if (QString why; !upload.prepare(*query, std::nullopt, &why))
        return context.fail(why);
    const UploadPlan &plan = upload.plan();

    const QString what = o.stock ? QStringLiteral("库存") : QStringLiteral("价格");
    QJsonArray planJson;
    RowTable table;
    table.keys = {QStringLiteral("num_iid"),  QStringLiteral("sku_id"), QStringLiteral("title"),
                  QStringLiteral("outer_id"), QStringLiteral("before"), QStringLiteral("after")};
    table.headers = {QStringLiteral("数字ID"),      QStringLiteral("SKU ID"),
                     QStringLiteral("宝贝名称"),    QStringLiteral("商家编码"),
                     QStringLiteral("目标") + what, QStringLiteral("上传") + what};
    const auto value = [&o](const QString &text) {
        return o.stock ? QuantityJson(text) : PriceJson(text);
    };
    for (const UploadPlanRow &p : plan.rows) {
        table.rows.append({p.numIid, p.skuId, p.title, p.outerId, p.before, p.after});
        planJson.append(QJsonObject{{QStringLiteral("num_iid"), p.numIid},
                                    {QStringLiteral("sku_id"), p.skuId},
                                    {QStringLiteral("title"), p.title},
                                    {QStringLiteral("outer_id"), p.outerId},
                                    {QStringLiteral("before"), value(p.before)},
                                    {QStringLiteral("after"), value(p.after)}});
    }
    QJsonObject json{{QStringLiteral("command"),
                      o.stock ? QStringLiteral("upload stock") : QStringLiteral("upload price")},
                     {QStringLiteral("account"), seller->accountName},
                     {QStringLiteral("dry_run"), o.dryRun},
                     {QStringLiteral("planned"), int(plan.rows.size())},
                     {QStringLiteral("rows"), planJson}};
    if (o.stock)
        json.insert(QStringLiteral("mode"), plan.mode == StockUpdate::Incremental
                                                ? QStringLiteral("incremental")
                                                : QStringLiteral("full"));

    const bool human = !context.options().json && !context.options().quiet;
    if (plan.rows.isEmpty()) {
        json.insert(QStringLiteral("written"), 0);
        json.insert(QStringLiteral("result"), QStringLiteral("nothing_to_do"));
        if (context.options().json)
            context.printJson(json);
        else if (human)
            context.out().line(QStringLiteral("没有需要上传") + what + QStringLiteral("的行"));
        return kExitDone;
    }
    if (human || (o.dryRun && !context.options().json)) {
        context.out().write(table.humanText());
        context.out().line(QStringLiteral("共 %1 行").arg(plan.rows.size()));
    }
    QJsonArray trips;
    for (const GuardTrip &trip : plan.verdict.trips)
        trips.append(trip.text);
    json.insert(QStringLiteral("guards"), trips);
    // A held run: the rules and their numbers, one a line, and nothing sent.
    const auto held = [&](qint64 runId) {
        json.insert(QStringLiteral("written"), 0);
        json.insert(QStringLiteral("result"), QStringLiteral("held"));
        if (runId != 0)
            json.insert(QStringLiteral("run"), runId);
        if (context.options().json)
            context.printJson(json);
        for (const GuardTrip &trip : upload.plan().verdict.trips)
            context.err().line(QStringLiteral("stockpilot-cli upload: ") + OneLine(trip.text));
        return context.fail(QStringLiteral("安全规则暂停了这次上传, 未上传任何行; 确认无误后可加 "
                                           "--override-guards 让这一次通过"),
                            kExitRefused);
    };
    const bool willHold = plan.verdict.held() && !o.overrideGuards;
    if (plan.verdict.held() && o.overrideGuards)
        context.note(GuardOverriddenText(plan.verdict));
    if (o.dryRun) {
        if (willHold)
            return held(0);
        json.insert(QStringLiteral("written"), 0);
        json.insert(QStringLiteral("result"), QStringLiteral("dry_run"));
        if (context.options().json)
            context.printJson(json);
        return kExitDone;
    }
    // A run the rules hold is asked nothing: the use case records it as held.
    if (!o.yes && !willHold) {
        const QString question = QStringLiteral("上传以上 %1 行%2到 %3?")
                                     .arg(plan.rows.size())
                                     .arg(what, seller->accountName);
        switch (ask(context, question)) {
        case Answer::Yes:
            break;
        case Answer::No:
            return context.fail(QStringLiteral("未上传"), kExitRefused);
        case Answer::NoTerminal:
            return context.fail(QStringLiteral("标准输入不是终端, 无法确认: 加 --yes 上传, 或先用 "
                                               "--dry-run 查看"),
                                kExitRefused);
        }
    }

    if (upload.write(*seller, o.overrideGuards ? GuardUse::Override : GuardUse::Check))
        waitForUpload(context, upload);
    const UploadReport &report = upload.report();
    json.insert(QStringLiteral("written"), report.written);
    if (report.isHeld())
        return held(report.runId);
    if (!report.started()) {
        if (report.start != JobStart::NothingToDo)
            return context.fail(Job::refusalText(report.start));
        return context.fail(report.skipped.isEmpty() ? UploadRun::noRowText(upload.kind())
                                                     : report.skipped);
    }
    json.insert(QStringLiteral("result"), resultName(report));
    json.insert(QStringLiteral("overridden"), report.overridden);
    json.insert(QStringLiteral("run"), report.runId);
    if (report.outcomeUnknown)
        json.insert(QStringLiteral("outcome_unknown"), true);
    if (report.readBackRan) {
        QJsonObject result{{QStringLiteral("completed"), report.readBackCompleted}};
        if (report.readBackCompleted) {
            result.insert(QStringLiteral("checked"), report.checked);
            result.insert(QStringLiteral("differing"), report.differing);
            result.insert(QStringLiteral("summary"), report.readBackSummary);
            context.note(report.readBackSummary);
            for (const QString &line :
                 report.readBackDetail.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                context.note(line);
        } else {
            result.insert(QStringLiteral("message"), report.readBackSummary);
            context.note(report.readBackSummary);
        }
        json.insert(QStringLiteral("read_back"), result);
    }
    if (context.options().json)
        context.printJson(json);
    if (!report.completed()) {
        // A run that may have changed the shop never says "nothing written".
        const int status = report.mayHaveChanged() ? kExitPartly : kExitFailed;
        if (report.end.kind == JobEndKind::Cancelled)
            return context.fail(QStringLiteral("已取消"), status);
        QString text =
            report.end.message.isEmpty() ? QStringLiteral("任务未完成") : report.end.message;
        if (!o.stock && !report.skipped.isEmpty())
            text = report.skipped;
        return context.fail(text, status);
    }
    if (human)
        context.out().line(QStringLiteral("已上传 %1 行%2").arg(report.written).arg(what));
    if (!report.skipped.isEmpty())
        context.note(report.skipped);
    return kExitDone;
}

} // namespace

int RunUpload(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption account(QStringLiteral("account"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption mode(QStringLiteral("mode"), QString(),
                                  QStringLiteral("full|incremental"));
    const QCommandLineOption assoc(QStringLiteral("assoc"), QString(), QStringLiteral("N"));
    const QCommandLineOption view(QStringLiteral("view"), QString(), QStringLiteral("MODE"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption yes(QStringLiteral("yes"));
    const QCommandLineOption overrideGuards(QStringLiteral("override-guards"));
    parser.addOptions({account, mode, assoc, view, dryRun, yes, overrideGuards});
    if (!context.parse(parser))
        return kExitUsage;
    if (context.refuseCsv())
        return kExitUsage;
    const QStringList words = parser.positionalArguments();
    if (words.size() != 1 ||
        (words.first() != QLatin1String("stock") && words.first() != QLatin1String("price")))
        return context.usageError(QStringLiteral("要上传 stock 还是 price?"));
    Options o;
    o.stock = words.first() == QLatin1String("stock");
    if (!parser.isSet(account))
        return context.usageError(QStringLiteral("缺少 --account NAME"));
    o.account = parser.value(account);
    if (parser.isSet(mode)) {
        if (!o.stock)
            return context.usageError(QStringLiteral("--mode 只用于 upload stock"));
        o.incremental = IncrementalOfMode(parser.value(mode));
        if (!o.incremental)
            return context.usageError(QStringLiteral("--mode 只能是 full 或 incremental"));
    }
    o.assoc = parser.value(assoc);
    o.view = parser.value(view);
    o.dryRun = parser.isSet(dryRun);
    o.yes = parser.isSet(yes);
    o.overrideGuards = parser.isSet(overrideGuards);
    return upload(context, o);
}

} // namespace sp::cli
