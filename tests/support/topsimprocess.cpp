#include "topsimprocess.h"

#include "testhelpers.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace sp::test {

namespace {

QByteArray form(const QVariantMap &values)
{
    // Every reserved byte encoded: a form reads "+" as a space (base64 keys carry "+").
    QByteArray out;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(it.key()) + '=' +
               QUrl::toPercentEncoding(it.value().toString());
    }
    return out;
}

int send(const QString &url, const QByteArray *postBody, QByteArray *body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(15000);
    QNetworkReply *reply = nullptr;
    if (postBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = nam.post(request, *postBody);
    } else {
        reply = nam.get(request);
    }
    if (!waitForReply(reply)) {
        reply->deleteLater();
        return 0;
    }
    if (body)
        *body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace

TopsimProcess::TopsimProcess(const QString &worldFolder)
    : m_world(worldFolder.isEmpty() ? demoWorld() : worldFolder)
{
}

TopsimProcess::~TopsimProcess()
{
    stop();
}

QString TopsimProcess::demoWorld()
{
    return QStringLiteral(SP_TOPSIM_DEMO_WORLD);
}

QString TopsimProcess::programFilePath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("/StockPilot/StockPilot.exe");
#else
    return QStringLiteral("/StockPilot/StockPilot");
#endif
}

QString TopsimProcess::programPath()
{
    return QStringLiteral(SP_TOPSIM_PATH);
}

bool TopsimProcess::start(const QStringList &extraArguments)
{
    stop();
    m_process.setProgram(programPath());
    m_process.setArguments(QStringList{QStringLiteral("--world"), m_world, QStringLiteral("--port"),
                                       QStringLiteral("0")} +
                           extraArguments);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("topsim did not start: ") + m_process.errorString();
        return false;
    }
    const QByteArray prefix = "topsim listening on 127.0.0.1:";
    QDeadlineTimer deadline(15000);
    QByteArray line;
    while (!m_process.canReadLine()) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired() ||
            !m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (m_process.canReadLine())
                break;
            m_error = QStringLiteral("topsim gave no listening line: ") +
                      QString::fromUtf8(m_process.readAllStandardError());
            stop();
            return false;
        }
    }
    line = m_process.readLine().trimmed();
    if (!line.startsWith(prefix)) {
        m_error = QStringLiteral("unexpected first line from topsim: ") + QString::fromUtf8(line);
        stop();
        return false;
    }
    m_port = line.mid(prefix.size()).toInt();
    return m_port > 0;
}

void TopsimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool TopsimProcess::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

QString TopsimProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString TopsimProcess::gatewayUrl() const
{
    return baseUrl() + QStringLiteral("/router/rest");
}

QString TopsimProcess::containerUrl() const
{
    return baseUrl() + QStringLiteral("/container");
}

QString TopsimProcess::loginUrl() const
{
    return baseUrl() + QStringLiteral("/member/login.jhtml");
}

QString TopsimProcess::itemPageUrl() const
{
    return baseUrl() + QStringLiteral("/item.htm?id=");
}

QString TopsimProcess::mallItemPageUrl() const
{
    return baseUrl() + QStringLiteral("/mall/item.htm?id=");
}

QString TopsimProcess::shopUrl(const QString &host) const
{
    return baseUrl() + QStringLiteral("/shop/") + host;
}

sp::AppConfig TopsimProcess::appConfig(const QString &programFolder) const
{
    sp::AppConfig c = sp::AppConfig::defaults(programFolder);
    c.gatewayUrl = gatewayUrl();
    c.containerUrl = containerUrl();
    c.containerUrl2 = baseUrl() + QStringLiteral("/open/container");
    c.openPlatformUrl = baseUrl() + QStringLiteral("/open");
    c.loginUrl = loginUrl();
    c.itemPageUrl = itemPageUrl();
    c.mallItemPageUrl = mallItemPageUrl();
    // Shop addresses keep their real host names below /shop/, so the domains stay as they are.
    c.marketDomain = QStringLiteral("taobao.com");
    c.mallDomain = QStringLiteral("tmall.com");
    c.serviceBaseUrl = baseUrl() + QLatin1Char('/');
    c.updateServerUrl = baseUrl();
    c.helpUrl = baseUrl() + QStringLiteral("/helpQXN");
    c.webSiteUrl = baseUrl() + QLatin1Char('/');
    return c;
}

