#include "core/top/topclient.h"

#include "core/top/topdebuglog.h"

namespace sp {

TopClient::TopClient(TopJobKind kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_profile(topJobProfile(kind)),
      m_transport(new TopTransport(m_profile.transport, this)),
      m_decoder(new TopAnswerDecoder(this))
{
    connect(m_transport, &TopTransport::done, this, &TopClient::onDone);
    connect(m_decoder, &TopAnswerDecoder::decoded, this, &TopClient::onDecoded);
    connect(m_transport, &TopTransport::failed, this, &TopClient::onFailed);
}

void TopClient::setContext(const TopContext &context)
{
    m_context = context;
    m_transport->setProfile(context.transport.value_or(m_profile.transport));
}

bool TopClient::isWrite(const QString &method)
{
    // taobao.item.quantity.update, taobao.item.sku.price.update, taobao.item.price.update,
    // taobao.item.update, taobao.item.update.listing, taobao.item.update.delisting
    return method.endsWith(QLatin1String(".update")) || method.contains(QLatin1String(".update."));
}

quint64 TopClient::send(const TopRequest &request, const QVariant &tag)
{
    if (m_profile.replaceBeforeEachRequest)
        m_transport->replace();
    m_answerText.clear();
    m_decoder->drop();
    const QByteArray body = request.body(m_context.credentials);
    if (m_profile.logsRequestBody && TopDebugLog::isActive()) {
        // The signature is the body's last parameter; with the body it would allow guessing
        // a weak secret offline, so the log never shows it.
        const qsizetype sign = body.lastIndexOf("&sign=");
        TopDebugLog::append(QString::fromLatin1(sign < 0 ? body : body.left(sign) + "&sign=****"));
    }
    m_tag = tag;
    m_method = request.method();
    m_token = isWrite(m_method)
                  ? m_transport->startWrite(m_context.gatewayUrl, body, m_context.gatewayReferer)
                  : m_transport->start(m_context.gatewayUrl, body, m_context.gatewayReferer);
    return m_token;
}

void TopClient::onDone(quint64 token, const QByteArray &body)
{
    if (token != m_token)
        return;
    // Decoding and reading a large answer takes a while: never on the window's thread.
    m_decoder->start(token, body);
}

void TopClient::onDecoded(quint64 token, const TopDecodedAnswer &decoded)
{
    if (token != m_token)
        return;
    TopAnswer answer;
    answer.token = token;
    answer.tag = m_tag;
    answer.method = m_method;
    answer.write = isWrite(m_method);
    answer.text = decoded.text;
    m_answerText = answer.text;
    TopDebugLog::append(answer.text);
    answer.isError = decoded.isError;
    if (answer.isError) {
        answer.errorCode = decoded.errorCode;
        answer.subCode = decoded.subCode;
        answer.errorMessage = m_profile.errorPrefix + decoded.errorText;
    }
    answer.reading = decoded.reading;
    emit answered(answer);
}

void TopClient::onFailed(quint64 token, TopTransport::Failure failure, const QString &detail)
{
    if (token != m_token)
        return;
    // A failed connection is never reused: the next request goes out on a fresh manager.
    m_transport->replace();
    TopFailure f;
    f.token = token;
    f.tag = m_tag;
    f.method = m_method;
    f.write = isWrite(m_method);
    f.failure = failure;
    f.detail = detail;
    emit failed(f);
}

} // namespace sp
