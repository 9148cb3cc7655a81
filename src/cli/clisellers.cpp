#include "cli/clisellers.h"

#include "cli/clicontext.h"
#include "core/accounts/sessionstore.h"
#include "core/base/money.h"

namespace sp::cli {

std::optional<TopContext> SellerContextOf(Context &context, const QString &name, int *exit)
{
    if (name.trimmed().isEmpty()) {
        *exit = context.usageError(QStringLiteral("缺少 --account NAME"));
        return std::nullopt;
    }
    const std::optional<Account> account = context.account(name);
    if (!account) {
        *exit = kExitUsage;
        return std::nullopt;
    }
    const StoredSession session = LoadSession(context.db(), account->userName);
    switch (session.state) {
    case StoredSession::State::Valid:
        break;
    case StoredSession::State::Expired:
        *exit = context.fail(
            SessionExpiredText(account->userName, session.expiresAt, LoginAgain::CommandLine));
        return std::nullopt;
    case StoredSession::State::None:
        *exit = context.fail(QStringLiteral("账号 \"") + account->userName +
                             QStringLiteral("\" 没有保存的登录,请运行 stockpilot-cli login "
                                            "--account \"") +
                             account->userName + QStringLiteral("\" 或在 StockPilot 中登录."));
        return std::nullopt;
    }
    // A session the gateway refuses during this command is forgotten, so the next one asks
    // for a login rather than failing at the shop again.
    WatchRefusedSessions();
    TopContext seller = context.appContext();
    seller.credentials.sessionKey = session.key;
    seller.accountName = account->userName;
    return seller;
}

QJsonValue QuantityJson(const QString &cell)
{
    bool ok = false;
    const qint64 n = cell.toLongLong(&ok);
    if (!ok || QString::number(n) != cell)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(n);
}

QJsonValue PriceJson(const QString &cell)
{
    const auto cents = Money::parseCents(cell);
    if (!cents)
        return QJsonValue(QJsonValue::Null);
    return Money::text(*cents);
}

std::optional<bool> IncrementalOfMode(const QString &word)
{
    if (word == QLatin1String("full"))
        return false;
    if (word == QLatin1String("incremental"))
        return true;
    return std::nullopt;
}

} // namespace sp::cli
