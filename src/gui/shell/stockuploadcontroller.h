#pragma once

#include "core/jobs/jobtypes.h"
#include "core/sync/syncplansteps.h"
#include "core/sync/uploadguards.h"
#include "core/top/topcontext.h"

#include <QObject>
#include <QString>

namespace sp {

class MainWindow;
class StockUploadJob;
class UploadRun;

// The stock upload on _ProcessPanel2, bound to the upload use case (UploadRun): the toolbar
// button _Upload and the menu entry NUpload (both enabled by the login) start it, _Cancel2
// cancels it, lblTry2 shows the countdown. The rows are the ticked rows of the comparison list
// when it starts, by key; each written row shows the new quantity and loses its tick, found by
// its key wherever the list has put it by then. At the end the list is reloaded with an empty
// keyword.
class StockUploadController final : public QObject
{
    Q_OBJECT
public:
    explicit StockUploadController(MainWindow *window);

    StockUploadJob *job() const;
    UploadRun *run() const { return m_run; }

    // _UploadClick: the warning for an empty selection, the question, the logged-in seller.
    // True when a run started.
    bool UploadClick();
    // The sync plan's run: no warning, no question, the plan's account and session key. A run
    // the guards hold answers Held (guardVerdict() of the job says why).
    SyncUploadStart PlanUpload(const TopContext &context, GuardUse guards);

signals:
    // A run ended (after the panel is hidden and the message shown).
    void finished(const sp::JobEnd &end);
    // A start found no ticked row.
    void nothingTicked();

private:
    SyncUploadStart start(bool plan, const TopContext &context, GuardUse guards);
    int rowOf(const QString &key) const;
    void onWritten(const QString &key, const QString &shown);
    void onFinished(const JobEnd &end);

    MainWindow *m_window;
    UploadRun *m_run;
};

} // namespace sp
