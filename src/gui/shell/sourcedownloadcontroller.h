#pragma once

#include "core/jobs/jobtypes.h"
#include "core/top/topcontext.h"

#include <QObject>

namespace sp {

class JobPanelBinding;
class MainWindow;
class SourceDownloadJob;
struct SourceDownloadSummary;
enum class SourceDownloadStage;

// "下载源宝贝库存数据" (tool button and menu entry): runs the source download with
// _ProcessPanel1, and when TB_Source is replaced refreshes the source list and asks for the
// comparison list. The sync plan starts the same command and listens to the job's
// stageChanged(), sourceReplaced() and failed().
class SourceDownloadController final : public QObject
{
    Q_OBJECT
public:
    explicit SourceDownloadController(MainWindow *window);

    SourceDownloadJob *job() const { return m_job; }

    // _FromDownloadClick. Does nothing while a progress panel shows; otherwise starts the job
    // or tells the user why not. True when a run started. The sync plan's run (`plan`) ends
    // without the completion message, unless the plan is cancelled meanwhile (setPlanRun()).
    bool FromDownloadClick(bool plan = false);
    // The run under way belongs to the sync plan, or no longer does.
    void setPlanRun(bool plan);

    // The supplier's items are public: the application key in use and no session key.
    static TopContext context();

signals:
    // A run ended, after the panel is hidden and its message shown.
    void finished(const sp::JobEnd &end);

private:
    void placePanel();
    void onStage(SourceDownloadStage stage, const QString &caption);
    void onSourceReplaced(const SourceDownloadSummary &summary);
    void onCancelled();
    void reloadSourceList();

    MainWindow *m_window;
    SourceDownloadJob *m_job;
    JobPanelBinding *m_binding = nullptr;
};

} // namespace sp
