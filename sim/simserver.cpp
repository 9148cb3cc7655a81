#include "simserver.h"

#include "formdata.h"
#include "gateway.h"
#include "itemcontrol.h"
#include "topxml.h"

#include <httplib.h>

#include <QFile>
#include <QJsonDocument>

#include <nettle/eddsa.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace sp::sim {

namespace {

std::string toStd(const QByteArray &b)
{
    return std::string(b.constData(), size_t(b.size()));
}

QByteArray fromStd(const std::string &s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A body is read as parameters only when it says it is a form
// (application/x-www-form-urlencoded, with or without a charset), as a web server reads one:
// any other body leaves the call without them.
QByteArray formBody(const httplib::Request &req)
{
    const QByteArray type = fromStd(req.get_header_value("Content-Type"));
    const qsizetype semicolon = type.indexOf(';');
    const QByteArray media = (semicolon < 0 ? type : type.left(semicolon)).trimmed().toLower();
    return media == "application/x-www-form-urlencoded" ? fromStd(req.body) : QByteArray();
}

// Parameters of a request in the order sent: the query first, then a form body.
Params requestParams(const httplib::Request &req)
{
    const QByteArray target = fromStd(req.target);
    const qsizetype q = target.indexOf('?');
    Params params;
    if (q >= 0)
        params = FormData::parseUtf8(target.mid(q + 1));
    params += FormData::parseUtf8(formBody(req));
    return params;
}

QString paramValue(const Params &params, const char *name)
{
    for (const auto &p : params)
        if (p.first == QLatin1String(name))
            return p.second;
    return {};
}

// The sign-in page of a network portal (a hotel's, a station's) that stands in for every
// address until the user signs in: a whole page with status 200, and the gateway never sees
// the call.
PageReply portalPage(const QString &key)
{
    PageReply r = PageReply::html(
        QStringLiteral("<html><head><title>Wi-Fi</title></head><body><form action=\"/login\">"
                       "<p>Please sign in to use the network.</p></form></body></html>"));
    r.method = key;
    return r;
}

// Closes the request's connection without an answer: finds the socket by its two ports and
// resets it, so the client sees the connection drop before any byte of a response.
void dropConnection(const httplib::Request &req)
{
    for (int fd = 3; fd < 65536; ++fd) {
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t len = sizeof(local);
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len) != 0 ||
            local.sin_family != AF_INET)
            continue;
        len = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0)
            continue;
        if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port) {
            const linger reset{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            shutdown(fd, SHUT_RDWR);
            return;
        }
        if (fd > 4096)
            return;
    }
}

// A plain page of the maker's web site or of the open platform, in UTF-8.
PageReply infoPage(const QString &title, const QString &body)
{
    return PageReply::html(
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>") +
        title + QStringLiteral("</title></head>\n<body>\n<h1>") + title +
        QStringLiteral("</h1>\n") + body +
        QStringLiteral("\n<p><small>本页由沙箱 topsim 提供。</small></p>\n</body></html>\n"));
}

