#include "loginpages.h"

#include "topxml.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

namespace sp::sim {

namespace {

const QByteArray cookieName = "_simtb_login";

QString value(const Params &params, const char *name)
{
    for (const auto &p : params)
        if (p.first == QLatin1String(name))
            return p.second;
    return {};
}

QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + title +
           QStringLiteral("</title></head>\n<body>\n") + body +
           QStringLiteral("\n</body></html>\n");
}

QString randomDigits(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QLatin1Char(char('0' + QRandomGenerator::global()->bounded(10)));
    return s;
}

// The container's error answer: the OAuth-style pair error / error_description in the page.
PageReply errorPage(const QString &error, const QString &description)
{
    const QString text =
        QStringLiteral("error=") + error + QStringLiteral("&error_description=") + description;
    return PageReply::html(page(QStringLiteral("授权失败"), QStringLiteral("<div id=\"error\">") +
                                                                TopXml::escape(text) +
                                                                QStringLiteral("</div>")));
}

// Hidden fields that carry the container request through the forms of the container.
QString carried(const Params &params)
{
    return QStringLiteral("<input type=\"hidden\" name=\"appkey\" value=\"") +
           TopXml::escape(value(params, "appkey")) +
           QStringLiteral("\"><input type=\"hidden\" name=\"scope\" value=\"") +
           TopXml::escape(value(params, "scope")) + QStringLiteral("\">");
}

} // namespace

LoginPages::LoginPages(World &world) : m_world(world) {}

void LoginPages::reset()
{
    m_browsers.clear();
    m_checkCodes.clear();
    m_sessionLifetime = World::kSessionLifetimeSecs;
}

QString LoginPages::containerAddress(const Params &params, const QString &base)
{
    QString url = base + QStringLiteral("/container?appkey=") +
                  QString::fromLatin1(QUrl::toPercentEncoding(value(params, "appkey")));
    if (const QString scope = value(params, "scope"); !scope.isEmpty())
        url += QStringLiteral("&scope=") + QString::fromLatin1(QUrl::toPercentEncoding(scope, ","));
    return url;
}

LoginPages::Browser *LoginPages::signedIn(const QByteArray &cookies)
{
    for (const QByteArray &part : cookies.split(';')) {
        const QByteArray c = part.trimmed();
        if (c.startsWith(QByteArray(cookieName + '='))) {
            auto it = m_browsers.find(QString::fromLatin1(c.mid(cookieName.size() + 1)));
            if (it != m_browsers.end())
                return &it.value();
        }
    }
    return nullptr;
}

PageReply LoginPages::container(const Params &params, const QByteArray &cookies,
                                const QString &base)
{
    const AppKey *key = m_world.appKey(value(params, "appkey"));
    if (!key)
        return errorPage(QStringLiteral("invalid_client"), QStringLiteral("appkey不存在或已停用"));
    Browser *b = signedIn(cookies);
    if (!b) {
        // The login frame exactly as the container writes it. Its address holds no "&", so the
        // browser's serialisation of the attribute leaves it unchanged.
        const QString frame =
            base + QStringLiteral("/member/login.jhtml?redirectURL=") +
            QString::fromLatin1(QUrl::toPercentEncoding(containerAddress(params, base)));
        return PageReply::html(page(
            QStringLiteral("淘宝开放平台 - 授权登录"),
            QStringLiteral("<div id=\"J_Login\">\n<iframe frameborder=\"0\" width=400 scrolling=no "
                           "allowtransparency=\"true\" src=\"") +
                frame + QStringLiteral("\"></iframe>\n</div>")));
    }
    if (key->deniedNicks.contains(b->nick))
        return errorPage(QStringLiteral("access_denied"),
                         QStringLiteral("此应用不允许当前用户访问"));
    if (b->secondVerifyPending)
        return PageReply::html(page(
            QStringLiteral("安全验证"),
            QStringLiteral(
                "<h2>安全验证</h2><p>为了您的账户安全，本次授权需要二次验证，请确认手机有效性。</p>"
                "<form id=\"J_SecondVerify\" method=\"post\" action=\"/container/verify\">") +
                carried(params) +
                QStringLiteral(
                    "<input type=\"text\" name=\"J_MobileCode\" id=\"J_MobileCode\">"
                    "<button type=\"submit\" id=\"J_VerifySubmit\">确定</button></form>")));
    if (b->confirmPending)
        return PageReply::html(
            page(QStringLiteral("授权确认"),
                 QStringLiteral(
                     "<h2>授权确认</"
                     "h2><p>您授权后，此应用可以：获取您的商品信息、修改您的商品库存与价格。</p>"
                     "<form id=\"J_Authorize\" method=\"post\" action=\"/container/authorize\">") +
                     carried(params) +
                     QStringLiteral(
                         "<button type=\"submit\" id=\"J_AuthorizeSubmit\">授权</button></form>")));

    // The result: top_appkey, top_parameters, top_session, top_sign in this order, with
    // top_sign = base64(md5(top_appkey + top_parameters + top_session + secret)). top_parameters
    // is base64 of the session's lifetimes in seconds (expires_in for the session, the r1, r2,
    // w1 and w2 read and write levels; re_expires_in 0: no refresh), ts and visitor_nick.
    const bool priceRights =
        value(params, "scope").split(QLatin1Char(',')).contains(QStringLiteral("usergrade"));
    // w2 is the short authorisation for price writes: its own lifetime with the scope
    // item,usergrade (never past the session's), 0 without it.
    const QString session = m_world.newSession(b->nick, key->key, priceRights, m_sessionLifetime);
    const Seller *seller = m_world.seller(b->nick);
    const qint64 w2 =
        priceRights
            ? qMin(seller ? seller->priceRightsSecs : Seller().priceRightsSecs, m_sessionLifetime)
            : 0;
    if (priceRights)
        m_world.sessions[session].priceRightsUntil = QDateTime::currentDateTimeUtc().addSecs(w2);
    const QString life = QString::number(m_sessionLifetime);
    const QString parameters = QString::fromLatin1(
        (QStringLiteral("expires_in=") + life + QStringLiteral("&re_expires_in=0&r1_expires_in=") +
         life + QStringLiteral("&r2_expires_in=") + life + QStringLiteral("&w1_expires_in=") +
         life + QStringLiteral("&w2_expires_in=") + QString::number(w2) + QStringLiteral("&ts=") +
         QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral("&visitor_nick=") +
         b->nick)
            .toUtf8()
            .toBase64());
    const QString sign = QString::fromLatin1(
        QCryptographicHash::hash((key->key + parameters + session + key->secret).toUtf8(),
                                 QCryptographicHash::Md5)
            .toBase64());
    const QString result =
        QStringLiteral("top_appkey=") + key->key + QStringLiteral("&top_parameters=") + parameters +
        QStringLiteral("&top_session=") + session + QStringLiteral("&top_sign=") + sign;
    return PageReply::html(page(QStringLiteral("授权成功"),
                                QStringLiteral("<PRE>") + result + QStringLiteral("</PRE>")));
}

