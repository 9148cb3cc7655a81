#include "core/top/toptransport.h"

#include "core/base/timing.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sp {

namespace {

quint64 nextToken()
{
    static std::atomic<quint64> counter{0};
    return ++counter;
}

TopTransport::Failure failureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return TopTransport::Failure::NoConnection;
    // A write whose connection closed before the answer: Qt would have sent it again.
    case QNetworkReply::ContentReSendError:
        return TopTransport::Failure::Transfer;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
    // We never cancel a request we still listen to, so a cancel is the transfer time-out.
    case QNetworkReply::OperationCanceledError:
        return TopTransport::Failure::Timeout;
    default:
        return TopTransport::Failure::Transfer;
    }
}

bool holdsErrorAnswer(const QByteArray &body)
{
    return body.contains("<error_response>");
}

// The body of a write. Qt rewinds the upload before it sends a request a second time; this
// one refuses once a byte of it has gone out, so Qt reports the closed connection instead.
class OnceBody final : public QIODevice
{
public:
    OnceBody(const QByteArray &data, QObject *parent) : QIODevice(parent), m_data(data)
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return !m_sent && QIODevice::reset(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, m_data.size() - pos());
        if (n <= 0)
            return 0;
        std::memcpy(data, m_data.constData() + pos(), size_t(n));
        m_sent = true;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    bool m_sent = false;
};

} // namespace

TopTransport::TopTransport(const Profile &profile, QObject *parent)
    : QObject(parent), m_profile(profile), m_manager(new QNetworkAccessManager(this))
{
}

TopTransport::TopTransport(QObject *parent) : TopTransport(Profile(), parent) {}

TopTransport::~TopTransport()
{
    abandon();
}

QString TopTransport::designedAgent()
{
    return QStringLiteral(
        "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0; SLCC2; .NET CLR "
        "2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C; "
        "Tablet PC 2.0)");
}

QString TopTransport::defaultAgent()
{
    return QStringLiteral("Mozilla/5.0 (compatible; StockPilot)");
}

int TopTransport::timeoutMs() const
{
    if (m_profile.timeoutMs > 0)
        return m_profile.timeoutMs;
    const int nominal = m_profile.designedTimeouts ? kDesignedTimeoutMs : kDefaultTimeoutMs;
    return std::max(Timing::ms(nominal), std::min(nominal, kMinTimeoutMs));
}

quint64 TopTransport::start(const QUrl &url, const QByteArray &postData, const QString &referer)
{
    return post(url, postData, referer, false);
}

quint64 TopTransport::startWrite(const QUrl &url, const QByteArray &postData,
                                 const QString &referer)
{
    // A fresh manager holds no kept-alive connection that the server may have closed while
    // idle, the one case in which sending again would have been right.
    replace();
    return post(url, postData, referer, true);
}

quint64 TopTransport::post(const QUrl &url, const QByteArray &postData, const QString &referer,
                           bool write)
{
    abandon();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      m_profile.designedAgent ? designedAgent() : defaultAgent());
    if (!referer.isEmpty())
        request.setRawHeader("Referer", referer.toUtf8());
    if (m_profile.acceptAll)
        request.setRawHeader("Accept", "*/*");
    request.setTransferTimeout(timeoutMs());
    // A redirected write would have to be sent again; it fails instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         write ? QNetworkRequest::ManualRedirectPolicy
                               : QNetworkRequest::NoLessSafeRedirectPolicy);

    m_body.clear();
    m_tooLarge = false;
    m_token = nextToken();
    if (postData.isEmpty()) {
        m_reply = m_manager->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded;charset=utf-8"));
        if (write) {
            request.setRawHeader("Connection", "close");
            request.setHeader(QNetworkRequest::ContentLengthHeader, postData.size());
            auto *body = new OnceBody(postData, nullptr);
            m_reply = m_manager->post(request, body);
            body->setParent(m_reply.data());
        } else {
            m_reply = m_manager->post(request, postData);
        }
    }
    connect(m_reply.data(), &QNetworkReply::readyRead, this, &TopTransport::onReadyRead);
    connect(m_reply.data(), &QNetworkReply::finished, this, &TopTransport::onFinished);
    return m_token;
}

void TopTransport::abandon()
{
    if (m_reply.isNull())
        return;
    QNetworkReply *reply = m_reply.data();
    m_reply.clear();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_body.clear();
}

void TopTransport::replace()
{
    abandon();
    // Later, not now: a failure handler calls this while the old manager's reply is still
    // emitting its finished signal.
    m_manager->deleteLater();
    m_manager = new QNetworkAccessManager(this);
}

void TopTransport::onReadyRead()
{
    if (m_reply.isNull() || m_tooLarge)
        return;
    m_body += m_reply->readAll();
    if (m_body.size() > kMaxBodyBytes) {
        m_tooLarge = true;
        m_body.clear();
        m_reply->abort(); // finished() follows and reports it
    }
}

void TopTransport::onFinished()
{
    if (m_reply.isNull() || sender() != m_reply.data())
        return;
    QNetworkReply *reply = m_reply.data();
    m_reply.clear();
    reply->disconnect(this);
    reply->deleteLater();
    if (!m_tooLarge && reply->isOpen())
        m_body += reply->readAll();
    const QByteArray body = std::exchange(m_body, QByteArray());
    const quint64 token = m_token;

    if (m_tooLarge) {
        emit failed(token, Failure::TooLarge,
                    QStringLiteral("answer larger than %1 bytes").arg(kMaxBodyBytes));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    m_contentType = reply->rawHeader("Content-Type");
    if (error == QNetworkReply::NoError && status >= 200 && status < 300) {
        emit done(token, body);
        return;
    }
    // A write whose connection closed before any answer: Qt refused to send it again.
    if (error == QNetworkReply::ContentReSendError) {
        emit failed(token, Failure::Transfer,
                    QStringLiteral("connection closed before the answer; the write is not resent"));
        return;
    }
    // Content (4xx) and server (5xx) errors: an answer arrived, only its status is wrong.
    // Anything below those codes broke the connection itself, whatever status came first.
    const bool httpError = (error >= QNetworkReply::ContentAccessDenied &&
                            error <= QNetworkReply::UnknownContentError) ||
                           (error >= QNetworkReply::InternalServerError &&
                            error <= QNetworkReply::UnknownServerError) ||
                           (error == QNetworkReply::NoError && status > 0);
    if (httpError) {
        if (holdsErrorAnswer(body)) {
            emit done(token, body);
            return;
        }
        emit failed(token, Failure::HttpStatus, QStringLiteral("HTTP %1").arg(status));
        return;
    }
    emit failed(token, failureOf(reply->error()), reply->errorString());
}

} // namespace sp
