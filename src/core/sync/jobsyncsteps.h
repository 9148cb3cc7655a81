#pragma once

#include "core/jobs/jobtypes.h"
#include "core/lists/listrow.h"
#include "core/sync/syncplansteps.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace sp {

class ReadBackJob;
class SourceDownloadJob;
class StockUploadJob;
class SyncPlan;
class UploadRun;

// The sync plan's steps driven by the jobs themselves, for a front end without a window: the
// source download, the stored comparison query in the mode "differing" for the list, and the
// stock upload of its ticked rows through the upload use case (UploadRun), whose read-back of
// what it wrote is the plan's read-back step. Each end goes back to the plan with the run it
// belongs to.
class JobSyncSteps final : public QObject, public SyncPlanSteps
{
    Q_OBJECT

public:
    JobSyncSteps(const QSqlDatabase &db, QObject *parent = nullptr);

    // The plan these steps report to (set before it starts).
    void setPlan(SyncPlan *plan) { m_plan = plan; }

    SourceDownloadJob *download() const { return m_download; }
    StockUploadJob *upload() const;
    ReadBackJob *readBack() const;
    UploadRun *uploadRun() const { return m_upload; }
    // Cancels whichever job runs.
    void cancel();

    bool busy() const override;
    bool startDownload(quint64 run) override;
    void rebuildList(quint64 run) override;
    SyncUploadStart startUpload(quint64 run, const TopContext &context) override;
    bool startReadBack(quint64 run, const TopContext &context) override;

    // The rows the last rebuild listed.
    const std::vector<ListRow> &rows() const { return m_rows; }

signals:
    // What a window would show in a box: why a step did not start or failed.
    void message(const QString &text, bool error);
    // A job's end, as it came (for the caller's exit status).
    void stepEnded(const sp::JobEnd &end);

private:
    void rebuildNow(quint64 run);

    QSqlDatabase m_db;
    SyncPlan *m_plan = nullptr;
    SourceDownloadJob *m_download;
    UploadRun *m_upload;
    quint64 m_downloadRun = 0;
    quint64 m_uploadRun = 0;
    quint64 m_readBackRun = 0;
    std::vector<ListRow> m_rows;
};

} // namespace sp
