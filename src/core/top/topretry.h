#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace sp {

// What a job does after a transport failure, counted over the whole job (never reset by a
// success):
// - Countdown: up to five retries, each after a countdown of ten one-second ticks; the sixth
//   failure gives up.
// - Immediate: the request goes out again at once; the fifth failure gives up. While the
//   sync plan runs, every failure also restarts the plan's waiting period and the fifth ends
//   the job without a message: the plan simply tries again at its next run.
// - None: the first failure gives up.
// Ticks come from the timing source, so tests run the same steps in milliseconds.
class TopRetry final : public QObject
{
    Q_OBJECT

public:
    enum class Policy { Countdown, Immediate, None };
    Q_ENUM(Policy)

    static constexpr int kCountdownRetries = 5;
    static constexpr int kCountdownSeconds = 10;
    static constexpr int kImmediateFailures = 5;

    explicit TopRetry(Policy policy, QObject *parent = nullptr);

    // "网络通讯错误,请稍候重试."
    static QString networkErrorMessage();
    // The retry label during a countdown: "重试 = " + seconds left.
    static QString countdownText(int secondsLeft);

    Policy policy() const { return m_policy; }
    // For the jobs to come; a countdown in progress keeps its own.
    void setPolicy(Policy policy) { m_policy = policy; }
    // The sync plan's exception to the immediate retry (see above).
    void setPlanRunning(bool running) { m_planRunning = running; }
    bool planRunning() const { return m_planRunning; }
    // Transport failures so far in this job.
    int failures() const { return m_failures; }
    bool isCountingDown() const { return m_timer.isActive(); }
    bool isRetryPending() const { return m_timer.isActive() || m_immediate.isActive(); }
    int secondsLeft() const { return m_secondsLeft; }

    // A job starts: no failures, no countdown.
    void reset();
    // The job ends some other way (error answer, cancel): a running countdown stops silently.
    void stop();
    // One transport failure: leads to retryNow() (after the countdown or at once) or to
    // gaveUp().
    void onFailure();

signals:
    // Seconds left of the countdown: 10 when it starts, then once a second down to 0; at 0
    // the label goes away and retryNow() follows.
    void countdown(int secondsLeft);
    // Send the job's pending request again (newly composed).
    void retryNow();
    // The job ends; `quiet` when no message is to be shown (the plan's exception).
    void gaveUp(const QString &message, bool quiet);
    // Immediate retry while the plan runs: the plan's waiting period starts again.
    void planWaitRestart();

private:
    void tick();

    Policy m_policy;
    int m_failures = 0;
    int m_secondsLeft = 0;
    bool m_planRunning = false;
    QTimer m_timer;     // the countdown's one-second tick
    QTimer m_immediate; // the immediate retry, after the failure handler returns
};

} // namespace sp
