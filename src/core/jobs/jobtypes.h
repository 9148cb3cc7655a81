#pragma once

#include <QMetaType>
#include <QString>

namespace sp {

// Where a job stands. Idle before its start and after its end; Finishing after a cancel
// while the request sent before it is still on its way.
enum class JobState { Idle, Sending, Pausing, Retrying, Finishing };

// The answer to start().
enum class JobStart {
    Started,
    AlreadyRunning, // the running job goes on untouched
    StillFinishing, // a cancelled run still waits for the answer of its last request
    NothingToDo,    // no id, no row: nothing was sent
};

// How a job ended. Every end but Completed leaves what the job replaces as it was.
enum class JobEndKind {
    Completed,
    Cancelled,
    ErrorAnswer,    // the gateway refused a request: prefix + msg,sub_code,sub_msg
    SessionInvalid, // an error answer saying the session is missing, invalid or expired
    CallLimited,    // an error answer saying the call limit is reached
    Unreadable,     // an answer that is not the gateway's: prefix + reason
    GaveUp,         // transport failures past the job's retries: the network message
    StoreFailed,    // storing an answer or the completion failed
    UnknownOutcome, // a write whose result is unknown, and the job chose to stop
};

struct JobEnd
{
    JobEndKind kind = JobEndKind::Completed;
    QString message;    // what the user is told; may be empty for a completion
    bool quiet = false; // no message box (the sync plan's exception to the immediate retry)
    int errorCode = 0;  // <code> of an error answer
    QString key;        // the row or batch the end is about, if any

    bool isFailure() const
    {
        return kind != JobEndKind::Completed && kind != JobEndKind::Cancelled;
    }
};

// Progress as shown before each request: done of total units, the percentage rounded to the
// nearest integer with halves to the even neighbour, the current row's caption and the
// panel caption the job makes of them.
struct JobProgress
{
    int done = 0;
    int total = 0;
    int percent = 0;
    QString rowCaption;
    QString caption;
};

// What becomes of the answer to a request that was in flight when the job was cancelled:
// applied to the row or batch it was sent for (a write the shop has carried out is recorded),
// or dropped. Never applied to anything else.
enum class LateAnswer { ApplyToSentRow, Drop };

// done / total x 100, halves to even; 0 for an empty job.
int JobPercent(int done, int total);

} // namespace sp

Q_DECLARE_METATYPE(sp::JobEnd)
Q_DECLARE_METATYPE(sp::JobProgress)
