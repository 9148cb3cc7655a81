#include "core/sync/uploadrun.h"

#include "core/db/database.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/stockuploadjob.h"
#include "core/target/storedcomparison.h"

namespace sp {

namespace {

UploadPlanRow planRow(const ListRow &row, UploadKind kind)
{
    using C = ComparisonList;
    const bool stock = kind == UploadKind::Stock;
    return {row.caption,
            row.cell(C::kKey),
            row.cell(C::kNumIid).trimmed(),
            row.cell(C::kSkuId).trimmed(),
            row.cell(C::kSkuProperties).trimmed(),
            row.cell(C::kTitle),
            row.cell(C::kOuterId),
            row.cell(stock ? C::kNum : C::kPrice),
            row.cell(stock ? C::kSourceNum : C::kSourcePrice)};
}

} // namespace

UploadRun::UploadRun(UploadKind kind, QObject *parent)
    : QObject(parent), m_readBack(new ReadBackJob(this))
{
    m_plan.kind = kind;
    if (kind == UploadKind::Stock)
        m_stock = new StockUploadJob(this);
    else
        m_price = new PriceUploadJob(this);
    connect(writer(), &Job::ended, this, &UploadRun::onWriteEnded);
    connect(writer(), &RowJob::rowDone, this, [this](const QString &) { ++m_report.written; });
    connect(m_readBack, &Job::ended, this, &UploadRun::onReadBackEnded);
}

QString UploadRun::noRowText(UploadKind kind)
{
    return kind == UploadKind::Stock ? StockUploadJob::noRowText()
                                     : PriceUploadJob::noSelectionText();
}

UploadJob *UploadRun::writer() const
{
    return m_stock ? static_cast<UploadJob *>(m_stock) : static_cast<UploadJob *>(m_price);
}

QSqlDatabase UploadRun::database() const
{
    return m_db.isValid() ? m_db : Database::connection();
}

void UploadRun::setDatabase(const QSqlDatabase &db)
{
    m_db = db;
    writer()->setDatabase(db);
    m_readBack->setDatabase(db);
}

Job *UploadRun::currentJob() const
{
    if (m_stage == Stage::Writing)
        return writer();
    return m_stage == Stage::ReadingBack ? m_readBack : nullptr;
}

bool UploadRun::prepare(const ComparisonQuery &query, const std::optional<QSet<QString>> &ticks,
                        QString *message)
{
    ComparisonList::Result list = ComparisonList(database()).build(query);
    switch (list.outcome) {
    case ComparisonList::Outcome::Rows:
        prepare(list.rows, query.stockUpdate, ticks);
        return true;
    case ComparisonList::Outcome::TooManyDuplicates:
        *message = ComparisonList::tooManyDuplicatesText();
        return false;
    case ComparisonList::Outcome::Failed:
        *message = QStringLiteral("读取对比列表失败: ") + list.error;
        return false;
    }
    return false;
}

void UploadRun::prepare(const std::vector<ListRow> &rows, StockUpdate mode,
                        const std::optional<QSet<QString>> &ticks)
{
    const UploadKind kind = m_plan.kind;
    m_plan = UploadPlan{};
    m_plan.kind = kind;
    m_plan.mode = mode;
    const auto chosen = [&ticks](const ListRow &row) {
        return ticks ? ticks->contains(row.cell(ComparisonList::kKey)) : row.checked;
    };
    if (m_stock) {
        QList<StockUploadRow> write;
        for (const ListRow &row : rows) {
            if (!chosen(row))
                continue;
            const UploadPlanRow p = planRow(row, kind);
            m_plan.rows.append(p);
            write.append({p.account, p.key, p.numIid, p.skuId, p.before, p.after});
        }
        m_stock->setMode(mode);
        m_stock->setRows(write);
    } else {
        QList<PriceRow> write;
        const std::vector<ListRow> differing =
            ticks ? std::vector<ListRow>() : PriceDifferingRows(rows);
        for (const ListRow &row : ticks ? rows : differing) {
            if (ticks && !chosen(row))
                continue;
            m_plan.rows.append(planRow(row, kind));
            write.append(PriceRow::fromListRow(row));
        }
        m_price->setRows(write);
    }
    if (m_stage == Stage::Idle)
        m_stage = Stage::Prepared;
    m_plan.requests = writer()->plannedRequests();
    m_plan.verdict = writer()->checkGuards();
}

bool UploadRun::write(const TopContext &context, GuardUse guards)
{
    m_report = UploadReport{};
    if (m_stage == Stage::Writing || m_stage == Stage::ReadingBack) {
        m_report.start = JobStart::AlreadyRunning;
        return false;
    }
    m_context = context;
    UploadJob *job = writer();
    if (m_trigger)
        job->setRunOrigin({*m_trigger, 0, false});
    job->setPlanRunning(m_planRunning || m_trigger == RunTrigger::Plan);
    job->setGuards(guards);
    m_report.start = job->start(context);
    if (m_report.start != JobStart::Started) {
        if (m_report.start == JobStart::NothingToDo) {
            m_report.held = job->heldText();
            m_report.runId = m_report.held.isEmpty() ? 0 : job->lastRunId();
            m_report.skipped = m_stock ? m_stock->skippedText() : m_price->skippedText();
        }
        return false;
    }
    m_stage = Stage::Writing;
    emit jobStarted(job);
    return true;
}

void UploadRun::cancel()
{
    if (Job *job = currentJob())
        job->cancel();
}

QStringList UploadRun::keysToTick() const
{
    return m_report.readBackCompleted ? m_readBack->keysToTick() : QStringList();
}

void UploadRun::onWriteEnded(const JobEnd &end)
{
    if (m_stage != Stage::Writing)
        return;
    UploadJob *job = writer();
    m_report.end = end;
    m_report.runId = job->lastRunId();
    m_report.overridden = job->overridden();
    m_report.outcomeUnknown = job->outcomeUnknown();
    m_report.settledApplied = job->settledApplied();
    m_report.skipped = m_stock ? m_stock->skippedText() : m_price->endText(end);
    // What went out is read back whatever the end (not after the user asked to stop):
    // the report says what the shop holds.
    if (m_readBackOn && end.kind != JobEndKind::Cancelled &&
        m_readBack->startAfter(*job, m_context) == JobStart::Started) {
        m_stage = Stage::ReadingBack;
        m_report.readBackRan = true;
        emit jobStarted(m_readBack);
        emit writeEnded(end);
        return;
    }
    emit writeEnded(end);
    finish();
}

void UploadRun::onReadBackEnded(const JobEnd &end)
{
    if (m_stage != Stage::ReadingBack)
        return;
    m_report.readBackCompleted = end.kind == JobEndKind::Completed;
    if (m_report.readBackCompleted) {
        m_report.checked = m_readBack->checked();
        m_report.differing = int(m_readBack->mismatches().size());
        m_report.readBackSummary = m_readBack->summary();
        m_report.readBackDetail = m_readBack->detailText();
    } else {
        m_report.readBackSummary = end.message;
    }
    finish();
}

void UploadRun::finish()
{
    m_stage = Stage::Idle;
    emit finished(m_report);
}

} // namespace sp
