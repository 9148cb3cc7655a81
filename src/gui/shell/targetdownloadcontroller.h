#pragma once

#include "core/jobs/jobtypes.h"
#include "core/top/topcontext.h"

#include <QObject>

namespace sp {

class JobPanelBinding;
class MainWindow;
class TargetBySourceJob;
class TargetDownloadJob;
class TargetJobBase;

// The two target downloads on _ProcessPanel2: "下载目标店铺宝贝数据" (_DownloadGroup) and the
// entries "使用目标店铺配置下载目标店铺宝贝列表" (N68, N62) run the download by the target
// address list; "使用源店铺配置下载目标店铺宝贝列表" (NDownload, _Download; enabled by the login)
// runs the download by the source side's codes. _Cancel2 cancels either. At their end (and at
// a cancel) targetChanged() asks for the comparison list; _lblObjectUpdate shows NM 2.
class TargetDownloadController final : public QObject
{
    Q_OBJECT
public:
    explicit TargetDownloadController(MainWindow *window);

    TargetDownloadJob *byTargetJob() const { return m_byTarget; }
    // The sync plan sets its hook (setPlanRunning) on this job.
    TargetBySourceJob *bySourceJob() const { return m_bySource; }

    // N62Click: the download by the target address list. True when a run started.
    bool N62Click();
    // _DownloadClick: the download by the source side's codes. True when a run started.
    bool DownloadClick();

    // "目标店铺更新时间:" + NM 2 into _lblObjectUpdate.
    void refreshUpdateLabel();

    // The logged-in account's gateway context (the session may be empty).
    static TopContext context();

signals:
    // The account's target rows changed or a download ended: reload the comparison list.
    void targetChanged();

private:
    // The download by codes' progress in the sync plan's tray hint while a plan is active;
    // an empty hint gives the tray the plan's own hint back.
    void showTrayHint(const QString &hint);
    void bind(TargetJobBase *job);
    void onFinished(TargetJobBase *job, const JobEnd &end);

    MainWindow *m_window;
    TargetDownloadJob *m_byTarget;
    TargetBySourceJob *m_bySource;
};

} // namespace sp
