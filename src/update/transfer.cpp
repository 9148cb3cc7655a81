#include "transfer.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace upd {

Transfer::Transfer(QNetworkAccessManager *network, const QString &address, Verb verb, int stallMs,
                   QObject *parent)
    : QObject(parent), m_network(network), m_address(address), m_verb(verb), m_stallMs(stallMs)
{
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("服务器在 ") + QString::number(m_stallMs / 1000.0) +
             QStringLiteral(" 秒内没有发送数据"));
    });
}

Transfer::~Transfer()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void Transfer::start()
{
    const QUrl url(m_address);
    if (!url.isValid() ||
        (url.scheme() != QStringLiteral("http") && url.scheme() != QStringLiteral("https"))) {
        m_error = QStringLiteral("地址无效: ") + m_address;
        QTimer::singleShot(0, this, &Transfer::finished);
        return;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    // Never a cached copy of the version or the program.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    m_reply = m_verb == Verb::Head ? m_network->head(request) : m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::readBody);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] { m_stall.start(); });
    connect(m_reply, &QNetworkReply::finished, this, &Transfer::done);
    m_stall.start(m_stallMs);
}

void Transfer::readBody()
{
    if (!m_reply || m_finished)
        return;
    m_stall.start();
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    m_received += chunk.size();
    if (m_sink) {
        if (m_sink->write(chunk) != chunk.size()) {
            m_writeFailed = true;
            fail(QStringLiteral("无法写入文件: ") + m_sink->errorString());
            return;
        }
    } else {
        if (m_body.size() + chunk.size() > m_memoryLimit) {
            fail(QStringLiteral("服务器的回答过长"));
            return;
        }
        m_body += chunk;
    }
    emit progress(m_received);
}

void Transfer::done()
{
    if (m_finished || !m_reply)
        return;
    readBody();
    if (m_finished)
        return;
    m_stall.stop();
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_contentLength = length.isValid() ? length.toLongLong() : -1;
    if (m_reply->error() != QNetworkReply::NoError && m_error.isEmpty())
        m_error = m_status > 0 ? QStringLiteral("HTTP ") + QString::number(m_status)
                               : m_reply->errorString();
    else if (m_error.isEmpty() && m_status != 200)
        m_error = QStringLiteral("HTTP ") + QString::number(m_status);
    m_finished = true;
    m_reply->deleteLater();
    m_reply = nullptr;
    emit finished();
}

void Transfer::fail(const QString &why)
{
    if (m_finished)
        return;
    m_finished = true;
    m_stall.stop();
    m_error = why;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    emit finished();
}

void Transfer::abort()
{
    fail(QStringLiteral("已取消"));
}

} // namespace upd