QByteArray jsonBytes(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

SimServer::SimServer(const QString &worldFolder)
    : m_server(std::make_unique<httplib::Server>()), m_worldFolder(worldFolder)
{
    routeControl();
    routeService();
    routePages();
    route("/router/rest", true,
          [this](const httplib::Request &, const Params &params) { return gateway(params); });
}

SimServer::~SimServer() = default;

QString SimServer::loadWorld()
{
    const std::lock_guard guard(m_lock);
    if (!m_stateFolder.isEmpty() &&
        QFile::exists(m_stateFolder + QStringLiteral("/sellers.json"))) {
        const QString err = m_world.load(m_stateFolder);
        if (err.isEmpty())
            return {};
        std::fprintf(stderr, "topsim: saved state not readable (%s), starting from the world\n",
                     qPrintable(err));
    }
    if (QString err = m_world.load(m_worldFolder); !err.isEmpty())
        return err;
    saveState();
    return {};
}

void SimServer::saveState()
{
    if (m_stateFolder.isEmpty())
        return;
    if (const QString err = m_world.save(m_stateFolder); !err.isEmpty())
        std::fprintf(stderr, "topsim: %s\n", qPrintable(err));
}

bool SimServer::changesWorld(bool gatewayKey, const QString &key)
{
    // Reading methods change nothing; the login pages issue sessions.
    if (gatewayKey)
        return !key.endsWith(QLatin1String(".get"));
    return key.startsWith(QLatin1String("/container")) ||
           key.startsWith(QLatin1String("/open/container")) ||
           key.startsWith(QLatin1String("/member/"));
}

int SimServer::bind(int port)
{
    m_port = port == 0 ? m_server->bind_to_any_port("127.0.0.1")
                       : (m_server->bind_to_port("127.0.0.1", port) ? port : -1);
    return m_port;
}

void SimServer::run()
{
    m_server->listen_after_bind();
}

void SimServer::stop()
{
    m_server->stop();
}

void SimServer::setVersion(const QString &version)
{
    m_versionOverride = m_startVersion = version;
}

void SimServer::setProgramFile(const QString &path)
{
    m_programFileOverride = m_startProgramFile = path;
}

bool SimServer::setSigningKey(const QString &base64)
{
    if (base64.isEmpty()) {
        m_signingKey.clear();
        m_startSigningKey.clear();
        return true;
    }
    const auto key =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != ED25519_KEY_SIZE)
        return false;
    m_signingKey = m_startSigningKey = key.decoded;
    return true;
}

bool SimServer::programBody(QByteArray *body) const
{
    const QString path =
        m_programFileOverride.isEmpty() ? m_world.site.programFilePath : m_programFileOverride;
    if (!path.isEmpty()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        *body = f.readAll();
        return true;
    }
    body->resize(m_world.site.programFileSize);
    for (qsizetype i = 0; i < body->size(); ++i)
        (*body)[i] = char('A' + i % 26);
    return true;
}

void SimServer::route(const char *pattern, bool gatewayKey, Handler handler)
{
    auto fn = [this, gatewayKey, handler](const httplib::Request &req, httplib::Response &res) {
        serve(req, res, gatewayKey, handler);
    };
    m_server->Get(pattern, fn);
    m_server->Post(pattern, fn);
}

