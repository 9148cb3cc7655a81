#include "core/sync/undorun.h"

#include "core/base/money.h"
#include "core/db/database.h"
#include "core/db/sqlhelpers.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/stockuploadjob.h"

#include <QHash>
#include <QSqlQuery>

namespace sp {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

QString rowName(const RunRowEntry &row)
{
    QString name = QStringLiteral("宝贝 ") + row.numIid;
    // An id alone says nothing to the user: the title goes beside it (shortened).
    if (const QString title = row.title.simplified(); !title.isEmpty())
        name += QStringLiteral(" \"") +
                (title.size() > 30 ? title.left(29) + QChar(0x2026) : title) + QLatin1Char('"');
    if (!row.skuId.isEmpty())
        name += QStringLiteral(" SKU ") + row.skuId;
    return name;
}

QString rowLines(const QList<UndoRow> &rows, bool withReason)
{
    QStringList lines;
    for (const UndoRow &r : rows) {
        QString line = rowName(r.original.entry);
        if (withReason)
            line += QStringLiteral(": ") + r.reason;
        else
            line += QStringLiteral(": ") + r.shop + QStringLiteral(" -> ") +
                    r.original.entry.before.trimmed();
        lines.append(line);
    }
    return lines.join(kLineBreak);
}

} // namespace

UndoRun::UndoRun(QObject *parent)
    : QObject(parent), m_check(new ReadBackJob(this)), m_stock(new StockUploadJob(this)),
      m_price(new PriceUploadJob(this)), m_readBack(new ReadBackJob(this))
{
    connect(m_check, &Job::ended, this, &UndoRun::onCheckEnded);
    connect(m_stock, &Job::ended, this, &UndoRun::onWriteEnded);
    connect(m_price, &Job::ended, this, &UndoRun::onWriteEnded);
    connect(m_readBack, &Job::ended, this, &UndoRun::onReadBackEnded);
}

QSqlDatabase UndoRun::database() const
{
    return m_db.isValid() ? m_db : Database::connection();
}

QString UndoRun::noRowText()
{
    return QStringLiteral("没有可以撤销的行: 店铺中的值都已改变.");
}

QString UndoRun::refusal(const QSqlDatabase &db, qint64 runId)
{
    const RunHistory history(db);
    const std::optional<RunRecord> run = history.run(runId);
    if (!run)
        return QStringLiteral("没有编号为 %1 的运行记录.").arg(runId);
    if (run->job != RunJob::Stock && run->job != RunJob::Price)
        return QStringLiteral("运行 %1 是%2,只能撤销库存或价格上传.")
            .arg(runId)
            .arg(RunHistory::jobText(run->job));
    if (run->outcome == RunOutcome::Running)
        return QStringLiteral("运行 %1 还没有结束,不能撤销.").arg(runId);
    if (run->outcome == RunOutcome::Held)
        return QStringLiteral("运行 %1 被暂停,没有写入店铺,无需撤销.").arg(runId);
    for (const RunRowRecord &row : history.rows(runId))
        if (row.entry.accepted)
            return QString();
    return QStringLiteral("运行 %1 没有写入店铺的行,无需撤销.").arg(runId);
}

Job *UndoRun::currentJob() const
{
    switch (m_stage) {
    case Stage::Reading:
        return m_check;
    case Stage::Writing:
        return m_writer;
    case Stage::ReadingBack:
        return m_readBack;
    case Stage::Idle:
    case Stage::Prepared:
        break;
    }
    return nullptr;
}

QString UndoRun::localKey(const RunRowRecord &row) const
{
    const RunRowEntry &e = row.entry;
    QSqlQuery q(database());
    // The record written then, while it still stands for the same item; else the one of the
    // account's list that does now (a target download since gives records new keys).
    if (ExecBound(q,
                  QStringLiteral("select Uniqid from TB_Object where Uniqid = ? and num_iid = ? "
                                 "and coalesce(sku_id, '') = ?"),
                  {e.key, e.numIid.trimmed(), e.skuId.trimmed()}) &&
        q.next())
        return q.value(0).toString();
    if (ExecBound(q,
                  QStringLiteral("select Uniqid from TB_Object where UserID = ? and num_iid = ? "
                                 "and coalesce(sku_id, '') = ? order by Uniqid limit 1"),
                  {m_plan.account, e.numIid.trimmed(), e.skuId.trimmed()}) &&
        q.next())
        return q.value(0).toString();
    return QString();
}

