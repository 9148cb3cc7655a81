#include "core/jobs/jobestimate.h"

#include "core/jobs/batchjob.h"
#include "core/jobs/rowjob.h"

namespace sp {

int JobEstimate::minutes() const
{
    if (requests <= 0)
        return 0;
    const qint64 ms = milliseconds();
    return int(qMax<qint64>(1, (ms + 59999) / 60000));
}

QString JobEstimate::text() const
{
    // "1 分钟" for a job of a few seconds would promise a minute's wait.
    if (requests > 0 && milliseconds() < 60000)
        return QStringLiteral("约 %1 个请求, 预计不到 1 分钟").arg(requests);
    return QStringLiteral("约 %1 个请求, 预计 %2 分钟").arg(requests).arg(minutes());
}

JobEstimate EstimateJob(RowJob &job)
{
    return {job.state() == JobState::Idle ? job.plannedRequests() : 0, job.pacingMs()};
}

JobEstimate EstimateJob(BatchJob &job)
{
    return {job.state() == JobState::Idle ? job.plannedRequests() : 0, job.pacingMs()};
}

} // namespace sp
