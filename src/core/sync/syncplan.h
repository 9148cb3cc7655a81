#pragma once

#include "core/sync/syncplansteps.h"
#include "core/sync/syncsettings.h"
#include "core/sync/uploadguards.h"
#include "core/top/topcontext.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

namespace sp {

// The sync plan: every `interval` minutes it downloads the source shop and uploads the new
// quantities to the seller's shop. The first run comes one interval after the start, each
// later one an interval after the previous run ended; runs never overlap. A run that fails
// (its step has shown its message by then) leaves the plan waiting for its next run, never
// stopped. The hint says where it stands in the words the tray shows.
class SyncPlan final : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Off,
        Waiting,     // counting seconds; a turn during another job waits for it to end
        Downloading, // the source download runs
        Rebuilding,  // the list the upload takes is being rebuilt
        Uploading,   // the stock upload runs
        ReadingBack, // what the upload wrote is read back from the shop
    };
    Q_ENUM(State)

    static constexpr int kTickMs = 1000;

    explicit SyncPlan(SyncPlanSteps *steps, QObject *parent = nullptr);

    void setDatabase(const QSqlDatabase &db) { m_db = db; }

    // The checks of a start, in order: the warning of the first that fails, or empty.
    // `uploadAllowed`: a shop account is logged in (the upload command is enabled).
    static QString startRefusal(const QSqlDatabase &db, const SyncSettings &settings,
                                bool uploadAllowed);
    static QString noStepText();
    static QString noSourceText();
    static QString loginText();
    static QString noTargetText();

    // Starts waiting for the first run, with the account box text and the seller's context of
    // this moment: every run of this plan uses them. False (nothing changes) while active.
    bool start(const SyncSettings &settings, const QString &account, const TopContext &context);
    // Off at once. A step that runs goes on as an ordinary job: its end is no longer handed
    // back to a plan.
    void cancel();
    // A waiting plan runs its turn now rather than at the end of the interval (a front end
    // without a window runs its first one at once). False, nothing changed, unless it waits
    // and no other job runs.
    bool runNow();

    bool isActive() const { return m_state != State::Off; }
    State state() const { return m_state; }
    QString hint() const { return m_hint; }
    bool animating() const { return m_animating; }
    const SyncSettings &settings() const { return m_settings; }
    QString account() const { return m_account; }
    const TopContext &context() const { return m_context; }
    // The run whose step is under way, or the last one.
    quint64 run() const { return m_run; }
    // Seconds counted since the waiting began.
    int secondsWaited() const { return m_seconds; }
    // Runs that ended (completed or failed) since the start.
    int runsEnded() const { return m_runsEnded; }
    bool lastRunFailed() const { return m_lastFailed; }
    // The last run that ended was held by the guards, and why (GuardHeldText).
    bool lastRunHeld() const { return m_lastHeld; }
    QString lastHeldReason() const { return m_heldReason; }

    // Lets the upload of the next run through the guards once, recorded as such (the window's
    // "go on", the CLI's --override-guards). Cleared when that upload has started.
    void overrideGuardsOnce() { m_override = true; }
    // What the steps hand to the upload job of the run under way.
    GuardUse uploadGuards() const { return m_override ? GuardUse::Override : GuardUse::Check; }

    // Hand-backs of the steps; each is ignored unless it is about the step now under way.
    // The step's progress caption, for the hint.
    void stepProgress(quint64 run, const QString &caption);
    // `completed`: the source table was replaced by a run that ran to its end.
    void downloadEnded(quint64 run, bool completed);
    // `ok`: the list holds the rows just built.
    void listRebuilt(quint64 run, bool ok);
    // `completed`: every row to write was written.
    void uploadEnded(quint64 run, bool completed);
    // The guards held the upload: nothing was sent. The run ends as held (not failed), the
    // hint says why, and the plan waits for its next run.
    void uploadHeld(quint64 run, const QString &reason);
    // The read-back after the upload ended: `summary` ("已核对 N 项, M 项与上传值不一致") when it
    // completed, else why not. The run ends as its upload did; the hint adds the line.
    void readBackEnded(quint64 run, bool completed, const QString &summary);
    // The line of the last read-back, empty when the last run read nothing back.
    QString lastReadBack() const { return m_readBackLine; }

    // "同步计划状态:等待中...(间隔:10分钟)-account".
    QString waitingLine() const;
    // Date and time as the hint shows them.
    static QString stamp();

signals:
    void stateChanged(sp::SyncPlan::State state);
    void hintChanged(const QString &hint);
    void animatingChanged(bool animating);
    // A run ended; `failed` when it did not do its work (a held run is not failed:
    // lastRunHeld() says it was held).
    void runEnded(bool failed);

private:
    void onTick();
    void turn();
    void beginRebuild();
    void beginUpload();
    // The upload ended; its run ends with `hint` after the read-back, if there is one.
    void beginReadBack(const QString &hint, bool failed);
    // The run is over: wait an interval from now, with this hint.
    void endRun(const QString &hint, bool failed, bool held = false);
    void waitNext();
    void fail();
    QString failHint() const;
    bool current(quint64 run, State state) const
    {
        return isActive() && run == m_run && m_state == state;
    }
    void setState(State state);
    void setHint(const QString &hint);
    void setAnimating(bool on);
    QString lastDownload() const;
    QString lastUpload() const;

    SyncPlanSteps *m_steps;
    QSqlDatabase m_db;
    QTimer m_timer;
    State m_state = State::Off;
    SyncSettings m_settings;
    QString m_account;
    TopContext m_context;
    QString m_hint;
    bool m_animating = false;
    quint64 m_run = 0;
    int m_seconds = 0;
    int m_runsEnded = 0;
    bool m_lastFailed = false;
    bool m_lastHeld = false;
    QString m_heldReason;
    bool m_override = false;
    QString m_uploadHint; // how the run ends once its read-back is over
    bool m_uploadFailed = false;
    QString m_readBackLine;
};

} // namespace sp
