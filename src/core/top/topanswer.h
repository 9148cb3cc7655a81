#pragma once

#include "core/top/topanswerreader.h"
#include "core/top/toptransport.h"

#include <QString>
#include <QVariant>

namespace sp {

// One completed gateway call as a job receives it.
struct TopAnswer
{
    quint64 token = 0;  // of the request it answers
    QVariant tag;       // what the job sent it for (a row key, a batch), returned untouched
    QString method;     // of the request
    bool write = false; // the request changes the shop
    QString text;       // the decoded answer, also kept as the client's answerText()
    bool isError = false;
    int errorCode = 0;    // <code> of an error answer
    QString subCode;      // <sub_code> of an error answer
    QString errorMessage; // for an error answer: the job's prefix + ErrorText
    // The text read with the decoding, off the window's thread: readers take the item list,
    // the root and the num_iid from here instead of walking a large text again.
    TopReading reading;
};

// One request that failed in transport.
struct TopFailure
{
    quint64 token = 0;
    QVariant tag;
    QString method;
    bool write = false;
    TopTransport::Failure failure = TopTransport::Failure::Transfer;
    QString detail;

    // The request may have reached the gateway: only a connection that never opened proves
    // it did not. For a write this means the shop may have changed.
    bool mayHaveArrived() const { return failure != TopTransport::Failure::NoConnection; }
};

// A write answered with the remote service's own error (an isp.* sub_code: the service behind
// the gateway failed or timed out) may or may not have been made: it is handled as a write
// whose answer was lost, never as refused. The failure carries the platform's text.
inline bool IsUnknownWriteAnswer(const TopAnswer &answer)
{
    return answer.isError && answer.write && IsRemoteServiceFailure(answer.subCode);
}

inline TopFailure UnknownWriteFailure(const TopAnswer &answer)
{
    TopFailure f;
    f.token = answer.token;
    f.tag = answer.tag;
    f.method = answer.method;
    f.write = true;
    f.failure = TopTransport::Failure::RemoteService;
    f.detail = ErrorText(answer.text);
    return f;
}

} // namespace sp