bool UndoRun::prepare(qint64 runId, const TopContext &context, QString *message)
{
    if (m_stage != Stage::Idle && m_stage != Stage::Prepared) {
        *message = Job::refusalText(JobStart::AlreadyRunning);
        return false;
    }
    const QSqlDatabase db = database();
    if (const QString why = refusal(db, runId); !why.isEmpty()) {
        *message = why;
        return false;
    }
    const RunHistory history(db);
    const RunRecord run = *history.run(runId);
    m_plan = UndoPlan();
    m_plan.runId = runId;
    m_plan.job = run.job;
    m_plan.account = run.account;
    m_context = context;
    m_undoRunId = 0;
    m_report.clear();
    QList<ReadBackRow> rows;
    if (!ReadBackRowsOfRun(db, runId, &rows, message))
        return false;
    QSet<qint64> expected;
    for (const ReadBackRow &r : std::as_const(rows))
        expected.insert(r.historyRow);
    m_toCheck.clear();
    for (const RunRowRecord &row : history.rows(runId)) {
        if (!row.entry.accepted)
            continue;
        m_toCheck.append(row);
        // An increment whose base is unknown says nothing about what the shop should hold.
        if (!expected.contains(row.id))
            m_plan.skipped.append(
                {row, QString(), QString(), QStringLiteral("不知道该次上传后店铺应有的数量")});
    }
    m_check->setDatabase(db);
    m_check->setRows(rows);
    const JobStart started = m_check->start(context);
    if (started == JobStart::NothingToDo) {
        m_stage = Stage::Prepared;
        emit prepared();
        return true;
    }
    if (started != JobStart::Started) {
        *message = Job::refusalText(started);
        return false;
    }
    m_stage = Stage::Reading;
    emit jobStarted(m_check);
    return true;
}

void UndoRun::onCheckEnded(const JobEnd &end)
{
    if (m_stage != Stage::Reading)
        return;
    if (end.kind != JobEndKind::Completed) {
        fail(end.kind == JobEndKind::Cancelled ? QStringLiteral("撤销已取消,店铺没有被修改.")
                                               : end.message);
        return;
    }
    QHash<qint64, RunRowRecord> byId;
    for (const RunRowRecord &row : std::as_const(m_toCheck))
        byId.insert(row.id, row);
    for (const ReadBackResult &r : m_check->results()) {
        const RunRowRecord original = byId.value(r.row.historyRow);
        UndoRow row{original, QString(), r.shop, QString()};
        const QString before = original.entry.before.trimmed();
        const bool beforeOk = m_plan.job == RunJob::Stock ? ParseCount(before).has_value()
                                                          : PriceUploadJob::isValidPrice(before);
        if (r.differs()) {
            row.reason = QStringLiteral("店铺现为 ") + r.shop +
                         QStringLiteral(", 不是该次上传的 ") + r.row.sent +
                         QStringLiteral(",已改变,不覆盖");
            if (!r.note.isEmpty())
                row.reason += QStringLiteral(" (") + r.note + QLatin1Char(')');
        } else if (!beforeOk) {
            row.reason = QStringLiteral("上传前的值 \"") + before + QStringLiteral("\" 无法写回");
        } else {
            row.key = localKey(original);
            if (row.key.isEmpty())
                row.reason = QStringLiteral("本地目标列表中没有此宝贝,请先下载目标店铺宝贝列表");
        }
        if (row.reason.isEmpty())
            m_plan.write.append(row);
        else
            m_plan.skipped.append(row);
    }
    m_stage = Stage::Prepared;
    emit prepared();
}

QString UndoRun::planText() const
{
    QString text = QStringLiteral("撤销运行 %1 (%2, 店铺 %3): 将写回 %4 项")
                       .arg(m_plan.runId)
                       .arg(RunHistory::jobText(m_plan.job), m_plan.account)
                       .arg(m_plan.write.size());
    if (!m_plan.write.isEmpty())
        text += QStringLiteral(":") + kLineBreak + rowLines(m_plan.write, false);
    if (!m_plan.skipped.isEmpty())
        text += kLineBreak + QStringLiteral("跳过 %1 项:").arg(m_plan.skipped.size()) + kLineBreak +
                rowLines(m_plan.skipped, true);
    return text;
}

