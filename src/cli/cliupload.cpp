#include "cli/clicontext.h"
#include "cli/clisellers.h"
#include "cli/cliviews.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/uploadguards.h"
#include "core/target/storedcomparison.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace sp::cli {

namespace {

// What one planned write shows: the row, the value before and the value to write.
struct PlanRow
{
    QString numIid, skuId, title, outerId, before, after;
};

PlanRow planRow(const ListRow &row, int beforeCell, int afterCell)
{
    using C = ComparisonList;
    return {row.cell(C::kNumIid),  row.cell(C::kSkuId),  row.cell(C::kTitle),
            row.cell(C::kOuterId), row.cell(beforeCell), row.cell(afterCell)};
}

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

QString resultName(const JobRun &run)
{
    if (run.start != JobStart::Started)
        return QStringLiteral("not_started");
    if (run.end.kind == JobEndKind::Completed)
        return QStringLiteral("completed");
    return run.end.kind == JobEndKind::Cancelled ? QStringLiteral("cancelled")
                                                 : QStringLiteral("failed");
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
    const std::optional<std::vector<ListRow>> built = BuildComparison(context, *query);
    if (!built)
        return kExitFailed;

    using C = ComparisonList;
    std::vector<ListRow> chosen;
    if (o.stock) {
        for (const ListRow &row : *built)
            if (row.checked)
                chosen.push_back(row);
    } else {
        chosen = PriceDifferingRows(*built);
    }
    QList<PlanRow> plan;
    for (const ListRow &row : chosen)
        plan.append(o.stock ? planRow(row, C::kNum, C::kSourceNum)
                            : planRow(row, C::kPrice, C::kSourcePrice));

    const QString what = o.stock ? QStringLiteral("库存") : QStringLiteral("价格");
    const QString mode = !o.stock ? QString()
                         : query->stockUpdate == StockUpdate::Incremental
                             ? QStringLiteral("incremental")
                             : QStringLiteral("full");
    QJsonArray planJson;
    RowTable table;
    table.keys = {QStringLiteral("num_iid"),  QStringLiteral("sku_id"), QStringLiteral("title"),
                  QStringLiteral("outer_id"), QStringLiteral("before"), QStringLiteral("after")};
    table.headers = {QStringLiteral("数字ID"),      QStringLiteral("SKU ID"),
                     QStringLiteral("宝贝名称"),    QStringLiteral("商家编码"),
                     QStringLiteral("目标") + what, QStringLiteral("上传") + what};
    for (const PlanRow &p : plan) {
        table.rows.append({p.numIid, p.skuId, p.title, p.outerId, p.before, p.after});
        planJson.append(QJsonObject{
            {QStringLiteral("num_iid"), p.numIid},
            {QStringLiteral("sku_id"), p.skuId},
            {QStringLiteral("title"), p.title},
            {QStringLiteral("outer_id"), p.outerId},
            {QStringLiteral("before"), o.stock ? QuantityJson(p.before) : PriceJson(p.before)},
            {QStringLiteral("after"), o.stock ? QuantityJson(p.after) : PriceJson(p.after)}});
    }
    QJsonObject json{{QStringLiteral("command"),
                      o.stock ? QStringLiteral("upload stock") : QStringLiteral("upload price")},
                     {QStringLiteral("account"), seller->accountName},
                     {QStringLiteral("dry_run"), o.dryRun},
                     {QStringLiteral("planned"), int(plan.size())},
                     {QStringLiteral("rows"), planJson}};
    if (o.stock)
        json.insert(QStringLiteral("mode"), mode);

    const bool human = !context.options().json && !context.options().quiet;
    if (plan.isEmpty()) {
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
        context.out().line(QStringLiteral("共 %1 行").arg(plan.size()));
    }
    // Both jobs are made now: the guards look at the rows before anything is asked or sent.
    StockUploadJob stockJob;
    PriceUploadJob priceJob;
    stockJob.setDatabase(context.db());
    priceJob.setDatabase(context.db());
    if (o.stock) {
        stockJob.setMode(query->stockUpdate);
        stockJob.setRows(StockUploadRows(chosen));
    } else {
        QList<PriceRow> rows;
        for (const ListRow &row : chosen)
            rows.append(PriceRow::fromListRow(row));
        priceJob.setRows(rows);
    }
    const GuardVerdict verdict = o.stock ? stockJob.checkGuards() : priceJob.checkGuards();
    QJsonArray trips;
    for (const GuardTrip &trip : verdict.trips)
        trips.append(trip.text);
    json.insert(QStringLiteral("guards"), trips);
    // A held run: the rules and their numbers, one a line, and nothing sent.
    const auto held = [&](const GuardVerdict &v) {
        json.insert(QStringLiteral("written"), 0);
        json.insert(QStringLiteral("result"), QStringLiteral("held"));
        if (context.options().json)
            context.printJson(json);
        for (const GuardTrip &trip : v.trips)
            context.err().line(QStringLiteral("stockpilot-cli upload: ") + OneLine(trip.text));
        return context.fail(QStringLiteral("安全规则暂停了这次上传, 未上传任何行; 确认无误后可加 "
                                           "--override-guards 让这一次通过"),
                            kExitRefused);
    };
    if (verdict.held() && !o.overrideGuards)
        return held(verdict);
    if (verdict.held())
        context.note(GuardOverriddenText(verdict));
    if (o.dryRun) {
        json.insert(QStringLiteral("written"), 0);
        json.insert(QStringLiteral("result"), QStringLiteral("dry_run"));
        if (context.options().json)
            context.printJson(json);
        return kExitDone;
    }
    if (!o.yes) {
        const QString question = QStringLiteral("上传以上 %1 行%2到 %3?")
                                     .arg(plan.size())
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

    int written = 0;
    JobRun run;
    QString endText;
    const GuardUse guards = o.overrideGuards ? GuardUse::Override : GuardUse::Check;
    if (o.stock) {
        StockUploadJob &job = stockJob;
        job.setGuards(guards);
        QObject::connect(&job, &StockUploadJob::quantityWritten, &job,
                         [&written](const QString &, const QString &) { ++written; });
        run = context.runJob(job, *seller);
        if (run.start == JobStart::NothingToDo) {
            if (job.guardVerdict().held())
                return held(job.guardVerdict());
            const QString why = job.heldText().isEmpty() ? job.skippedText() : job.heldText();
            return context.fail(why.isEmpty() ? StockUploadJob::noRowText() : why);
        }
        endText = job.skippedText();
        json.insert(QStringLiteral("overridden"), job.overridden());
    } else {
        PriceUploadJob &job = priceJob;
        job.setGuards(guards);
        QObject::connect(&job, &RowJob::rowDone, &job, [&written](const QString &) { ++written; });
        run = context.runJob(job, *seller);
        if (run.start == JobStart::NothingToDo) {
            if (job.guardVerdict().held())
                return held(job.guardVerdict());
            return context.fail(job.skippedText());
        }
        endText = job.endText(run.end);
        json.insert(QStringLiteral("overridden"), job.overridden());
    }
    json.insert(QStringLiteral("written"), written);
    json.insert(QStringLiteral("result"), resultName(run));
    // What went out is read from the shop again, as after an upload in the window; a row the
    // shop holds otherwise is marked in the run history. Not after a stop signal: the user
    // asked to end.
    if (written > 0 && !run.interrupted) {
        const qint64 runId = o.stock ? stockJob.lastRunId() : priceJob.lastRunId();
        ReadBackJob readBack;
        readBack.setDatabase(context.db());
        if (readBack.setRun(runId)) {
            const JobRun checked = context.runJob(readBack, *seller);
            QJsonObject result{{QStringLiteral("completed"), checked.completed()}};
            if (checked.completed()) {
                result.insert(QStringLiteral("checked"), readBack.checked());
                result.insert(QStringLiteral("differing"), int(readBack.mismatches().size()));
                result.insert(QStringLiteral("summary"), readBack.summary());
                context.note(readBack.summary());
                for (const QString &line :
                     readBack.detailText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    context.note(line);
            } else {
                result.insert(QStringLiteral("message"), checked.end.message);
                context.note(checked.end.message);
            }
            json.insert(QStringLiteral("read_back"), result);
        }
    }
    if (context.options().json)
        context.printJson(json);
    if (!run.completed()) {
        if (run.start == JobStart::Started && run.end.kind != JobEndKind::Cancelled &&
            !endText.isEmpty() && !o.stock)
            return context.fail(endText, written > 0 ? kExitPartly : kExitFailed);
        return context.reportEnd(run, written > 0, QString());
    }
    if (human)
        context.out().line(QStringLiteral("已上传 %1 行%2").arg(written).arg(what));
    if (!endText.isEmpty())
        context.note(endText);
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
