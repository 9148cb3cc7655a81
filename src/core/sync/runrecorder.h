#pragma once

#include "core/jobs/jobtypes.h"
#include "core/sync/runhistory.h"

#include <QSqlDatabase>
#include <QString>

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

    // For the next run only; a run started without it counts as started by hand.
    void setRunOrigin(const RunOrigin &origin) { m_nextOrigin = origin; }
    void setRunTrigger(RunTrigger trigger) { m_nextOrigin.trigger = trigger; }
    RunTrigger nextRunTrigger() const { return m_nextOrigin.trigger; }
    // The run started last (held runs included); 0 before the first or when it was not stored.
    qint64 lastRunId() const { return m_runId; }
    const RunOrigin &lastRunOrigin() const { return m_origin; }

protected:
    void beginRun(const QSqlDatabase &db, RunStart start);
    // The run is held before anything is sent; recorded as started and ended at once.
    void holdRun(const QSqlDatabase &db, RunStart start, const QString &reason);
    // Written on the caller's connection, inside its transaction. False only when the history
    // refused the row; the caller keeps its local update all the same.
    bool recordRow(const QSqlDatabase &db, RunRowEntry row);
    // The end of the run: Completed, or Partly when `rowsLeft` rows were not written.
    void endRun(const QSqlDatabase &db, const JobEnd &end, int rowsLeft);
    bool runOpen() const { return m_runId != 0 && m_open; }

private:
    RunOrigin takeOrigin();

    RunOrigin m_nextOrigin;
    RunOrigin m_origin;
    qint64 m_runId = 0;
    bool m_open = false;
};

} // namespace sp
