#include "core/shell/tipsthread.h"

#include "core/base/timing.h"
#include "core/codec/gbk.h"
#include "core/shell/tipsfile.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace sp {

namespace {

// The page's text by the charset its answer names; without one, UTF-8 when the bytes are
// valid UTF-8, else the program's GBK.
QString decodeBody(const QByteArray &body, const QString &contentType)
{
    if (contentType.contains(QStringLiteral("utf-8"), Qt::CaseInsensitive))
        return QString::fromUtf8(body);
    if (!contentType.contains(QStringLiteral("charset"), Qt::CaseInsensitive)) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(body);
        if (!utf8.hasError())
            return text;
    }
    return Gbk::decode(body);
}

} // namespace

TipsThread::TipsThread(const QString &url, const QString &folder, QObject *parent)
    : QThread(parent), m_url(url), m_folder(folder)
{
}

TipsThread::~TipsThread()
{
    requestInterruption();
    wait();
}

bool TipsThread::fetch(QString &text, QString &error)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(m_url)};
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A scaled-down clock must not make a loaded machine's slow answer a failure: 5 s at least,
    // as the gateway's requests have.
    request.setTransferTimeout(std::max(Timing::ms(60000), 5000));
    QNetworkReply *reply = manager.get(request);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The program may end while the page is still on its way.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, reply] {
        if (isInterruptionRequested())
            reply->abort();
    });
    poll.start(50);
    if (!reply->isFinished())
        loop.exec();

    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok)
        text = decodeBody(reply->readAll(),
                          reply->header(QNetworkRequest::ContentTypeHeader).toString());
    else
        error = reply->errorString();
    delete reply;
    return ok;
}

void TipsThread::run()
{
    QThread::msleep(static_cast<unsigned long>(Timing::ms(100)));
    if (isInterruptionRequested())
        return;
    QString text;
    QString error;
    bool written = false;
    if (fetch(text, error)) {
        written = TipsFile::write(m_folder + TipsFile::tipsFileName(), text);
        if (written)
            m_outcome = QStringLiteral("Pass");
        else
            m_outcome = QStringLiteral("异常错误:") + QStringLiteral("无法写入 ") +
                        TipsFile::tipsFileName();
    } else {
        m_outcome = QStringLiteral("异常错误:") + error;
    }
    // A read-only data folder leaves the log unwritten; nothing else depends on it.
    TipsFile::appendLog(m_folder + TipsFile::logFileName(), m_outcome);
    if (written)
        emit tipsWritten();
}

} // namespace sp
