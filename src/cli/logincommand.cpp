#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "cli/loginrunner.h"
#include "core/accounts/sessionstore.h"
#include "core/base/appconfig.h"
#include "core/shell/processstate.h"
#include "core/shell/stopsignals.h"

#include <QCommandLineParser>
#include <QJsonObject>

#include <cmath>

#include <unistd.h>

namespace sp::cli {

namespace {

constexpr double kDefaultTimeoutSecs = 120;

QtMessageHandler g_qtMessages = nullptr;

// The engine and Qt report their set-up on stderr (no sandbox, no GPU, no runtime folder);
// on a terminal or in a cron mail that would bury the one line the command has to say.
// Only what ends the program still goes through.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && g_qtMessages)
        g_qtMessages(type, context, text);
}

QString oneLine(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .trimmed();
}

// The shop's own sentence may end in its full stop; ours follows.
QString withoutFullStop(QString text)
{
    while (text.endsWith(QChar(0x3002)) || text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

// The browser login in an offscreen page. It goes on only as far as no user is needed: any
// page the shop puts before the user ends it with the advice to log in once from StockPilot.
int RunLogin(Context &context)
{
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("account"), QStringLiteral("登录的店铺账号"), QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("timeout"), QStringLiteral("最长等待秒数"),
                      QStringLiteral("SECONDS"), QString::number(kDefaultTimeoutSecs)});
    parser.addOption(
        {QStringLiteral("price-rights"),
         QStringLiteral("登录后再获取短授权(更新价格的权限), 如窗口的\"获取短授权\"")});
    if (!context.parse(parser))
        return kExitUsage;
    if (context.refuseCsv())
        return kExitUsage;
    if (!parser.positionalArguments().isEmpty())
        return context.usageError(QStringLiteral("多余的参数 \"") +
                                  parser.positionalArguments().first() + QLatin1Char('"'));
    const QString name = parser.value(QStringLiteral("account")).trimmed();
    if (name.isEmpty())
        return context.usageError(QStringLiteral("缺少 --account NAME"));
    bool ok = false;
    const double timeoutSecs = parser.value(QStringLiteral("timeout")).toDouble(&ok);
    if (!ok || !std::isfinite(timeoutSecs) || timeoutSecs <= 0 || timeoutSecs > 3600)
        return context.usageError(QStringLiteral("--timeout 应为 0 到 3600 之间的秒数"));

    // The session is stored in the data folder: it is a change like any other.
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    const std::optional<Account> account = context.account(name);
    if (!account)
        return kExitUsage;
    if (!context.appKeyNotice().isEmpty())
        return context.fail(oneLine(context.appKeyNotice()));

    // The engine's sandbox refuses to run as root; StockPilot's start script turns it off
    // there as well.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        g_qtMessages = qInstallMessageHandler(quietMessages);
        // The engine's own processes log to stderr themselves: fatal errors only.
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--log-level"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray(flags + " --log-level=3").trimmed());
    }

    const AppConfig &config = appConfig();
    const LoginFlow::Addresses addresses{processState().containerUrl, config.containerUrl,
                                         config.containerUrl2, config.loginUrl,
                                         config.openPlatformUrl};
    const QString who = QStringLiteral("账号 \"") + account->userName + QStringLiteral("\" ");
    context.note(who + QStringLiteral("正在登录..."));
    LoginRunner runner;
    const auto stop = context.catchStopSignals([&runner] { runner.cancel(); });
    const bool priceRights = parser.isSet(QStringLiteral("price-rights"));
    const LoginRunner::Outcome outcome =
        runner.run(account->userName, account->storedPassword, addresses,
                   int(std::lround(timeoutSecs * 1000)), priceRights);

    using Kind = LoginRunner::Outcome::Kind;
    switch (outcome.kind) {
    case Kind::LoggedIn:
        break;
    case Kind::NeedsUser:
        return context.fail(who + QStringLiteral("登录未完成: ") + withoutFullStop(outcome.reason) +
                            QStringLiteral(". 请在 StockPilot 中点击\"登录\"登录一次, 之后 "
                                           "stockpilot-cli 使用保存的登录."));
    case Kind::Failed:
        return context.fail(who + QStringLiteral("登录失败: ") + oneLine(outcome.reason));
    case Kind::TimedOut:
        return context.fail(who + outcome.reason +
                            QStringLiteral(" 请检查网络, 或用 --timeout 给出更长的时间."));
    }

    const SessionWrite stored = StoreSession(context.db(), account->userName, outcome.sessionKey,
                                             outcome.expiresAt, outcome.priceRightsUntil);
    if (!stored.ok)
        return context.fail(who + QStringLiteral("已登录, 但未能保存登录: ") +
                            oneLine(stored.error));
    if (context.options().json) {
        context.printJson({{QStringLiteral("account"), account->userName},
                           {QStringLiteral("logged_in"), true},
                           {QStringLiteral("price_rights"), priceRights},
                           {QStringLiteral("expires_at"), JsonTime(outcome.expiresAt)}});
    } else {
        context.out().line(
            SessionValidText(account->userName, outcome.expiresAt, LoginAgain::CommandLine));
        if (priceRights)
            context.out().line(QStringLiteral("已获取短授权,可以更新价格."));
    }
    return kExitDone;
}

} // namespace sp::cli
