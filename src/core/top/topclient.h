#pragma once

#include "core/top/topanswer.h"
#include "core/top/topjobprofile.h"
#include "core/top/toprequest.h"
#include "core/top/topretry.h"
#include "core/top/toptransport.h"

#include <QObject>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace sp {

// What a network job talks to the gateway through: its own transport, its retry rule, the
// cancel flag and the token of the one request in flight. A job
//   - calls begin() when it starts and send() for each request, passing as tag what the
//     request is for (a row id, a batch);
//   - handles answered() (error answers come with the job's message ready), networkFailure()
//     (each failure, before the retry rule acts), countdown() for its retry label, resend()
//     to send its pending request again, and gaveUp() to end with the message;
//   - calls cancel() from its cancel button: nothing more is resent, a countdown stops, and
//     the request in flight still completes with afterCancel set.
// Everything happens on the thread that owns the client (the GUI thread).
class TopClient final : public QObject
{
    Q_OBJECT

public:
    explicit TopClient(TopJobKind kind, QObject *parent = nullptr);

    TopJobKind kind() const { return m_kind; }
    const TopJobProfile &profile() const { return m_profile; }
    TopTransport *transport() const { return m_transport; }
    TopRetry *retry() const { return m_retry; }

    // Fixed credentials and gateway; without them each send reads the process state (the
    // key in use, the logged-in session, the configured gateway) at that moment.
    void setCredentials(const TopCredentials &credentials) { m_credentials = credentials; }
    void setGateway(const QUrl &url, const QString &referer);

    // A job starts: cancel flag and failure count cleared. While a request of an earlier run
    // is still in flight it refuses (false) and changes nothing: that request may already have
    // changed the shop, so its answer must still reach the job, with its own tag, before a new
    // run may start.
    bool begin();
    // Clears ResponseText, composes and signs the request now (fresh timestamp) and sends it.
    // Returns its token.
    quint64 send(const TopRequest &request, const QVariant &tag = QVariant());

    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool isBusy() const { return m_transport->isBusy(); }
    int failures() const { return m_retry->failures(); }
    // The tag of the request in flight (or of the last one sent).
    QVariant pendingTag() const { return m_tag; }

    // The job's message for an answer its reader could not use: prefix + reason.
    QString unreadableMessage(const QString &reason) const
    {
        return m_profile.errorPrefix + reason;
    }

    TopCredentials credentials() const;
    QUrl gatewayUrl() const;
    QString gatewayReferer() const;

signals:
    void answered(const sp::TopAnswer &answer);
    void networkFailure(const QVariant &tag, sp::TopTransport::Failure failure,
                        const QString &detail);
    void countdown(int secondsLeft);
    void resend();
    void gaveUp(const QString &message);

private:
    void onDone(quint64 token, const QByteArray &body);
    void onFailed(quint64 token, TopTransport::Failure failure, const QString &detail);

    TopJobKind m_kind;
    TopJobProfile m_profile;
    TopTransport *m_transport;
    TopRetry *m_retry;
    std::optional<TopCredentials> m_credentials;
    QUrl m_gatewayUrl;
    QString m_gatewayReferer;
    bool m_cancelled = false;
    quint64 m_token = 0;
    QVariant m_tag;
};

} // namespace sp
