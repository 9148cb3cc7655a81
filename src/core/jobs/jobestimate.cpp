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