void SimServer::serve(const httplib::Request &req, httplib::Response &res, bool gatewayKey,
                      const Handler &handler)
{
    const Params params = requestParams(req);
    const QString path = QString::fromStdString(req.path);
    const QString key = gatewayKey ? paramValue(params, "method") : path;
    SimControl::Fault fault;
    {
        const std::lock_guard guard(m_lock);
        fault = m_control.take(key);
    }
    if (fault.kind == SimControl::Kind::Delay)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));

    PageReply reply;
    if (fault.kind == SimControl::Kind::Drop) {
        dropConnection(req);
        reply.method = key;
    } else if (fault.kind == SimControl::Kind::Error) {
        if (gatewayKey) {
            reply.body = TopXml::error(fault.code, fault.msg, fault.subCode, fault.subMsg);
            reply.contentType = "text/xml;charset=UTF-8";
            reply.errorCode = fault.code;
        } else {
            reply.status = fault.code > 0 ? fault.code : 500;
            reply.body = fault.msg.toUtf8();
        }
        reply.method = key;
    } else if (fault.kind == SimControl::Kind::Portal) {
        reply = portalPage(key);
    } else {
        const std::lock_guard guard(m_lock);
        reply = handler(req, params);
        if (changesWorld(gatewayKey, key))
            saveState();
    }
    if (fault.kind == SimControl::Kind::ApplyLate)
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
    if (fault.kind == SimControl::Kind::NotXml) {
        // What a proxy in front of the gateway answers when it fails.
        reply.status = 502;
        reply.contentType = "text/html";
        reply.body = "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad "
                     "Gateway</h1></body></html>";
    }
    if (fault.kind == SimControl::Kind::Html200) {
        // A portal or filter between the user and the gateway: a whole, well-formed answer
        // that is a web page, not the gateway's XML. The call itself was carried out.
        reply.status = 200;
        reply.contentType = "text/html;charset=UTF-8";
        reply.body = "<html><head><title>Login</title></head><body><p>Please sign in to the "
                     "network.</body></html>";
    }
    if (fault.kind == SimControl::Kind::ApplyError && gatewayKey) {
        // The call has been carried out; the gateway answers the service's error all the same.
        reply.body = TopXml::error(fault.code, fault.msg, fault.subCode, fault.subMsg);
        reply.errorCode = fault.code;
    }
    if (fault.kind == SimControl::Kind::Answer)
        reply.body = fault.body;
    if (fault.kind == SimControl::Kind::CutXml) {
        // A complete HTTP answer whose XML stops half-way.
        reply.body.truncate(reply.body.size() / 2);
    }
    {
        const std::lock_guard guard(m_lock);
        // Pages record what a browser would send, for the callers that must look like one.
        QJsonObject headers;
        if (!gatewayKey)
            headers = QJsonObject{
                {QStringLiteral("referer"),
                 QString::fromStdString(req.get_header_value("Referer"))},
                {QStringLiteral("agent"),
                 QString::fromStdString(req.get_header_value("User-Agent"))},
                {QStringLiteral("accept"), QString::fromStdString(req.get_header_value("Accept"))},
                {QStringLiteral("verb"), QString::fromStdString(req.method)}};
        m_control.log(path, gatewayKey ? reply.method : QString(), params, reply.signature,
                      reply.errorCode, fault.kind, headers);
    }
    if (fault.kind == SimControl::Kind::Drop)
        return;
    if (fault.kind == SimControl::Kind::ApplyDrop) {
        // The call has been carried out above; its answer is lost with the connection.
        dropConnection(req);
        return;
    }

    res.status = reply.status;
    for (const auto &h : reply.headers)
        res.set_header(toStd(h.first), toStd(h.second));
    if (fault.kind == SimControl::Kind::Slow) {
        // A slow line: the whole length announced, the body in chunks with pauses between.
        const auto body = std::make_shared<std::string>(toStd(reply.body));
        const size_t chunk = size_t(qMax(1, fault.chunk > 0 ? fault.chunk : 4096));
        const auto pause = std::chrono::milliseconds(qMax(0, fault.delayMs));
        res.set_content_provider(
            body->size(), toStd(reply.contentType),
            [body, chunk, pause](size_t offset, size_t, httplib::DataSink &sink) {
                if (offset > 0)
                    std::this_thread::sleep_for(pause);
                if (!sink.is_writable())
                    return false;
                return sink.write(body->data() + offset, std::min(chunk, body->size() - offset));
            });
        return;
    }
    if (fault.kind == SimControl::Kind::Truncate) {
        // Announce the whole length, send half of it and close.
        const auto body = std::make_shared<std::string>(toStd(reply.body));
        res.set_content_provider(body->size(), toStd(reply.contentType),
                                 [body](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset > 0)
                                         return false;
                                     sink.write(body->data(), body->size() / 2);
                                     return true;
                                 });
        return;
    }
    res.set_content(toStd(reply.body), toStd(reply.contentType));
}

PageReply SimServer::gateway(const Params &params)
{
    const GatewayReply g =
        Gateway::handle(params, m_world, m_limits, QDateTime::currentDateTimeUtc());
    PageReply r;
    r.contentType = "text/xml;charset=UTF-8";
    r.body = g.body;
    r.errorCode = g.errorCode;
    r.signature = g.signature;
    r.method = g.method;
    return r;
}

