#pragma once

#include "core/jobs/jobtypes.h"
#include "core/sync/runhistory.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace sp {

// The history side of a job that writes to a shop. The job calls beginRun() once its rows are
// known, recordRow() inside the transaction of each row's local update, and endRun() from its
// end; the run's origin is set from outside before the start and holds for that run only.
// History never stops an upload: when it cannot be written the tables are checked (and
// recreated when damaged) and the run goes on with a debug line.
class RunRecorder
{
public:
    virtual ~RunRecorder() = default;

    // For the next run only. Without a trigger set, a run counts as the program's trigger
    // (setProgramTrigger) when it has one, else as the plan's when the sync plan started it
    // (the job's planRunning()), else as started by hand.
    void setRunOrigin(const RunOrigin &origin)
    {
        m_nextOrigin = origin;
        m_triggerSet = true;
    }
    void setRunTrigger(RunTrigger trigger)
    {
        m_nextOrigin.trigger = trigger;
        m_triggerSet = true;
    }
    // stockpilot-cli sets Cli once: every run it starts, its sync plan's included, is its own.
    static void setProgramTrigger(std::optional<RunTrigger> trigger);

    // The run started last (held runs included); 0 before the first or when it was not stored.
    qint64 lastRunId() const { return m_runId; }
    const RunOrigin &lastRunOrigin() const { return m_origin; }

protected:
    void beginRun(const QSqlDatabase &db, RunStart start, bool planRunning);
    // The run is held before anything is sent; recorded as started and ended at once.
    void holdRun(const QSqlDatabase &db, RunStart start, const QString &reason, bool planRunning);
    // Written on the caller's connection, inside its transaction. False only when the history
    // refused the row; the caller keeps its local update all the same.
    bool recordRow(const QSqlDatabase &db, RunRowEntry row);
    // Before a write goes out: its row stands in the history as "sent, outcome unknown", in a
    // transaction of its own, so a kill, a lost answer or a failing local save leaves a trace
    // the next run settles before it sends anything. Once per row and run; recordRow() then
    // gives it its answer. False, with the reason, when it cannot be stored: nothing is sent.
    bool recordUnsettled(const QSqlDatabase &db, const RunRowEntry &row, QString *message);
    bool rowRecorded(const QString &key) const;
    // One column of the record of `key` (Uniqid) in `table`; empty when there is none.
    static QString readColumn(const QSqlDatabase &db, const QString &table, const QString &column,
                              const QString &key);
    // The end of the run. A completion is Partly when fewer than `wanted` rows (the rows the
    // user ticked, those never sent included) were written.
    void endRun(const QSqlDatabase &db, const JobEnd &end, int wanted);
    bool runOpen() const { return m_runId != 0 && m_open; }

private:
    RunOrigin takeOrigin(bool planRunning);

    RunOrigin m_nextOrigin;
    bool m_triggerSet = false;
    RunOrigin m_origin;
    qint64 m_runId = 0;
    bool m_open = false;
    QSet<QString> m_recorded;           // keys of the rows this run recorded
    QHash<QString, qint64> m_unsettled; // keys of the rows sent, to their history rows
    int m_accepted = 0;                 // of them, written
};

} // namespace sp
