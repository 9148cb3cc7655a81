#pragma once

#include "core/sync/syncplansteps.h"

#include <QObject>
#include <QString>

class QAction;

namespace sp {

class MainWindow;
class SyncPlan;
class SyncTray;

// The sync plan in the main window: "执行同步计划(&G)" (N24) checks and starts it, the tray
// icon shows it, "取消执行同步计划" (N29, in the tray's menu) ends it. While it is active the
// window is out of the way: hidden from the taskbar behind the tray icon, or, on a desktop
// without a tray, minimised with the plan's state in its title and the cancel entry in the
// file menu. Its steps are the window's own commands, started with the plan as caller.
class SyncPlanController final : public QObject, public SyncPlanSteps
{
    Q_OBJECT
public:
    explicit SyncPlanController(MainWindow *window);

    SyncPlan *plan() const { return m_plan; }
    SyncTray *tray() const { return m_tray; }
    // The file menu's cancel entry, shown while a plan runs on a desktop without a tray.
    QAction *fileCancelAction() const { return m_fileCancel; }

    // N24Click: the start checks, each failing one with its warning; true when the plan
    // started.
    bool N24Click();
    // N29Click: the plan ends and the window comes back.
    void N29Click();

    // Whether the desktop shows tray icons (read at construction).
    bool trayAvailable() const { return m_trayAvailable; }
    void setTrayAvailable(bool available) { m_trayAvailable = available; }

    bool busy() const override;
    bool startDownload(quint64 run) override;
    void rebuildList(quint64 run) override;
    SyncUploadStart startUpload(quint64 run, const TopContext &context) override;
    bool startReadBack(quint64 run, const TopContext &context) override;

private:
    void rebuildNow();
    void onReloaded();
    void onHint(const QString &hint);
    void showWindowAgain();

    MainWindow *m_window;
    SyncPlan *m_plan;
    SyncTray *m_tray;
    QAction *m_start;
    QAction *m_fileCancel;
    bool m_trayAvailable;
    QString m_title;        // the window's title before the plan
    quint64 m_download = 0; // the plan's run whose download is under way
    quint64 m_upload = 0;
    quint64 m_readBack = 0;
    quint64 m_rebuild = 0;
    bool m_rebuildSent = false; // our own reload is on its way
};

} // namespace sp