void SimServer::routeControl()
{
    auto reply = [](httplib::Response &res, const QJsonValue &v, int status = 200) {
        res.status = status;
        res.set_content(toStd(jsonBytes(v)), "application/json");
    };

    m_server->Post("/__sim/fault", [this, reply](const httplib::Request &req,
                                                 httplib::Response &res) {
        const Params p = requestParams(req);
        SimControl::Fault f;
        f.key = paramValue(p, "key");
        if (f.key.isEmpty())
            f.key = paramValue(p, "method");
        f.kind = SimControl::kindOf(paramValue(p, "kind"));
        f.nth = qMax(1, paramValue(p, "nth").toInt());
        f.times = qMax(1, paramValue(p, "times").toInt());
        f.code = paramValue(p, "code").toInt();
        f.msg = paramValue(p, "msg");
        f.subCode = paramValue(p, "sub_code");
        f.subMsg = paramValue(p, "sub_msg");
        f.delayMs = paramValue(p, "delay_ms").toInt();
        f.chunk = paramValue(p, "chunk").toInt();
        f.body = paramValue(p, "body").toUtf8();
        if (f.key.isEmpty() || f.kind == SimControl::Kind::None)
            return reply(
                res,
                QJsonObject{{QStringLiteral("error"), QStringLiteral("key and kind are required")}},
                400);
        const std::lock_guard guard(m_lock);
        m_control.plan(f);
        reply(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    m_server->Get("/__sim/log", [this, reply](const httplib::Request &, httplib::Response &res) {
        const std::lock_guard guard(m_lock);
        reply(res, m_control.logJson());
    });
    m_server->Post("/__sim/reset", [this, reply](const httplib::Request &, httplib::Response &res) {
        const std::lock_guard guard(m_lock);
        m_control.reset();
        m_limits.reset();
        m_login.reset();
        m_versionOverride = m_startVersion;
        m_programFileOverride = m_startProgramFile;
        m_headLength = -1;
        m_signingKey = m_startSigningKey;
        const QString err = m_world.load(m_worldFolder);
        m_world.clockShiftSecs = 0;
        if (err.isEmpty())
            saveState();
        reply(res,
              QJsonObject{{QStringLiteral("ok"), err.isEmpty()}, {QStringLiteral("error"), err}},
              err.isEmpty() ? 200 : 500);
    });
    // Moves the shop's clock advance_secs ahead (planned listings fall due); the gateway's
    // own clock, which checks timestamps, stays. Answers the shop's time.
    m_server->Post(
        "/__sim/clock", [this, reply](const httplib::Request &req, httplib::Response &res) {
            const Params p = requestParams(req);
            const std::lock_guard guard(m_lock);
            m_world.clockShiftSecs += paramValue(p, "advance_secs").toLongLong();
            const QDateTime shopNow =
                m_world.shopClock(Gateway::gatewayClock(QDateTime::currentDateTimeUtc()));
            m_world.runListingPlans(shopNow);
            saveState();
            reply(res, QJsonObject{{QStringLiteral("now"),
                                    shopNow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
        });
    // A session without the login pages, for tests of the gateway's callers: nick, scope,
    // app_key (default the world's first), expires_in (seconds, default a day).
    m_server->Post("/__sim/session", [this, reply](const httplib::Request &req,
                                                   httplib::Response &res) {
        const Params p = requestParams(req);
        const std::lock_guard guard(m_lock);
        const QString nick = paramValue(p, "nick");
        if (!m_world.seller(nick))
            return reply(
                res, QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown nick")}}, 404);
        const bool price =
            paramValue(p, "scope").split(QLatin1Char(',')).contains(QStringLiteral("usergrade"));
        bool ok = false;
        qint64 expiresIn = paramValue(p, "expires_in").toLongLong(&ok);
        if (!ok)
            expiresIn = World::kSessionLifetimeSecs;
        // Without app_key the session is the first application's, the one tests sign with.
        QString app = paramValue(p, "app_key");
        if (app.isEmpty() && !m_world.appKeys.isEmpty())
            app = m_world.appKeys.first().key;
        if (!m_world.appKey(app))
            return reply(res,
                         QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown app_key")}},
                         404);
        const QString key = m_world.newSession(nick, app, price, expiresIn);
        saveState();
        reply(res, QJsonObject{{QStringLiteral("session"), key},
                               {QStringLiteral("expires_in"), expiresIn}});
    });
    // Moves one time of the sessions named by session=KEY or nick=NICK (every session of that
    // seller, fixed ones included until the next reset) to expires_in seconds from now (default
    // 0: now), so tests need not wait for it to pass.
    const auto moveSessionTime = [this, reply](const httplib::Request &req, httplib::Response &res,
                                               QDateTime Session::*time) {
        const Params p = requestParams(req);
        const std::lock_guard guard(m_lock);
        const QString key = paramValue(p, "session");
        const QString nick = paramValue(p, "nick");
        const QDateTime at =
            QDateTime::currentDateTimeUtc().addSecs(paramValue(p, "expires_in").toLongLong());
        int changed = 0;
        for (Session &s : m_world.sessions) {
            if ((!key.isEmpty() && s.key == key) || (!nick.isEmpty() && s.nick == nick)) {
                s.*time = at;
                ++changed;
            }
        }
        if (changed == 0)
            return reply(res,
                         QJsonObject{{QStringLiteral("error"), QStringLiteral("no such session")}},
                         404);
        saveState();
        reply(res,
              QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("sessions"), changed}});
    };
    // The life of the sessions.
    m_server->Post("/__sim/expire",
                   [moveSessionTime](const httplib::Request &req, httplib::Response &res) {
                       moveSessionTime(req, res, &Session::expiresAt);
                   });
    // The price rights of the sessions, the short authorisation's w2 level, while the sessions
    // stay valid.
    m_server->Post("/__sim/pricerights",
                   [moveSessionTime](const httplib::Request &req, httplib::Response &res) {
                       moveSessionTime(req, res, &Session::priceRightsUntil);
                   });
    // The lifetime of the sessions the container issues from now on: expires_in seconds.
    m_server->Post("/__sim/container", [this, reply](const httplib::Request &req,
                                                     httplib::Response &res) {
        const Params p = requestParams(req);
        bool ok = false;
        const qint64 expiresIn = paramValue(p, "expires_in").toLongLong(&ok);
        if (!ok || expiresIn < 0)
            return reply(
                res,
                QJsonObject{{QStringLiteral("error"), QStringLiteral("expires_in is required")}},
                400);
        const std::lock_guard guard(m_lock);
        m_login.setSessionLifetime(expiresIn);
        reply(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // Call limits, off by default: app_key=KEY or session=KEY ("*" for every one, each counted
    // on its own), calls per window (0 turns the limit off), window_ms (default 1000).
    m_server->Post("/__sim/limit", [this, reply](const httplib::Request &req,
                                                 httplib::Response &res) {
        const Params p = requestParams(req);
        const QString app = paramValue(p, "app_key");
        const QString session = paramValue(p, "session");
        bool ok = false;
        CallLimits::Rule rule;
        rule.calls = paramValue(p, "calls").toInt(&ok);
        if (const QString w = paramValue(p, "window_ms"); !w.isEmpty())
            rule.windowMs = w.toLongLong();
        if (app.isEmpty() == session.isEmpty() || !ok || rule.calls < 0 || rule.windowMs <= 0)
            return reply(
                res,
                QJsonObject{
                    {QStringLiteral("error"),
                     QStringLiteral("one of app_key and session, calls >= 0 and window_ms > 0")}},
                400);
        const std::lock_guard guard(m_lock);
        if (!app.isEmpty())
            m_limits.setAppRule(app, rule);
        else
            m_limits.setSessionRule(session, rule);
        reply(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    m_server->Get("/__sim/item", [this, reply](const httplib::Request &req,
                                               httplib::Response &res) {
        const Params p = requestParams(req);
        const std::lock_guard guard(m_lock);
        m_world.runListingPlans(
            m_world.shopClock(Gateway::gatewayClock(QDateTime::currentDateTimeUtc())));
        const Item *it = m_world.item(paramValue(p, "num_iid").toLongLong());
        if (!it)
            return reply(res,
                         QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown num_iid")}},
                         404);
        QJsonArray skus;
        for (const Sku &s : it->skus)
            skus.append(QJsonObject{{QStringLiteral("sku_id"), s.skuId},
                                    {QStringLiteral("properties"), s.properties},
                                    {QStringLiteral("quantity"), s.quantity},
                                    {QStringLiteral("price"), s.price},
                                    {QStringLiteral("outer_id"), s.outerId}});
        reply(res, QJsonObject{{QStringLiteral("num_iid"), it->numIid},
                               {QStringLiteral("nick"), it->nick},
                               {QStringLiteral("num"), it->num},
                               {QStringLiteral("price"), it->price},
                               {QStringLiteral("approve_status"), it->approveStatus},
                               {QStringLiteral("list_time"), it->listTime},
                               {QStringLiteral("delist_time"), it->delistTime},
                               {QStringLiteral("list_planned"), it->listPlanned},
                               {QStringLiteral("skus"), skus}});
    });
    // Edits or removes an item of the world (see ItemControl).
    m_server->Post("/__sim/item",
                   [this, reply](const httplib::Request &req, httplib::Response &res) {
                       const std::lock_guard guard(m_lock);
                       int status = 200;
                       const QString err = ItemControl::apply(m_world, requestParams(req), &status);
                       saveState();
                       reply(res,
                             err.isEmpty() ? QJsonObject{{QStringLiteral("ok"), true}}
                                           : QJsonObject{{QStringLiteral("error"), err}},
                             status);
                   });
    // Changes the maker's service at run time: version (any text, served as given),
    // program_size (a generated file), program_file (a file to serve), head_length (HEAD's
    // length, -1 for the body's), signing_key (base64 Ed25519 private key, empty for none),
    // tips.
    m_server->Post("/__sim/site", [this, reply](const httplib::Request &req,
                                                httplib::Response &res) {
        const Params p = requestParams(req);
        const std::lock_guard guard(m_lock);
        for (const auto &kv : p) {
            if (kv.first == u"version") {
                m_versionOverride = kv.second;
            } else if (kv.first == u"tips") {
                m_world.site.tips = kv.second;
            } else if (kv.first == u"program_size") {
                m_world.site.programFileSize = kv.second.toLongLong();
                m_world.site.programFilePath.clear();
                m_programFileOverride.clear();
            } else if (kv.first == u"program_file") {
                m_programFileOverride = kv.second;
            } else if (kv.first == u"head_length") {
                bool ok = false;
                const qint64 n = kv.second.toLongLong(&ok);
                m_headLength = ok && n >= 0 ? n : -1;
            } else if (kv.first == u"signing_key") {
                // Until the next reset only.
                const QByteArray start = m_startSigningKey;
                const bool ok = setSigningKey(kv.second);
                m_startSigningKey = start;
                if (!ok)
                    return reply(res,
                                 QJsonObject{{QStringLiteral("error"),
                                              QStringLiteral("signing_key: base64 of 32 bytes")}},
                                 400);
            }
        }
        reply(res, QJsonObject{{QStringLiteral("ok"), true}});
    });
    // Login flags of a seller: captcha, second_verify, confirm (1 or 0).
    m_server->Post(
        "/__sim/seller", [this, reply](const httplib::Request &req, httplib::Response &res) {
            const Params p = requestParams(req);
            const std::lock_guard guard(m_lock);
            for (Seller &s : m_world.sellers) {
                if (s.nick != paramValue(p, "nick"))
                    continue;
                for (const auto &kv : p) {
                    const bool on = kv.second == u"1" || kv.second == u"true";
                    if (kv.first == u"captcha")
                        s.login.captcha = on;
                    else if (kv.first == u"second_verify")
                        s.login.secondVerify = on;
                    else if (kv.first == u"confirm")
                        s.login.confirm = on;
                }
                saveState();
                return reply(res, QJsonObject{{QStringLiteral("ok"), true}});
            }
            reply(res, QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown nick")}}, 404);
        });
}

void SimServer::routeService()
{
    // The maker's web site and its help page, the addresses WebSiteUrl and HelpUrl point at.
    route("/", false, [this](const httplib::Request &, const Params &) {
        const QString version = m_versionOverride.value_or(m_world.site.version);
        return infoPage(
            QStringLiteral("StockPilot 淘宝店铺库存同步工具"),
            QStringLiteral(
                "<p>StockPilot 把供货商店铺（源店铺）的库存同步到您自己的店铺（目标店铺），"
                "也可以同步价格、上下架状态和计划上架时间。</p>\n<ul>\n"
                "<li>最新版本：") +
                TopXml::escape(version.trimmed()) +
                QStringLiteral("</li>\n<li><a href=\"/StockPilot/") +
                TopXml::escape(m_world.site.programFileName) +
                QStringLiteral(
                    "\">下载最新版本</a></li>\n<li><a href=\"/helpQXN\">使用帮助</a></li>\n"
                    "<li><a href=\"/open\">淘宝开放平台</a></li>\n</ul>"));
    });
    route("/helpQXN", false, [](const httplib::Request &, const Params &) {
        return infoPage(
            QStringLiteral("StockPilot 使用帮助"),
            QStringLiteral(
                "<ol>\n"
                "<li>在“帐号管理”中添加目标店铺的会员名和密码，选择帐号后点击“登录”。</li>\n"
                "<li>在“配置源下载源(对方店铺)"
                "”中添加供货商宝贝的地址，或从供货商店铺的搜索页采集地址。</li>\n"
                "<li>"
                "点击“下载源宝贝库存数据”和“下载目标店铺宝贝数据”；对比列表按关联值配对两边的SKU。<"
                "/li>\n"
                "<li>勾选数量不同的行，点击“上传最新库存到目标店铺”。</li>\n"
                "<li>“设置同步计划”后“执行同步计划”，程序按设定的间隔自动下载源店铺库存并上传。</"
                "li>\n"
                "</ol>\n<p>登录失败时，请检查淘宝授权应用证书（App Key 与 App "
                "Secret）是否正确。</p>"));
    });

    // The maker's web service: the tips page below the service base address.
    route("/QXNTIPS.asp", false, [this](const httplib::Request &, const Params &) {
        return PageReply::html(m_world.site.tips);
    });
    // The update server: the version text exactly as published (no line break added) and the
    // program file. HEAD is answered by the same handler, with the Content-Length of the body.
    route("/StockPilot/versioninfo.asp", false, [this](const httplib::Request &, const Params &) {
        PageReply r;
        r.contentType = "text/html";
        r.body = m_versionOverride.value_or(m_world.site.version).toUtf8();
        return r;
    });
    route(R"(/StockPilot/([^/]+))", false, [this](const httplib::Request &req, const Params &) {
        PageReply r;
        const QString name = QString::fromStdString(req.matches[1]);
        const QString &program = m_world.site.programFileName;
        const bool signature = name == program + QStringLiteral(".sig");
        QByteArray body;
        if ((name != program && !(signature && !m_signingKey.isEmpty())) || !programBody(&body)) {
            r.status = 404;
            r.body = "Not Found";
            return r;
        }
        r.contentType = "application/octet-stream";
        if (signature) {
            // The publisher's detached signature: Ed25519 over the whole file, 64 raw bytes.
            const auto *key = reinterpret_cast<const uint8_t *>(m_signingKey.constData());
            uint8_t pub[ED25519_KEY_SIZE];
            ed25519_sha512_public_key(pub, key);
            r.body.resize(ED25519_SIGNATURE_SIZE);
            ed25519_sha512_sign(pub, key, size_t(body.size()),
                                reinterpret_cast<const uint8_t *>(body.constData()),
                                reinterpret_cast<uint8_t *>(r.body.data()));
            return r;
        }
        r.body = body;
        // HEAD answers its Content-Length from the body it would send; a server that
        // announces another length is made by answering HEAD with a body of that length.
        if (req.method == "HEAD" && m_headLength >= 0)
            r.body = QByteArray(m_headLength, 'x');
        return r;
    });
}

void SimServer::routePages()
{
    // Scheme and host as the browser addressed this server, for the links the pages carry.
    auto base = [](const httplib::Request &req) -> QString {
        return QStringLiteral("http://") + QString::fromStdString(req.get_header_value("Host"));
    };
    auto rawParams = [](const httplib::Request &req) {
        const QByteArray target = fromStd(req.target);
        const qsizetype q = target.indexOf('?');
        FormData::RawPairs raw = q >= 0 ? FormData::parse(target.mid(q + 1)) : FormData::RawPairs();
        raw += FormData::parse(formBody(req));
        return raw;
    };

    // The open platform's web site (OpenPlatformUrl), where a user authorises applications.
    route("/open", false, [this](const httplib::Request &, const Params &) {
        QString keys;
        for (const AppKey &k : std::as_const(m_world.appKeys))
            keys += QStringLiteral("<li>App Key ") + TopXml::escape(k.key) +
                    QStringLiteral("：<a href=\"/container?appkey=") + TopXml::escape(k.key) +
                    QStringLiteral("\">授权登录</a></li>\n");
        return infoPage(
            QStringLiteral("淘宝开放平台"),
            QStringLiteral("<p>应用调用店铺数据前，需要店铺的会员登录并授权该应用。"
                           "授权后，应用可以获取商品信息、修改商品库存与价格。</p>\n<ul>\n") +
                keys + QStringLiteral("</ul>"));
    });

    auto containerPage = [this, base](const httplib::Request &req, const Params &p) {
        return m_login.container(p, fromStd(req.get_header_value("Cookie")), base(req));
    };
    route("/container", false, containerPage);
    // The open platform's second container host serves the same container.
    route("/open/container", false, containerPage);
    route("/container/verify", false, [this, base](const httplib::Request &req, const Params &p) {
        return m_login.containerVerify(p, fromStd(req.get_header_value("Cookie")), base(req));
    });
    route("/container/authorize", false,
          [this, base](const httplib::Request &req, const Params &p) {
              return m_login.containerAuthorize(p, fromStd(req.get_header_value("Cookie")),
                                                base(req));
          });
    route("/member/login.jhtml", false, [this, base](const httplib::Request &req, const Params &p) {
        return req.method == "POST" ? m_login.loginSubmit(p, base(req))
                                    : m_login.loginForm(p, base(req));
    });

    auto search = [this, base, rawParams](const httplib::Request &req, const Params &) {
        return m_shops.search(QString::fromStdString(req.matches[1]), rawParams(req), base(req));
    };
    route(R"(/shop/([^/]+)/search\.htm)", false, search);
    route(R"(/shop/([^/]+)/?)", false, search);
    route("/item.htm", false, [this, base](const httplib::Request &req, const Params &p) {
        return m_shops.itemPage(paramValue(p, "id"), false, base(req));
    });
    route("/mall/item.htm", false, [this, base](const httplib::Request &req, const Params &p) {
        return m_shops.itemPage(paramValue(p, "id"), true, base(req));
    });
}

} // namespace sp::sim