bool TopsimProcess::writeIni(const QString &path) const
{
    return appConfig(QString()).writeAddressIni(path);
}

bool TopsimProcess::injectFault(const QString &key, const QString &kind, int nth,
                                const QVariantMap &extra)
{
    QVariantMap values = extra;
    values.insert(QStringLiteral("key"), key);
    values.insert(QStringLiteral("kind"), kind);
    values.insert(QStringLiteral("nth"), nth);
    return post(QStringLiteral("/__sim/fault"), form(values)) == 200;
}

bool TopsimProcess::injectError(const QString &key, int code, const QString &msg, int nth,
                                const QString &subCode, const QString &subMsg)
{
    return injectFault(key, QStringLiteral("error"), nth,
                       {{QStringLiteral("code"), code},
                        {QStringLiteral("msg"), msg},
                        {QStringLiteral("sub_code"), subCode},
                        {QStringLiteral("sub_msg"), subMsg}});
}

bool TopsimProcess::injectDelay(const QString &key, int delayMs, int nth)
{
    return injectFault(key, QStringLiteral("delay"), nth, {{QStringLiteral("delay_ms"), delayMs}});
}

QJsonArray TopsimProcess::log() const
{
    QByteArray body;
    if (get(QStringLiteral("/__sim/log"), &body) != 200)
        return {};
    return QJsonDocument::fromJson(body).array();
}

QJsonArray TopsimProcess::gatewayCalls(const QString &method) const
{
    QJsonArray out;
    for (const QJsonValue &v : log()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("path")).toString() == u"/router/rest" &&
            (method.isEmpty() || o.value(QStringLiteral("method")).toString() == method))
            out.append(o);
    }
    return out;
}

bool TopsimProcess::reset()
{
    return post(QStringLiteral("/__sim/reset"), QByteArray()) == 200;
}

QString TopsimProcess::createSession(const QString &nick, const QString &scope) const
{
    QByteArray body;
    if (post(QStringLiteral("/__sim/session"),
             form({{QStringLiteral("nick"), nick}, {QStringLiteral("scope"), scope}}),
             &body) != 200)
        return {};
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("session")).toString();
}

QJsonObject TopsimProcess::item(qint64 numIid) const
{
    QByteArray body;
    if (get(QStringLiteral("/__sim/item?num_iid=%1").arg(numIid), &body) != 200)
        return {};
    return QJsonDocument::fromJson(body).object();
}

bool TopsimProcess::editItem(qint64 numIid, const QVariantMap &values) const
{
    QVariantMap all = values;
    all.insert(QStringLiteral("num_iid"), numIid);
    return post(QStringLiteral("/__sim/item"), form(all)) == 200;
}

bool TopsimProcess::removeItem(qint64 numIid) const
{
    return editItem(numIid, {{QStringLiteral("remove"), 1}});
}

bool TopsimProcess::setSite(const QVariantMap &values) const
{
    return post(QStringLiteral("/__sim/site"), form(values)) == 200;
}

bool TopsimProcess::setSellerLogin(const QString &nick, const QVariantMap &flags) const
{
    QVariantMap values = flags;
    values.insert(QStringLiteral("nick"), nick);
    return post(QStringLiteral("/__sim/seller"), form(values)) == 200;
}

int TopsimProcess::get(const QString &pathAndQuery, QByteArray *body) const
{
    return send(baseUrl() + pathAndQuery, nullptr, body);
}

int TopsimProcess::post(const QString &path, const QByteArray &formBody, QByteArray *body) const
{
    return send(baseUrl() + path, &formBody, body);
}

} // namespace sp::test