PageReply LoginPages::containerVerify(const Params &params, const QByteArray &cookies,
                                      const QString &base)
{
    if (Browser *b = signedIn(cookies))
        b->secondVerifyPending = false;
    return PageReply::redirect(containerAddress(params, base));
}

PageReply LoginPages::containerAuthorize(const Params &params, const QByteArray &cookies,
                                         const QString &base)
{
    if (Browser *b = signedIn(cookies))
        b->confirmPending = false;
    return PageReply::redirect(containerAddress(params, base));
}

PageReply LoginPages::loginPage(const QString &redirect, const QString &user, const QString &error,
                                const QString &code)
{
    QString body = QStringLiteral("<div class=\"login-box\"><h2>登录淘宝</h2>");
    if (!error.isEmpty())
        body += QStringLiteral("<div id=\"J_Message\" class=\"error\">") + error +
                QStringLiteral("</div>");
    body +=
        QStringLiteral("<form id=\"J_StaticForm\" method=\"post\" action=\"/member/login.jhtml\">"
                       "<input type=\"hidden\" name=\"redirectURL\" value=\"") +
        TopXml::escape(redirect) +
        QStringLiteral("\"><label>账户名</label><input type=\"text\" name=\"TPL_username\" "
                       "id=\"TPL_username_1\" "
                       "value=\"") +
        TopXml::escape(user) +
        QStringLiteral(
            "\"><label>密码</label><input type=\"password\" name=\"TPL_password\" "
            "id=\"TPL_password_1\" value=\"\">"
            "<input type=\"checkbox\" name=\"J_SafeLoginCheck\" id=\"J_SafeLoginCheck\" checked>"
            "<label for=\"J_SafeLoginCheck\">安全控件登录</label>");
    if (!code.isEmpty())
        // The sandbox shows the code as text where the real page shows a picture.
        body +=
            QStringLiteral("<div id=\"J_CheckCodeBox\"><p>为了您的账号安全，请输入验证码</p>"
                           "<span id=\"J_CheckCodeText\">") +
            code +
            QStringLiteral(
                "</span><input type=\"text\" name=\"TPL_checkcode\" id=\"J_CodeInput_i\"></div>");
    body +=
        QStringLiteral("<button type=\"submit\" id=\"J_SubmitStatic\">登 录</button></form></div>");
    return PageReply::html(page(QStringLiteral("淘宝网 - 登录"), body));
}

PageReply LoginPages::loginForm(const Params &params, const QString &base)
{
    QString redirect = value(params, "redirectURL");
    if (redirect.isEmpty())
        redirect = base + QStringLiteral("/container");
    return loginPage(redirect, QString(), QString(), QString());
}

PageReply LoginPages::loginSubmit(const Params &params, const QString &base)
{
    const QString user = value(params, "TPL_username").trimmed();
    const QString redirect = value(params, "redirectURL");
    const Seller *seller = m_world.seller(user);
    auto newCode = [this, &user] {
        const QString code = randomDigits(4);
        m_checkCodes.insert(user, code);
        return code;
    };
    if (!seller || seller->password != value(params, "TPL_password")) {
        // After a failed sign-in the page always asks for a verification code as well.
        return loginPage(redirect, user, QStringLiteral("您输入的密码和账户名不匹配，请重新输入。"),
                         newCode());
    }
    if (m_checkCodes.contains(user)) {
        if (value(params, "TPL_checkcode").trimmed() != m_checkCodes.value(user))
            return loginPage(redirect, user, QStringLiteral("验证码错误，请重新输入。"),
                             m_checkCodes.value(user));
        m_checkCodes.remove(user);
    } else if (seller->login.captcha) {
        return loginPage(redirect, user, QString(), newCode());
    }

    QString token;
    for (int i = 0; i < 32; ++i)
        token += QLatin1Char("0123456789abcdef"[QRandomGenerator::system()->bounded(16)]);
    m_browsers.insert(token,
                      Browser{seller->nick, seller->login.secondVerify, seller->login.confirm});
    // Only ever back to this server's container: no open redirect.
    const QString target = redirect.startsWith(base + QStringLiteral("/container"))
                               ? redirect
                               : base + QStringLiteral("/container");
    PageReply r = PageReply::redirect(target);
    r.headers.append({QByteArray("Set-Cookie"),
                      QByteArray(cookieName + '=' + token.toLatin1() + "; Path=/; HttpOnly")});
    return r;
}

} // namespace sp::sim
