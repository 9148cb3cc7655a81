#pragma once

#include "core/jobs/jobtypes.h"
#include "core/lists/listrow.h"
#include "core/sync/readbackrows.h"
#include "core/sync/runhistory.h"
#include "core/sync/uploadguards.h"
#include "core/target/comparison.h"
#include "core/top/topcontext.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace sp {

class Job;
class PriceUploadJob;
class ReadBackJob;
class StockUploadJob;
class UploadJob;

// What an upload writes: the target's stock, or its prices.
enum class UploadKind { Stock, Price };

// One row an upload means to write, with the value shown before and the value to send.
struct UploadPlanRow
{
    QString account;
    QString key; // TB_Object.Uniqid
    QString numIid;
    QString skuId;
    QString skuProperties;
    QString title;
    QString outerId;
    QString before;
    QString after;
};

struct UploadPlan
{
    UploadKind kind = UploadKind::Stock;
    StockUpdate mode = StockUpdate::Full; // of a stock upload
    QList<UploadPlanRow> rows;
    int requests = 0;     // what the write would send, reads of earlier unknown writes included
    GuardVerdict verdict; // the rules' verdict on the rows as they stand now
};

// How an upload went, for every front end alike.
struct UploadReport
{
    JobStart start = JobStart::NothingToDo;
    JobEnd end;             // of the write
    qint64 runId = 0;       // its history run (a held run too), 0 when none was stored
    int written = 0;        // rows the shop took
    int settledApplied = 0; // earlier unknown writes found applied (not sent again)
    QString skipped;        // rows never sent (invalid, duplicate), for the user
    QString held;           // the hold's or the rules' text when the run was held
    bool overridden = false;
    // A write went out whose outcome stayed unknown, or the shop took one that was not
    // stored: the shop may hold more than `written` says.
    bool outcomeUnknown = false;
    // The read-back of what was written.
    bool readBackRan = false;
    bool readBackCompleted = false;
    int checked = 0;
    int differing = 0;
    QString readBackSummary; // or why it did not complete
    QString readBackDetail;

    bool started() const { return start == JobStart::Started; }
    bool completed() const { return started() && end.kind == JobEndKind::Completed; }
    bool isHeld() const { return !held.isEmpty(); }
    // Whether the shop may have changed: something was written or its outcome is unknown.
    bool mayHaveChanged() const { return written > 0 || outcomeUnknown; }
};

// Writes the target's stock or prices as one use case, whichever front end asks: prepare()
// takes the rows from the comparison built in core (the rows the user ticked, by key) and
// gives the plan with the rules' verdict; write() runs the upload under the guards (a held run
// is recorded in the history and sends nothing), reads back what it wrote and ends with one
// report. The front end only asks its questions between the two and shows the progress of
// the job jobStarted() hands it.
class UploadRun final : public QObject
{
    Q_OBJECT

public:
    enum class Stage { Idle, Prepared, Writing, ReadingBack };

    explicit UploadRun(UploadKind kind, QObject *parent = nullptr);

    void setDatabase(const QSqlDatabase &db);
    // Who starts the run; recorded on it. Without one the program's trigger holds (the CLI's).
    void setTrigger(RunTrigger trigger) { m_trigger = trigger; }
    // Without a read-back (a stop asked for by the user), the report says so.
    void setReadBack(bool on) { m_readBackOn = on; }
    // Started by the sync plan: unattended, recorded as the plan's unless a trigger is set.
    void setPlanRunning(bool on) { m_planRunning = on; }

    // The comparison's rows of `query`: those in `ticks` (keys) when given, else the rows the
    // comparison ticks itself (stock) or whose price would change (price). False, with the
    // reason, when the list cannot be built.
    bool prepare(const ComparisonQuery &query, const std::optional<QSet<QString>> &ticks,
                 QString *message);
    // The same from rows already built by core.
    void prepare(const std::vector<ListRow> &rows, StockUpdate mode,
                 const std::optional<QSet<QString>> &ticks = std::nullopt);
    const UploadPlan &plan() const { return m_plan; }

    // Sends the plan. False when nothing was sent at all (no row, a refusal, the guards held
    // it: report() says which); otherwise writeEnded() and then finished() follow.
    bool write(const TopContext &context, GuardUse guards);
    void cancel();
    Stage stage() const { return m_stage; }
    Job *currentJob() const;
    const UploadReport &report() const { return m_report; }
    UploadKind kind() const { return m_plan.kind; }

    // The jobs, for a front end that shows the rows as they are written.
    StockUploadJob *stockJob() const { return m_stock; }
    PriceUploadJob *priceJob() const { return m_price; }
    ReadBackJob *readBackJob() const { return m_readBack; }
    // The keys the read-back found differing that may be ticked again (never a change).
    QStringList keysToTick() const;

    static QString noRowText(UploadKind kind);

signals:
    void jobStarted(sp::Job *job);
    // The write ended; the read-back (if any) is already under way.
    void writeEnded(const sp::JobEnd &end);
    void finished(const sp::UploadReport &report);

private:
    UploadJob *writer() const;
    void onWriteEnded(const JobEnd &end);
    void onReadBackEnded(const JobEnd &end);
    void finish();
    QSqlDatabase database() const;

    QSqlDatabase m_db;
    std::optional<RunTrigger> m_trigger;
    bool m_readBackOn = true;
    bool m_planRunning = false;
    Stage m_stage = Stage::Idle;
    UploadPlan m_plan;
    TopContext m_context;
    UploadReport m_report;
    StockUploadJob *m_stock = nullptr;
    PriceUploadJob *m_price = nullptr;
    ReadBackJob *m_readBack;
};

} // namespace sp
