#pragma once

#include "core/jobs/jobtypes.h"
#include "core/top/topanswer.h"
#include "core/top/topclient.h"
#include "core/top/topcontext.h"
#include "core/top/topjobprofile.h"
#include "core/top/topretry.h"

#include <QObject>
#include <QTimer>
#include <QVariant>

namespace sp {

// The state machine every network job runs on: one request in flight, the next one paced
// after the previous answer, transport failures handled by the job's retry kind, cancel at
// any moment, progress and the end reported as signals. Subclasses (BatchJob, RowJob) say
// what a unit of work is; concrete jobs say what to send and what to keep.
//
// A job is started with a context and reads nothing else of the running program. Its state
// (cancel, failures, units done, current unit) is reset by each start.
class Job : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPacingMs = 200;

    explicit Job(TopJobKind kind, QObject *parent = nullptr);
    ~Job() override;

    // Starts a run. Refused, and nothing changes, while the job runs or while a cancelled run
    // waits for its last answer.
    JobStart start(const TopContext &context);
    // Stops the run at once wherever it stands: no further request, a countdown or a pause
    // ends. A request in flight still completes; its answer is handled as lateAnswer() says.
    void cancel();

    JobState state() const { return m_state; }
    bool isRunning() const { return m_state != JobState::Idle && m_state != JobState::Finishing; }
    const TopContext &context() const { return m_context; }
    TopClient *client() const { return m_client; }
    const TopJobProfile &profile() const { return m_client->profile(); }
    JobProgress progress() const { return m_progress; }
    // Transport failures of this run.
    int failures() const { return m_retry->failures(); }

    // The retry kind; the job kind's by default.
    TopRetry::Policy retryPolicy() const { return m_retry->policy(); }
    void setRetryPolicy(TopRetry::Policy policy) { m_retry->setPolicy(policy); }
    // Set while the sync plan runs the job (the exception to the immediate retry).
    void setPlanRunning(bool running) { m_retry->setPlanRunning(running); }
    bool planRunning() const { return m_retry->planRunning(); }
    // Nominal pause between an answer and the next request.
    void setPacingMs(int ms) { m_pacingMs = ms; }
    int pacingMs() const { return m_pacingMs; }
    LateAnswer lateAnswer() const { return m_lateAnswer; }
    void setLateAnswer(LateAnswer late) { m_lateAnswer = late; }

    // "上一次任务的请求尚未完成,请稍候再试." and the like, for a refused start.
    static QString refusalText(JobStart result);

signals:
    void started();
    void progressChanged(const sp::JobProgress &progress);
    // Seconds left of a retry countdown: 10 down to 0; 0 hides the retry label.
    void countdown(int secondsLeft);
    void errorAnswer(const QString &message);
    void gaveUp(const QString &message);
    void completed();
    // Every run that started ends exactly once, here.
    void ended(const sp::JobEnd &end);
    // With the plan running, an immediate-retry failure restarts the plan's waiting period.
    void planWaitRestart();
    // The request in flight at cancel came back: applied to the row it was sent for, or not.
    void lateAnswerHandled(const QVariant &tag, bool applied);

protected:
    // Builds the run's work; false when there is nothing to do.
    virtual bool plan() = 0;
    virtual int total() const = 0;
    virtual bool hasNext() const = 0;
    // Sends the request for the current unit (through send()).
    virtual void sendCurrent() = 0;
    // After a retry is due; by default the current unit's request again.
    virtual void resume() { sendCurrent(); }
    // A non-error answer of the running job, or an error answer it accepts as an answer. The
    // job calls unitDone(), retryLater() or end().
    virtual void handleAnswer(const TopAnswer &answer) = 0;
    // An error answer that is a result and not a refusal (a look-up that finds nothing, where
    // the method's documentation answers so with an error); by default none is.
    virtual bool acceptsErrorAnswer(const TopAnswer &answer) const
    {
        Q_UNUSED(answer)
        return false;
    }
    // A transport failure of the running job; by default the retry rule.
    virtual void handleFailure(const TopFailure &failure);
    // The answer to the request in flight at cancel, when the job applies late answers.
    // Returns whether it was applied.
    virtual bool applyLateAnswer(const TopAnswer &answer)
    {
        Q_UNUSED(answer)
        return false;
    }
    // The request in flight at cancel failed in transport.
    virtual void lateFailure(const TopFailure &failure) { Q_UNUSED(failure) }
    // The run is complete: store what was staged. False, with a message, when that fails.
    virtual bool finish(QString *message)
    {
        Q_UNUSED(message)
        return true;
    }
    // The run ends without completing: drop what was staged.
    virtual void discard() {}
    // The panel caption for a progress report, and the current row's caption.
    virtual QString captionFor(const JobProgress &progress) const;
    virtual QString currentCaption() const { return QString(); }
    // Shown after a completion (may be empty).
    virtual QString completionMessage() const { return QString(); }

    // For subclasses.
    void send(const TopRequest &request, const QVariant &tag);
    void unitDone();
    void retryLater();
    void end(JobEndKind kind, const QString &message, const QString &key = QString());
    int done() const { return m_done; }
    // Units finished along with the current one without a request of their own (an item's
    // other rows), counted in the progress.
    void countDone(int units) { m_done += units; }

private:
    void onAnswered(const TopAnswer &answer);
    void onFailed(const TopFailure &failure);
    void onPace();
    void onRetryNow();
    void emitProgress();
    void finishRun(const JobEnd &end, JobState next = JobState::Idle);

    TopClient *m_client;
    TopRetry *m_retry;
    QTimer m_pace;
    TopContext m_context;
    JobState m_state = JobState::Idle;
    JobProgress m_progress;
    LateAnswer m_lateAnswer = LateAnswer::Drop;
    int m_pacingMs = kPacingMs;
    int m_done = 0;
};

// Where any job reports that the gateway refused a session as invalid or expired, so that the
// part keeping sessions can forget that one whichever job met it.
class SessionRefusals final : public QObject
{
    Q_OBJECT
public:
    static SessionRefusals &instance();

signals:
    void refused(const QString &accountName, const QString &sessionKey);
};

} // namespace sp
