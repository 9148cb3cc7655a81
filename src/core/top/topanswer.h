#pragma once

#include <QString>
#include <QVariant>

namespace sp {

// One completed gateway call as a job receives it.
struct TopAnswer
{
    quint64 token = 0; // of the request it answers
    QVariant tag;      // what the job sent it for (a row id, a batch), returned untouched
    QString text;      // the decoded answer, also left in ResponseText
    bool isError = false;
    QString errorMessage; // for an error answer: the job's prefix + ErrorText
    // The job was cancelled while this request was in flight. The answer is still the answer
    // to `tag`, never to whatever the job would have sent next.
    bool afterCancel = false;
};

} // namespace sp
