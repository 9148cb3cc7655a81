#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "core/sync/runhistory.h"

// `history undo` lives in historyundo.{h,cpp}: `int RunHistoryUndo(Context &context)`, whose
// context.words() start with "undo". Until that header exists the sub-word is refused.
#if __has_include("cli/historyundo.h")
#include "cli/historyundo.h"
#define SP_CLI_HISTORY_UNDO 1
#endif

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace sp::cli {

namespace {

QString localTime(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                         : QString();
}

QJsonObject runJson(const RunRecord &r)
{
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("start"), JsonTime(r.start)},
            {QStringLiteral("end"), JsonTime(r.end)},
            {QStringLiteral("job"), RunHistory::jobCode(r.job)},
            {QStringLiteral("account"), r.account},
            {QStringLiteral("trigger"), RunHistory::triggerCode(r.origin.trigger)},
            {QStringLiteral("undo_of"), r.origin.undoOf},
            {QStringLiteral("overridden"), r.origin.overrideGuards},
            {QStringLiteral("mode"), r.mode},
            {QStringLiteral("planned"), r.planned},
            {QStringLiteral("done"), r.done},
            {QStringLiteral("failed"), r.failed},
            {QStringLiteral("result"), RunHistory::outcomeCode(r.outcome)},
            {QStringLiteral("held_reason"), r.heldReason},
            {QStringLiteral("message"), r.message}};
}

} // namespace

QString UnknownRunText(qint64 id)
{
    return QStringLiteral("没有编号为 %1 的运行记录 (stockpilot-cli history 列出全部运行)").arg(id);
}

