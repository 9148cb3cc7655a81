#include "core/accounts/loginflow.h"

#include "core/accounts/accountstore.h"
#include "core/accounts/sessionstore.h"
#include "core/base/texthelpers.h"
#include "core/top/toptext.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <utility>

namespace sp {

namespace {

const QString kUnreachable = QStringLiteral("您可以尝试以下操作:");

// The login frame of the container page. The page source has the literal form; a browser that
// hands back its own serialisation of the document quotes every attribute, so that form is
// recognised too.
QString loginFrameAddress(const QString &html)
{
    const QString literal =
        ExtractBetween(html,
                       QStringLiteral("<iframe frameborder=\"0\" width=400 scrolling=no "
                                      "allowtransparency=\"true\" src=\""),
                       QStringLiteral("\"></iframe>"));
    if (!literal.isEmpty())
        return literal;
    static const QRegularExpression tag(QStringLiteral("<iframe\\b[^>]*>"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression width(QStringLiteral("\\swidth=\"?400\"?[\\s>]"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scrolling(QStringLiteral("\\sscrolling=\"?no\"?[\\s>]"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression src(QStringLiteral("\\ssrc=\"([^\"]*)\""),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QString t = it.next().captured(0);
        if (t.contains(width) && t.contains(scrolling)) {
            const QRegularExpressionMatch m = src.match(t);
            if (m.hasMatch())
                return m.captured(1);
        }
    }
    return {};
}

// The character entities a result page may carry in its text.
QString decodeEntities(const QString &text)
{
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6}|[A-Za-z]{2,6});"));
    QString out;
    qsizetype from = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        QString decoded;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const bool hex = name.size() > 1 &&
                             (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                decoded = QString::fromUcs4(&c, 1);
            }
        } else {
            static const QHash<QString, QString> named = {
                {QStringLiteral("amp"), QStringLiteral("&")},
                {QStringLiteral("lt"), QStringLiteral("<")},
                {QStringLiteral("gt"), QStringLiteral(">")},
                {QStringLiteral("quot"), QStringLiteral("\"")},
                {QStringLiteral("apos"), QStringLiteral("'")},
                {QStringLiteral("nbsp"), QString(QChar(0xA0))}};
            decoded = named.value(name.toLower());
        }
        if (decoded.isEmpty())
            continue; // unknown: kept as it stands
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += decoded;
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

bool startsWithAddress(const QUrl &url, const QString &address)
{
    return !address.isEmpty() && url.toString().startsWith(address, Qt::CaseInsensitive);
}

} // namespace

LoginFlow::LoginFlow(LoginView &view) : m_view(view) {}

bool LoginFlow::isActive() const
{
    switch (m_state) {
    case State::OpeningContainer:
    case State::SigningIn:
    case State::FormSubmitted:
    case State::ShortAuthorisation:
        return true;
    case State::LoggedOut:
    case State::LoggedIn:
    case State::Stopped:
        break;
    }
    return false;
}

QString LoginFlow::PreText(const QString &html)
{
    const qsizetype pre = html.indexOf(QStringLiteral("<PRE>"), 0, Qt::CaseInsensitive);
    if (pre < 0)
        return {};
    const qsizetype from = pre + 5;
    const qsizetype end = html.indexOf(QStringLiteral("</PRE>"), from, Qt::CaseInsensitive);
    if (end < 0)
        return {};
    return decodeEntities(html.mid(from, end - from));
}

QString LoginFlow::LoginFormScript(const QString &name, const QString &password)
{
    // The values travel as a JSON array literal: whatever the password holds, it arrives in
    // the field as typed and is never read as script.
    const QString args =
        QString::fromUtf8(QJsonDocument(QJsonArray{name, password}).toJson(QJsonDocument::Compact));
    return QStringLiteral("(function (n, p) {"
                          " var byName = function (x) { return document.getElementsByName(x)[0]; };"
                          " var user = byName('TPL_username'), pass = byName('TPL_password');"
                          " var safe = byName('J_SafeLoginCheck'), submit = "
                          "document.getElementById('J_SubmitStatic');"
                          " if (!user || !pass || !submit) return false;"
                          " user.value = n;"
                          " if (safe) { safe.checked = true; safe.click(); }"
                          " pass.value = p;"
                          " submit.click();"
                          " return true;"
                          "}).apply(null, %1);")
        .arg(args);
}

QString LoginFlow::SessionFromResultPage(const QString &html)
{
    QString page = html;
    const qsizetype pre = page.indexOf(QStringLiteral("<PRE>"), 0, Qt::CaseInsensitive);
    if (pre >= 0) {
        const qsizetype from = pre + 5;
        const qsizetype end = page.indexOf(QStringLiteral("</PRE>"), from, Qt::CaseInsensitive);
        page = decodeEntities(end < 0 ? page.mid(from) : page.mid(from, end - from));
    }
    const QString marker = QStringLiteral("top_session=");
    const qsizetype at = page.indexOf(marker);
    if (at < 0)
        return {};
    // The key may also be the last parameter; it ends at '&', white space or the end.
    qsizetype end = at + marker.size();
    while (end < page.size() && page.at(end) != QLatin1Char('&') && !page.at(end).isSpace() &&
           page.at(end) != QLatin1Char('<'))
        ++end;
    return page.mid(at + marker.size(), end - at - marker.size());
}

void LoginFlow::loginCommand(const QString &account, const QString &storedPassword)
{
    m_loginFrameUrl.clear();
    if (loggedIn()) {
        // A short authorisation under way ends here; the account stays logged in until Yes.
        m_state = State::LoggedIn;
        if (m_view.askYesNo(QStringLiteral("是否要注销登录?")))
            logout();
        return;
    }
    m_state = State::LoggedOut;
    if (Trim(account).isEmpty()) {
        m_view.showMessage(QStringLiteral("请选择登录目标店铺的帐号."), PromptIcon::Warning);
        m_view.focusAccountBox();
        return;
    }
    // Read before the browser starts: a keyring that refuses stops the login here, and no
    // page event can arrive while the keyring is asked.
    const PasswordRead password = ReadStoredPassword(storedPassword, account);
    if (!password.ok) {
        m_view.showMessage(password.error, PromptIcon::Warning);
        return;
    }
    m_account = account;
    m_password = password.password;
    m_state = State::OpeningContainer;
    m_view.placeBrowserPanel(LoginView::BrowserPanel::Behind);
    m_view.showProgress(QStringLiteral("正在登录中(") + account + QStringLiteral(")..."));
    m_view.endBrowserSession();
    m_view.navigateFrame(QUrl(m_addresses.containerUrl));
}

bool LoginFlow::resumeSession(const QString &account, const QString &sessionKey,
                              const QDateTime &expiresAt)
{
    if (loggedIn() || isActive() || Trim(account).isEmpty() || sessionKey.isEmpty())
        return false;
    m_account = account;
    m_password.clear();
    completeLogin(sessionKey, expiresAt);
    return true;
}

void LoginFlow::logout()
{
    m_sessionKey.clear();
    m_sessionExpiresAt = {};
    m_priceRightsUntil = {};
    m_state = State::LoggedOut;
    m_view.setLoggedIn(false);
    m_view.setLoginCommandsEnabled(false);
    m_view.setUpdatePriceEnabled(false);
}

void LoginFlow::sessionRefused(const QString &sessionKey)
{
    if (!loggedIn() || sessionKey.isEmpty() || sessionKey != m_sessionKey)
        return;
    logout();
}

void LoginFlow::shortAuthorisation()
{
    // The command is one of those a login enables; without a login there is nothing to widen.
    if (!loggedIn())
        return;
    m_state = State::ShortAuthorisation;
    m_view.showProgress(QStringLiteral("正在获取短授权,请稍等..."));
    m_view.navigateMain(QUrl(m_addresses.containerUrl + QStringLiteral("&scope=item,usergrade")));
}

void LoginFlow::cancel()
{
    if (!isActive())
        return;
    endAttempt();
    m_view.hideProgress();
}

void LoginFlow::endAttempt(bool stopped)
{
    m_password.clear();
    if (m_state == State::ShortAuthorisation)
        m_state = State::LoggedIn;
    else
        m_state = stopped ? State::Stopped : State::LoggedOut;
}

void LoginFlow::fail(const QString &text, bool warning)
{
    m_view.showMessage(text, warning ? PromptIcon::Warning : PromptIcon::Error);
    m_view.hideProgress();
    endAttempt();
}

void LoginFlow::completeLogin(const QString &sessionKey, const QDateTime &expiresAt)
{
    m_sessionKey = sessionKey;
    m_sessionExpiresAt = expiresAt;
    m_state = State::LoggedIn;
    m_view.setProgressCaption(QStringLiteral("登录成功.(") + Trim(m_account) + QStringLiteral(")"));
    m_view.clearComparisonList();
    m_view.setLoginCommandsEnabled(true);
    m_view.hideProgress();
    m_view.setLoggedIn(true);
    m_view.reloadComparisonList();
}

void LoginFlow::framePageLoaded(const QString &html)
{
    if (m_state != State::OpeningContainer && m_state != State::SigningIn &&
        m_state != State::FormSubmitted)
        return;
    m_view.appendDebug(html);
    if (html.contains(kUnreachable)) {
        fail(QStringLiteral("无法正常访问互联网,请检查网络是否正常."));
        return;
    }
    m_view.setProgressCaption(QStringLiteral("正在验证中(") + Trim(m_account) +
                              QStringLiteral(")..."));
    if (html.contains(QStringLiteral("<PRE>"), Qt::CaseInsensitive) &&
        html.contains(QStringLiteral("</PRE>"), Qt::CaseInsensitive)) {
        // Still signed in from before: the container answers at once. The commands are only
        // enabled together with the session key that answer carries.
        const QString key = SessionFromResultPage(html);
        if (key.isEmpty()) {
            fail(QStringLiteral("登录失败.\r\n原因:") + PreText(html));
            return;
        }
        m_priceRightsUntil = PriceRightsFromResultPage(html, QDateTime::currentDateTimeUtc());
        completeLogin(key, SessionExpiryFromResultPage(html, QDateTime::currentDateTimeUtc()));
        return;
    }
    if (m_loginFrameUrl.isEmpty())
        m_loginFrameUrl = loginFrameAddress(html);
    if (m_loginFrameUrl.isEmpty()) {
        fail(QStringLiteral("登录失败,请检查淘宝授权应用证书配置是否正确."), true);
        return;
    }
    // The frame address comes from a page: resolve it against the container and only ever
    // follow it to a web address.
    const QUrl frame =
        QUrl(m_addresses.containerUrl)
            .resolved(QUrl(
                QString(m_loginFrameUrl).replace(QStringLiteral("&amp;"), QStringLiteral("&"))));
    if (frame.scheme() != QLatin1String("http") && frame.scheme() != QLatin1String("https")) {
        fail(QStringLiteral("登录失败,请检查淘宝授权应用证书配置是否正确."), true);
        return;
    }
    if (m_state == State::OpeningContainer)
        m_state = State::SigningIn;
    m_view.navigateMain(frame);
}

void LoginFlow::pageLoadFailed()
{
    if (isActive())
        fail(QStringLiteral("无法正常访问互联网,请检查网络是否正常."));
}

bool LoginFlow::isLoginPage(const QUrl &url) const
{
    return startsWithAddress(url, m_addresses.loginUrl);
}

bool LoginFlow::isContainer(const QUrl &url) const
{
    return startsWithAddress(url, m_addresses.containerBase) ||
           startsWithAddress(url, m_addresses.containerBase2);
}

void LoginFlow::mainPageLoaded(const QUrl &url, const QString &html, const QString &bodyHtml)
{
    if (!isActive())
        return;
    if (m_checkRights && !isLoginPage(url) && !startsWithAddress(url, m_addresses.containerBase)) {
        m_view.showMessage(
            QStringLiteral(
                "淘宝授权失败，你使用的淘宝授权证书无法管理店铺,\r\n请向淘宝申请应用服务："
                "\"商家后台系统标签”,\r\n地址为：") +
                m_addresses.openPlatformUrl,
            PromptIcon::Error);
        m_view.hideProgress();
        endAttempt(true);
        return;
    }
    m_view.appendDebug(html);
    if (html.contains(kUnreachable)) {
        fail(QStringLiteral("无法正常访问互联网,请检查网络是否正常."));
        return;
    }
    if (html.contains(QStringLiteral("为了您的账号安全，请输入验证码"))) {
        m_view.placeBrowserPanel(LoginView::BrowserPanel::FrontCentred);
        m_view.hideProgress();
        return;
    }
    if (isLoginPage(url)) {
        // Back at the login page after submitting: the page refused the sign-in. Submitting the
        // same password again would only repeat it (and could lock the account); the user
        // takes over.
        if (m_state != State::SigningIn && m_state != State::OpeningContainer) {
            m_view.placeBrowserPanel(LoginView::BrowserPanel::FrontCentred);
            m_view.hideProgress();
            return;
        }
        m_state = State::FormSubmitted;
        // One submission per attempt: the password is not kept past it.
        m_view.submitLoginForm(m_account, std::exchange(m_password, QString()));
        m_view.placeBrowserPanel(LoginView::BrowserPanel::FrontCentred);
        return;
    }
    if (isContainer(url))
        containerPage(html, bodyHtml);
}

void LoginFlow::containerPage(const QString &html, const QString &text)
{
    m_view.showProgress(QString());
    m_view.placeBrowserPanel(LoginView::BrowserPanel::Behind);
    if (text.contains(QStringLiteral("手机有效性")) && text.contains(QStringLiteral("二次验证")) &&
        text.contains(QStringLiteral("安全验证"))) {
        m_view.hideProgress();
        m_view.placeBrowserPanel(LoginView::BrowserPanel::FrontCentred);
        return;
    }
    if (text.contains(QStringLiteral("您授权后，此应用可以"))) {
        m_view.hideProgress();
        m_view.placeBrowserPanel(LoginView::BrowserPanel::FrontCentredTall);
        return;
    }
    m_view.placeBrowserPanel(LoginView::BrowserPanel::BehindNormal);
    if (text.contains(QStringLiteral("error_description"))) {
        if (text.contains(QStringLiteral("此应用不允许当前用户访问"))) {
            fail(QStringList{QStringLiteral("\"") + m_account + QStringLiteral("\" 登录失败."),
                             QStringLiteral("原因:此应用不允许当前用户访问,请检查淘宝是否授权."),
                             QStringLiteral("解决方法:"),
                             QStringLiteral("     1.登录 ") + m_addresses.openPlatformUrl +
                                 QStringLiteral(" 授权此用户允许访问."),
                             QStringLiteral("     2.配置允许访问的淘宝授权应用证书 App Key 及 App "
                                            "Sercet")}
                     .join(QStringLiteral("\r\n")));
        } else {
            fail((inShortAuthorisation() ? QStringLiteral("获取短授权失败.\r\n原因:")
                                         : QStringLiteral("登录失败.\r\n原因:")) +
                 text);
        }
        return;
    }
    const QString key = SessionFromResultPage(html);
    m_view.appendDebug(html);
    if (key.isEmpty()) {
        // A result page without a key would leave the commands enabled with nothing to sign.
        fail((inShortAuthorisation() ? QStringLiteral("获取短授权失败.\r\n原因:")
                                     : QStringLiteral("登录失败.\r\n原因:")) +
             text);
        return;
    }
    const QDateTime expiresAt = SessionExpiryFromResultPage(html, QDateTime::currentDateTimeUtc());
    m_priceRightsUntil = PriceRightsFromResultPage(html, QDateTime::currentDateTimeUtc());
    if (inShortAuthorisation()) {
        m_sessionKey = key;
        m_sessionExpiresAt = expiresAt;
        m_state = State::LoggedIn;
        m_view.showMessage(QStringLiteral("成功获取短授权,你将拥有更新商品价格的权限,请确认."),
                           PromptIcon::Information);
        m_view.setUpdatePriceEnabled(true);
        m_view.hideProgress();
        return;
    }
    completeLogin(key, expiresAt);
}

} // namespace sp
