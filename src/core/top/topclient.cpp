#include "core/top/topclient.h"

#include "core/base/appconfig.h"
#include "core/shell/processstate.h"
#include "core/top/topdebuglog.h"
#include "core/top/toptext.h"

namespace sp {

TopClient::TopClient(TopJobKind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_profile(topJobProfile(kind)),
      m_transport(new TopTransport(m_profile.transport, this)),
      m_retry(new TopRetry(m_profile.retry, this))
{
    connect(m_transport, &TopTransport::done, this, &TopClient::onDone);
    connect(m_transport, &TopTransport::failed, this, &TopClient::onFailed);
    connect(m_retry, &TopRetry::countdown, this, &TopClient::countdown);
    connect(m_retry, &TopRetry::gaveUp, this, &TopClient::gaveUp);
    connect(m_retry, &TopRetry::retryNow, this, [this] {
        // A retry never outlives a cancel.
        if (!m_cancelled)
            emit resend();
    });
}

void TopClient::setGateway(const QUrl &url, const QString &referer)
{
    m_gatewayUrl = url;
    m_gatewayReferer = referer;
}

TopCredentials TopClient::credentials() const
{
    if (m_credentials)
        return *m_credentials;
    const ProcessState &state = processState();
    return TopCredentials{state.appKey, state.appSecret, state.sessionKey};
}

QUrl TopClient::gatewayUrl() const
{
    if (!m_gatewayUrl.isEmpty())
        return m_gatewayUrl;
    const QString url = processState().gatewayUrl;
    return QUrl(url.isEmpty() ? appConfig().gatewayUrl : url);
}

QString TopClient::gatewayReferer() const
{
    if (!m_gatewayUrl.isEmpty())
        return m_gatewayReferer;
    const QString referer = processState().gatewayReferer;
    return referer.isEmpty() ? appConfig().gatewayReferer() : referer;
}

bool TopClient::begin()
{
    if (m_transport->isBusy())
        return false;
    m_retry->reset();
    m_cancelled = false;
    m_token = 0;
    m_tag = QVariant();
    return true;
}

quint64 TopClient::send(const TopRequest &request, const QVariant &tag)
{
    if (m_profile.replaceBeforeEachRequest)
        m_transport->replace();
    processState().responseText.clear();
    const QByteArray body = request.body(credentials());
    if (m_profile.logsRequestBody && TopDebugLog::isActive()) {
        // The signature is the body's last parameter; with the body it would allow guessing
        // a weak secret offline, so the log never shows it.
        const qsizetype sign = body.lastIndexOf("&sign=");
        TopDebugLog::append(QString::fromLatin1(sign < 0 ? body : body.left(sign) + "&sign=****"));
    }
    m_tag = tag;
    m_token = m_transport->start(gatewayUrl(), body, gatewayReferer());
    return m_token;
}

void TopClient::cancel()
{
    m_cancelled = true;
    m_retry->stop();
}

void TopClient::onDone(quint64 token, const QByteArray &body)
{
    if (token != m_token)
        return;
    TopAnswer answer;
    answer.token = token;
    answer.tag = m_tag;
    answer.afterCancel = m_cancelled;
    answer.text = DecodeTopAnswer(body);
    processState().responseText += answer.text;
    TopDebugLog::append(answer.text);
    answer.isError = IsErrorAnswer(answer.text);
    if (answer.isError) {
        answer.errorMessage = m_profile.errorPrefix + ErrorText(answer.text);
        // The job ends with this message; no countdown may bring it back.
        m_retry->stop();
    }
    emit answered(answer);
}

void TopClient::onFailed(quint64 token, TopTransport::Failure failure, const QString &detail)
{
    if (token != m_token)
        return;
    // A failed connection is never reused: the next request goes out on a fresh manager.
    m_transport->replace();
    emit networkFailure(m_tag, failure, detail);
    // A cancelled job is over; its last request failing changes nothing.
    if (m_cancelled)
        return;
    // The same answer would come again on every retry.
    if (failure == TopTransport::Failure::TooLarge) {
        m_retry->stop();
        emit gaveUp(unreadableMessage(QStringLiteral("应答数据过大")));
        return;
    }
    m_retry->onFailure();
}

} // namespace sp
