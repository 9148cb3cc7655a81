#include "core/jobs/job.h"

#include "core/base/timing.h"

namespace sp {

namespace {

// Error codes of the gateway that say more than "refused" (the platform's published table).
constexpr int kSessionCallLimited = 5;
constexpr int kAppCallLimited = 7;
constexpr int kMissingSession = 26;
constexpr int kInvalidSession = 27;

JobEndKind errorKind(const TopAnswer &answer)
{
    if (answer.errorCode == kMissingSession || answer.errorCode == kInvalidSession)
        return JobEndKind::SessionInvalid;
    if (answer.errorCode == kAppCallLimited || answer.errorCode == kSessionCallLimited)
        return JobEndKind::CallLimited;
    return JobEndKind::ErrorAnswer;
}

} // namespace

int JobPercent(int done, int total)
{
    if (total <= 0)
        return 0;
    // Exact halves go to the even neighbour (12.5 gives 12, 37.5 gives 38); integers keep a
    // half a half, where a division in floating point may land beside it.
    const qint64 scaled = qint64(done) * 100;
    qint64 q = scaled / total;
    const qint64 twice = (scaled % total) * 2;
    if (twice > total || (twice == total && q % 2 == 1))
        ++q;
    return int(q);
}

Job::Job(TopJobKind kind, QObject *parent)
    : QObject(parent), m_client(new TopClient(kind, this)),
      m_retry(new TopRetry(m_client->profile().retry, this))
{
    m_pace.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the pause between requests is a promise to the
    // gateway, never shortened.
    m_pace.setTimerType(Qt::PreciseTimer);
    connect(&m_pace, &QTimer::timeout, this, &Job::onPace);
    connect(m_client, &TopClient::answered, this, &Job::onAnswered);
    connect(m_client, &TopClient::failed, this, &Job::onFailed);
    connect(m_retry, &TopRetry::countdown, this, &Job::countdown);
    connect(m_retry, &TopRetry::retryNow, this, &Job::onRetryNow);
    connect(m_retry, &TopRetry::planWaitRestart, this, &Job::planWaitRestart);
    connect(m_retry, &TopRetry::gaveUp, this, [this](const QString &message, bool quiet) {
        JobEnd e;
        e.kind = JobEndKind::GaveUp;
        e.message = message;
        e.quiet = quiet;
        e.key = m_client->pendingTag().toString();
        finishRun(e);
    });
}

Job::~Job() = default;

SessionRefusals &SessionRefusals::instance()
{
    static SessionRefusals refusals;
    return refusals;
}

QString Job::refusalText(JobStart result)
{
    switch (result) {
    case JobStart::AlreadyRunning:
        return QStringLiteral("任务正在执行中,请稍候.");
    case JobStart::StillFinishing:
        return QStringLiteral("上一次任务的请求尚未完成,请稍候再试.");
    case JobStart::Started:
    case JobStart::NothingToDo:
        break;
    }
    return {};
}

JobStart Job::start(const TopContext &context)
{
    if (m_state == JobState::Finishing)
        return JobStart::StillFinishing;
    if (m_state != JobState::Idle)
        return JobStart::AlreadyRunning;
    m_context = context;
    m_client->setContext(context);
    m_retry->reset();
    m_done = 0;
    m_progress = JobProgress();
    discard(); // nothing a late answer of an earlier run staged survives into this one
    if (!plan())
        return JobStart::NothingToDo;
    m_state = JobState::Sending;
    emit started();
    emitProgress();
    // A slot may have cancelled the run on either signal.
    if (m_state == JobState::Sending)
        sendCurrent();
    return JobStart::Started;
}

void Job::cancel()
{
    switch (m_state) {
    case JobState::Idle:
    case JobState::Finishing:
        return;
    case JobState::Sending: {
        // The request in flight may already have changed the shop: its answer still comes
        // to this job, for the unit it was sent for.
        JobEnd e;
        e.kind = JobEndKind::Cancelled;
        finishRun(e, m_client->isBusy() ? JobState::Finishing : JobState::Idle);
        return;
    }
    case JobState::Pausing:
    case JobState::Retrying: {
        JobEnd e;
        e.kind = JobEndKind::Cancelled;
        finishRun(e);
        return;
    }
    }
}

void Job::send(const TopRequest &request, const QVariant &tag)
{
    m_client->send(request, tag);
}

void Job::unitDone()
{
    ++m_done;
    if (hasNext()) {
        m_state = JobState::Pausing;
        m_pace.start(Timing::ms(m_pacingMs));
        return;
    }
    JobEnd e;
    QString message;
    if (finish(&message)) {
        e.kind = JobEndKind::Completed;
        e.message = completionMessage();
    } else {
        e.kind = JobEndKind::StoreFailed;
        e.message = message;
    }
    finishRun(e);
}

void Job::retryLater()
{
    // The rule may give up at once, which ends the run from inside this call.
    m_state = JobState::Retrying;
    m_retry->onFailure();
}

void Job::end(JobEndKind kind, const QString &message, const QString &key)
{
    JobEnd e;
    e.kind = kind;
    e.message = message;
    e.key = key;
    finishRun(e);
}

void Job::handleFailure(const TopFailure &failure)
{
    Q_UNUSED(failure)
    retryLater();
}

QString Job::captionFor(const JobProgress &progress) const
{
    return QStringLiteral("正在处理中...(") + QString::number(progress.percent) +
           QStringLiteral("%)");
}

void Job::onAnswered(const TopAnswer &answer)
{
    // A write the remote service failed on may have been made: it goes the way of a lost
    // answer, never of a refusal.
    if (IsUnknownWriteAnswer(answer)) {
        onFailed(UnknownWriteFailure(answer));
        return;
    }
    if (m_state == JobState::Finishing) {
        m_state = JobState::Idle;
        const bool applied = m_lateAnswer == LateAnswer::ApplyToSentRow && !answer.isError &&
                             applyLateAnswer(answer);
        emit lateAnswerHandled(answer.tag, applied);
        return;
    }
    if (m_state != JobState::Sending)
        return;
    if (answer.isError && !acceptsErrorAnswer(answer)) {
        JobEnd e;
        e.kind = errorKind(answer);
        e.message = answer.errorMessage;
        e.errorCode = answer.errorCode;
        e.key = answer.tag.toString();
        finishRun(e);
        return;
    }
    handleAnswer(answer);
}

void Job::onFailed(const TopFailure &failure)
{
    if (m_state == JobState::Finishing) {
        m_state = JobState::Idle;
        lateFailure(failure);
        emit lateAnswerHandled(failure.tag, false);
        return;
    }
    if (m_state != JobState::Sending)
        return;
    // The same answer would come again on every retry.
    if (failure.failure == TopTransport::Failure::TooLarge) {
        end(JobEndKind::Unreadable, m_client->unreadableMessage(QStringLiteral("应答数据过大")),
            failure.tag.toString());
        return;
    }
    handleFailure(failure);
}

void Job::onPace()
{
    if (m_state != JobState::Pausing)
        return;
    m_state = JobState::Sending;
    emitProgress();
    if (m_state == JobState::Sending)
        sendCurrent();
}

void Job::onRetryNow()
{
    if (m_state != JobState::Retrying)
        return;
    m_state = JobState::Sending;
    resume();
}

void Job::emitProgress()
{
    JobProgress p;
    p.done = m_done;
    p.total = total();
    p.percent = JobPercent(p.done, p.total);
    p.rowCaption = currentCaption();
    p.caption = captionFor(p);
    m_progress = p;
    emit progressChanged(p);
}

void Job::finishRun(const JobEnd &end, JobState next)
{
    m_pace.stop();
    m_retry->stop();
    // Set before anything is emitted, so a slot that starts the job again sees the truth.
    m_state = next;
    if (end.kind == JobEndKind::SessionInvalid)
        emit SessionRefusals::instance().refused(m_context.accountName,
                                                 m_context.credentials.sessionKey);
    if (end.kind != JobEndKind::Completed)
        discard();
    switch (end.kind) {
    case JobEndKind::Completed:
        emit completed();
        break;
    case JobEndKind::ErrorAnswer:
    case JobEndKind::SessionInvalid:
    case JobEndKind::CallLimited:
        emit errorAnswer(end.message);
        break;
    case JobEndKind::GaveUp:
        emit gaveUp(end.message);
        break;
    default:
        break;
    }
    emit ended(end);
}

} // namespace sp