bool UndoRun::write(QString *message)
{
    if (m_stage != Stage::Prepared) {
        *message = QStringLiteral("请先读取店铺中的现值.");
        return false;
    }
    if (m_plan.write.isEmpty()) {
        *message = noRowText();
        return false;
    }
    m_held = false;
    m_writeCompleted = false;
    m_readBackText.clear();
    const QSqlDatabase db = database();
    const RunOrigin origin{m_trigger, m_plan.runId, m_overrideGuards};
    const GuardUse guards = m_overrideGuards ? GuardUse::Override : GuardUse::Check;
    JobStart started = JobStart::NothingToDo;
    QString nothing;
    if (m_plan.job == RunJob::Stock) {
        QList<StockUploadRow> rows;
        for (const UndoRow &r : std::as_const(m_plan.write))
            rows.append({m_plan.account, r.key, r.original.entry.numIid.trimmed(),
                         r.original.entry.skuId.trimmed(), r.shop,
                         r.original.entry.before.trimmed()});
        // The values go back as they were: a full quantity, whatever mode the run had.
        m_stock->setMode(StockUpdate::Full);
        m_stock->setDatabase(db);
        m_stock->setRows(rows);
        m_stock->setRunOrigin(origin);
        m_stock->setGuards(guards);
        m_writer = m_stock;
        started = m_stock->start(m_context);
        if (started == JobStart::NothingToDo) {
            m_held = !m_stock->heldText().isEmpty();
            nothing = m_held ? m_stock->heldText() : m_stock->skippedText();
        }
    } else {
        QList<PriceRow> rows;
        for (const UndoRow &r : std::as_const(m_plan.write)) {
            PriceRow p;
            p.account = m_plan.account;
            p.key = r.key;
            p.numIid = r.original.entry.numIid.trimmed();
            p.skuId = r.original.entry.skuId.trimmed();
            p.skuProperties = r.original.entry.skuProperties.trimmed();
            p.oldPrice = r.shop;
            p.price = r.original.entry.before.trimmed();
            rows.append(p);
        }
        m_price->setDatabase(db);
        m_price->setRows(rows);
        m_price->setRunOrigin(origin);
        m_price->setGuards(guards);
        m_writer = m_price;
        started = m_price->start(m_context);
        if (started == JobStart::NothingToDo)
            nothing = m_price->skippedText();
    }
    if (started != JobStart::Started) {
        m_writer = nullptr;
        *message = started == JobStart::NothingToDo ? (nothing.isEmpty() ? noRowText() : nothing)
                                                    : Job::refusalText(started);
        return false;
    }
    m_stage = Stage::Writing;
    m_writeText.clear();
    emit jobStarted(m_writer);
    return true;
}

void UndoRun::onWriteEnded(const JobEnd &end)
{
    if (m_stage != Stage::Writing || sender() != m_writer)
        return;
    const RunRecorder *recorder = m_plan.job == RunJob::Stock
                                      ? static_cast<const RunRecorder *>(m_stock)
                                      : static_cast<const RunRecorder *>(m_price);
    m_undoRunId = recorder->lastRunId();
    m_writeCompleted = end.kind == JobEndKind::Completed;
    m_writeText = m_writeCompleted ? QString() : end.message;
    if (end.kind == JobEndKind::Cancelled)
        m_writeText = QStringLiteral("撤销已取消,已写回的行保留在店铺中.");
    // What went out is read back whatever the end: the user learns what the shop holds.
    m_readBack->setDatabase(database());
    if (m_readBack->startAfter(*recorder, m_context) == JobStart::Started) {
        m_stage = Stage::ReadingBack;
        emit jobStarted(m_readBack);
        return;
    }
    onReadBackEnded(JobEnd());
}

void UndoRun::onReadBackEnded(const JobEnd &end)
{
    if (m_stage != Stage::ReadingBack && m_stage != Stage::Writing)
        return;
    const bool readBack = m_stage == Stage::ReadingBack;
    m_stage = Stage::Idle;
    QString text = QStringLiteral("撤销运行 %1: 新运行 %2").arg(m_plan.runId).arg(m_undoRunId);
    if (const std::optional<RunRecord> run = RunHistory(database()).run(m_undoRunId))
        text += QStringLiteral(", 写回 %1 项, 失败 %2 项").arg(run->done).arg(run->failed);
    text += QLatin1Char('.');
    if (!m_writeText.isEmpty())
        text += kLineBreak + m_writeText;
    if (!m_plan.skipped.isEmpty())
        text += kLineBreak + QStringLiteral("跳过 %1 项:").arg(m_plan.skipped.size()) + kLineBreak +
                rowLines(m_plan.skipped, true);
    if (readBack) {
        m_readBackText = end.kind == JobEndKind::Completed
                             ? m_readBack->summary()
                             : QStringLiteral("核对上传结果失败: ") + end.message;
        text += kLineBreak + m_readBackText;
        if (const QString detail = m_readBack->detailText(); !detail.isEmpty())
            text += kLineBreak + detail;
    }
    m_report = text;
    emit finished(text);
}

void UndoRun::cancel()
{
    if (Job *job = currentJob())
        job->cancel();
}

void UndoRun::fail(const QString &message)
{
    m_stage = Stage::Idle;
    emit failed(message);
}

} // namespace sp
