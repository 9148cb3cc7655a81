#pragma once

#include "core/top/topanswer.h"
#include "core/top/topanswerdecoder.h"
#include "core/top/topcontext.h"
#include "core/top/topjobprofile.h"
#include "core/top/toprequest.h"
#include "core/top/toptransport.h"

#include <QObject>
#include <QVariant>

namespace sp {

// One job's line to the gateway: its own transport, the context it was given and the answer
// text of its last request. It composes and signs each request from the context alone, sends
// it (writes so that the transport never sends them twice), decodes the answer, recognises
// error answers and reports each request exactly once, by answered() or failed(), carrying
// the tag the job sent it with. Answers are decoded and read on a thread pool, so answered()
// comes in a later turn of the event loop than the body; until then the client is busy.
// Request bodies (of the jobs that log them) and answers go to the debug log, session keys
// masked, signatures never. GUI thread only.
class TopClient final : public QObject
{
    Q_OBJECT

public:
    explicit TopClient(TopJobKind kind, QObject *parent = nullptr);

    TopJobKind kind() const { return m_kind; }
    const TopJobProfile &profile() const { return m_profile; }
    TopTransport *transport() const { return m_transport; }
    TopAnswerDecoder *decoder() const { return m_decoder; }

    // Used by every request from now on; its transport settings apply at once.
    void setContext(const TopContext &context);
    const TopContext &context() const { return m_context; }

    // Clears the answer text, composes and signs the request now (fresh timestamp) and sends
    // it. A request still in flight or an answer still being decoded is abandoned without a
    // report. Returns its token.
    quint64 send(const TopRequest &request, const QVariant &tag = QVariant());

    // A request is in flight or its answer is being decoded: a report is still to come.
    bool isBusy() const { return m_transport->isBusy() || m_decoder->isBusy(); }
    // The tag of the request in flight (or of the last one sent).
    QVariant pendingTag() const { return m_tag; }
    // The decoded answer to the last request; empty while it is in flight or after a failure.
    QString answerText() const { return m_answerText; }

    // The job's message for an answer its reader could not use: prefix + reason.
    QString unreadableMessage(const QString &reason) const
    {
        return m_profile.errorPrefix + reason;
    }

    // Methods that change the shop: every *.update, listing and delisting included.
    static bool isWrite(const QString &method);

signals:
    void answered(const sp::TopAnswer &answer);
    void failed(const sp::TopFailure &failure);

private:
    void onDone(quint64 token, const QByteArray &body);
    void onDecoded(quint64 token, const TopDecodedAnswer &decoded);
    void onFailed(quint64 token, TopTransport::Failure failure, const QString &detail);

    TopJobKind m_kind;
    TopJobProfile m_profile;
    TopTransport *m_transport;
    TopAnswerDecoder *m_decoder;
    TopContext m_context;
    quint64 m_token = 0;
    QVariant m_tag;
    QString m_method;
    QString m_answerText;
};

} // namespace sp
