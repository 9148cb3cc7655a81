#pragma once

#include "core/top/topcontext.h"

#include <QtGlobal>

namespace sp {

// How an attempt to start the plan's upload went.
enum class SyncUploadStart {
    Started,       // its end comes back through SyncPlan::uploadEnded()
    NothingTicked, // the rebuilt list holds no row to upload: the run is over, nothing failed
    Refused,       // it did not start; the user has been told why
    Held,          // the guards held it: nothing was sent; SyncPlan::uploadHeld() said why
};

// What one run of the sync plan drives. The plan does no network work of its own: the main
// window implements this with its ordinary commands (a front end without a window can with
// the jobs themselves). Every start is given the run it belongs to, and its end is handed back
// with that run, so a step of an earlier run never drives the plan that is active now.
class SyncPlanSteps
{
public:
    virtual ~SyncPlanSteps() = default;

    // Another job runs (a progress panel shows): a turn that comes now waits for it.
    virtual bool busy() const = 0;
    // Starts the source download without its completion message. False when it did not start;
    // the user has been told why. Its end: SyncPlan::downloadEnded().
    virtual bool startDownload(quint64 run) = 0;
    // Rebuilds the list the upload takes its rows from: the rows whose stock differs (or, in
    // incremental mode, that are not uploaded yet), no keyword. Ends with
    // SyncPlan::listRebuilt().
    virtual void rebuildList(quint64 run) = 0;
    // Starts the stock upload of the rebuilt list's ticked rows, without its question, with
    // the account and session key the plan started with, and SyncPlan::uploadGuards() for
    // the job's guards. A run the guards hold calls SyncPlan::uploadHeld() and answers Held.
    virtual SyncUploadStart startUpload(quint64 run, const TopContext &context) = 0;
    // After the upload ended (completed or not): reads what it wrote back from the shop
    // (ReadBackJob on the upload job's lastRunId(), same context). False when there is nothing
    // to read; the run then ends at once. Its end: SyncPlan::readBackEnded().
    virtual bool startReadBack(quint64 run, const TopContext &context)
    {
        Q_UNUSED(run)
        Q_UNUSED(context)
        return false;
    }
};

} // namespace sp