namespace {

std::optional<qint64> runId(Context &context, const QStringList &words, const char *sub)
{
    if (words.size() != 1) {
        context.usageError(
            words.isEmpty()
                ? QStringLiteral("缺少运行编号")
                : QStringLiteral("history %1 只接受一个运行编号").arg(QLatin1String(sub)));
        return std::nullopt;
    }
    bool ok = false;
    const qint64 id = words.first().toLongLong(&ok);
    if (!ok || id <= 0) {
        context.usageError(QStringLiteral("运行编号应为正整数: \"") + words.first() +
                           QLatin1Char('"'));
        return std::nullopt;
    }
    return id;
}

int listRuns(Context &context, const QString &account, const QString &job)
{
    RunFilter filter;
    filter.account = account;
    if (!job.isEmpty()) {
        filter.job = RunHistory::jobFromCode(job);
        if (!filter.job)
            return context.usageError(
                QStringLiteral("未知任务 \"") + job +
                QStringLiteral("\", 应为 stock, price, delisting, listing, planned 或 warehouse"));
    }
    if (!context.openDatabaseForReading())
        return kExitFailed;
    const QList<RunRecord> runs = RunHistory(context.db()).runs(filter);
    RowTable table;
    table.keys = {QStringLiteral("id"),         QStringLiteral("start"),   QStringLiteral("job"),
                  QStringLiteral("account"),    QStringLiteral("trigger"), QStringLiteral("result"),
                  QStringLiteral("planned"),    QStringLiteral("done"),    QStringLiteral("failed"),
                  QStringLiteral("held_reason")};
    table.headers = {QStringLiteral("编号"),    QStringLiteral("开始"), QStringLiteral("任务"),
                     QStringLiteral("账号"),    QStringLiteral("触发"), QStringLiteral("结果"),
                     QStringLiteral("计划"),    QStringLiteral("成功"), QStringLiteral("失败"),
                     QStringLiteral("拦截原因")};
    QJsonArray json;
    // Scripts read the codes (CSV, JSON); a person reads Chinese values under Chinese headers.
    const bool codes = context.options().csv;
    for (const RunRecord &r : runs) {
        table.rows.append(
            {QString::number(r.id), localTime(r.start),
             codes ? RunHistory::jobCode(r.job) : RunHistory::jobText(r.job), r.account,
             codes ? RunHistory::triggerCode(r.origin.trigger)
                   : RunHistory::triggerText(r.origin.trigger),
             codes ? RunHistory::outcomeCode(r.outcome) : RunHistory::outcomeText(r.outcome),
             QString::number(r.planned), QString::number(r.done), QString::number(r.failed),
             OneLine(r.heldReason)});
        json.append(runJson(r));
    }
    context.printRows(table, {{QStringLiteral("runs"), json}});
    return kExitDone;
}

int showRun(Context &context, qint64 id)
{
    if (!context.openDatabaseForReading())
        return kExitFailed;
    const RunHistory history(context.db());
    const std::optional<RunRecord> run = history.run(id);
    if (!run)
        return context.usageError(UnknownRunText(id));
    // The CSV is the window's export of the run, as a spreadsheet opens it.
    if (context.options().csv) {
        context.out().write(RunCsvText(context.db(), id));
        return kExitDone;
    }
    RowTable table;
    table.keys = {QStringLiteral("num_iid"), QStringLiteral("sku_id"),   QStringLiteral("title"),
                  QStringLiteral("field"),   QStringLiteral("before"),   QStringLiteral("sent"),
                  QStringLiteral("result"),  QStringLiteral("read_back")};
    table.headers = {QStringLiteral("num_iid"), QStringLiteral("sku_id"), QStringLiteral("标题"),
                     QStringLiteral("项目"),    QStringLiteral("上传前"), QStringLiteral("上传值"),
                     QStringLiteral("结果"),    QStringLiteral("核对")};
    QJsonArray rows;
    for (const RunRowRecord &r : history.rows(id)) {
        const QString check = r.check == RowCheck::NotChecked
                                  ? QString()
                                  : RunHistory::checkCode(r.check) + QLatin1Char(' ') + r.readBack;
        table.rows.append({r.entry.numIid, r.entry.skuId, OneLine(r.entry.title), r.entry.field,
                           r.entry.before, r.entry.sent, OneLine(r.result()), check.trimmed()});
        rows.append(QJsonObject{{QStringLiteral("num_iid"), r.entry.numIid},
                                {QStringLiteral("sku_id"), r.entry.skuId},
                                {QStringLiteral("title"), r.entry.title},
                                {QStringLiteral("field"), r.entry.field},
                                {QStringLiteral("before"), r.entry.before},
                                {QStringLiteral("sent"), r.entry.sent},
                                {QStringLiteral("result"), r.result()},
                                {QStringLiteral("read_back"), r.readBack},
                                {QStringLiteral("check"), RunHistory::checkCode(r.check)}});
    }
    if (context.options().json) {
        context.printJson({{QStringLiteral("run"), runJson(*run)}, {QStringLiteral("rows"), rows}});
        return kExitDone;
    }
    if (!context.options().quiet)
        context.out().line(QStringLiteral("运行 %1: %2 %3 %4, %5")
                               .arg(QString::number(id), localTime(run->start),
                                    RunHistory::jobText(run->job), run->account,
                                    RunHistory::outcomeText(run->outcome)));
    context.out().write(table.humanText());
    return kExitDone;
}

int exportRun(Context &context, qint64 id, const QString &path)
{
    if (!context.openDatabaseForReading())
        return kExitFailed;
    if (!RunHistory(context.db()).run(id))
        return context.usageError(UnknownRunText(id));
    const RunExportResult result = ExportRunCsv(context.db(), id, path);
    if (!result.ok)
        return context.fail(OneLine(result.message));
    if (context.options().json)
        context.printJson({{QStringLiteral("run"), id},
                           {QStringLiteral("file"), QFileInfo(path).absoluteFilePath()}});
    else if (!context.options().quiet)
        context.out().line(QStringLiteral("已导出到 ") + QDir::toNativeSeparators(path));
    return kExitDone;
}

} // namespace

int RunHistoryCommand(Context &context)
{
    if (!context.words().isEmpty() && context.words().first() == QLatin1String("undo")) {
#ifdef SP_CLI_HISTORY_UNDO
        return RunHistoryUndo(context);
#else
        return context.usageError(QStringLiteral("history undo 尚未提供"));
#endif
    }
    QCommandLineParser parser;
    const QCommandLineOption account(QStringLiteral("account"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption job(QStringLiteral("job"), QString(), QStringLiteral("JOB"));
    parser.addOption(account);
    parser.addOption(job);
    if (!context.parse(parser))
        return kExitUsage;
    QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return listRuns(context, parser.value(account), parser.value(job));
    const QString sub = words.takeFirst();
    if (sub != QLatin1String("show") && sub != QLatin1String("export"))
        return context.usageError(QStringLiteral("未知子命令 \"") + sub + QLatin1Char('"'));
    if (parser.isSet(account) || parser.isSet(job))
        return context.usageError(QStringLiteral("--account 和 --job 只用于列出运行记录"));
    if (sub == QLatin1String("export")) {
        if (context.refuseCsv())
            return kExitUsage;
        if (words.size() != 2)
            return context.usageError(QStringLiteral("用法: history export RUN FILE"));
        const QString path = words.takeLast();
        const std::optional<qint64> id = runId(context, words, "export");
        return id ? exportRun(context, *id, path) : kExitUsage;
    }
    const std::optional<qint64> id = runId(context, words, "show");
    return id ? showRun(context, *id) : kExitUsage;
}

} // namespace sp::cli
