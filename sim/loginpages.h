#pragma once

#include "gateway.h"
#include "pagereply.h"
#include "world.h"

#include <QHash>

namespace sp::sim {

// The authorisation container (/container) and the marketplace's login page
// (/member/login.jhtml), as a browser meets them:
// container without a signed-in cookie -> page with the login frame -> login page -> (verification
// code) -> cookie and back to the container -> (second verification) -> (confirmation) -> result
// page with top_session inside <PRE>. The sign-in cookie is a browser-session cookie, so ending
// the browser session signs out.
class LoginPages final
{
public:
    explicit LoginPages(World &world);

    // base is scheme and host of this server as the browser addressed it.
    PageReply container(const Params &params, const QByteArray &cookies, const QString &base);
    PageReply containerVerify(const Params &params, const QByteArray &cookies, const QString &base);
    PageReply containerAuthorize(const Params &params, const QByteArray &cookies,
                                 const QString &base);
    PageReply loginForm(const Params &params, const QString &base);
    PageReply loginSubmit(const Params &params, const QString &base);

    // How long the sessions the container issues from now on live, in seconds.
    void setSessionLifetime(qint64 seconds) { m_sessionLifetime = seconds; }

    void reset();

private:
    struct Browser
    {
        QString nick;
        bool secondVerifyPending = false;
        bool confirmPending = false;
    };

    Browser *signedIn(const QByteArray &cookies);
    PageReply loginPage(const QString &redirect, const QString &user, const QString &error,
                        const QString &code);
    static QString containerAddress(const Params &params, const QString &base);

    World &m_world;
    QHash<QString, Browser> m_browsers;   // sign-in cookie value -> browser state
    QHash<QString, QString> m_checkCodes; // nick -> verification code the login page asks for
    qint64 m_sessionLifetime = World::kSessionLifetimeSecs;
};

} // namespace sp::sim
