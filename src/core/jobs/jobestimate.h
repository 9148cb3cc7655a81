#pragma once

#include <QString>
#include <QtGlobal>

namespace sp {

class BatchJob;
class RowJob;

// How long a job will take before it starts: its requests and the pacing in force.
struct JobEstimate
{
    // What one request takes besides the pause after it, as measured against the gateway on
    // an ordinary line; the pause is the job's own.
    static constexpr int kAnswerMs = 300;

    int requests = 0;
    int pacingMs = 0;

    qint64 milliseconds() const { return qint64(requests) * (pacingMs + kAnswerMs); }
    // Whole minutes, rounded up; at least 1 for a job that sends anything.
    int minutes() const;
    // "约 N 个请求, 预计 M 分钟"; "预计不到 1 分钟" for a job of less than a minute.
    QString text() const;
};

// The estimate of the job's next start as it is set up now (rows, database, settings):
// one request per row that would be sent, or per batch of ids. Ask it before start() while
// the job is idle; a job whose work is found page by page counts its first request.
JobEstimate EstimateJob(RowJob &job);
JobEstimate EstimateJob(BatchJob &job);

} // namespace sp
