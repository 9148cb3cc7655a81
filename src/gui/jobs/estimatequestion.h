#pragma once

#include "core/jobs/jobestimate.h"

#include <QString>

namespace sp {

// A job's confirmation question with what the run will cost: "约 N 个请求, 预计 M 分钟" on a
// line of its own. Ask the estimate with the job set up for the run it asks about.
inline QString QuestionWithEstimate(const QString &question, const JobEstimate &estimate)
{
    return question + QStringLiteral("\r\n") + estimate.text();
}

} // namespace sp
