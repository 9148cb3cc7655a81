#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "core/accounts/accountstore.h"
#include "core/accounts/sessionstore.h"
#include "core/db/settings.h"
#include "core/source/addresslist.h"
#include "core/source/sourcelist.h"
#include "core/target/targetviewer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace sp::cli {

namespace {

QString sessionState(StoredSession::State state)
{
    switch (state) {
    case StoredSession::State::Valid:
        return QStringLiteral("valid");
    case StoredSession::State::Expired:
        return QStringLiteral("expired");
    case StoredSession::State::None:
        break;
    }
    return QStringLiteral("none");
}

QString timeText(const QString &stored)
{
    return stored.isEmpty() ? QStringLiteral("从未") : stored;
}

} // namespace

int RunStatus(Context &context)
{
    QCommandLineParser parser;
    if (!context.parse(parser))
        return kExitUsage;
    if (!parser.positionalArguments().isEmpty())
        return context.usageError(QStringLiteral("多余的参数 \"") +
                                  parser.positionalArguments().first() + QLatin1Char('"'));
    if (context.refuseCsv())
        return kExitUsage;
    // Reads alongside a program that runs a job: no lock.
    if (!context.openDatabaseForReading())
        return kExitFailed;
    const QSqlDatabase db = context.db();
    const Settings settings(db);
    const QString lastSource = settings.text(Setting::LastSourceDownload);
    const QString lastTarget = settings.text(Setting::LastTargetUpdate);
    QString unread;
    const SourceTotals sourceTotals = SourceList(db).totals(&unread);
    const qint64 sourceRows = unread.isEmpty() ? sourceTotals.all : -1;
    const qint64 targetRows = TargetViewer(db).total();
    const int sourceAddresses = AddressList(db, ListKind::Source).total();
    const int targetAddresses = AddressList(db, ListKind::Target).total();
    const QList<Account> accounts = LoadAccounts(db);
    // Whether each account has a stored login and until when; the key itself is never shown.
    QList<StoredSession> sessions;
    for (const Account &a : accounts)
        sessions.append(LoadSession(db, a.userName));

    if (context.options().json) {
        QJsonArray accountList;
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            const StoredSession &session = sessions.at(i);
            accountList.append(QJsonObject{
                {QStringLiteral("name"), accounts.at(i).userName},
                {QStringLiteral("session"), sessionState(session.state)},
                {QStringLiteral("session_expires"), session.state == StoredSession::State::None
                                                        ? QString()
                                                        : JsonTime(session.expiresAt)},
                {QStringLiteral("price_rights_until"), session.priceRightsUntil.isValid()
                                                           ? JsonTime(session.priceRightsUntil)
                                                           : QString()}});
        }
        context.printJson({
            {QStringLiteral("data_folder"), QDir::toNativeSeparators(context.dataFolder())},
            {QStringLiteral("accounts"), accountList},
            {QStringLiteral("last_source_download"), JsonTime(lastSource)},
            {QStringLiteral("last_target_update"), JsonTime(lastTarget)},
            {QStringLiteral("source_rows"), sourceRows},
            {QStringLiteral("target_rows"), targetRows},
            {QStringLiteral("source_addresses"), sourceAddresses},
            {QStringLiteral("target_addresses"), targetAddresses},
        });
        return kExitDone;
    }
    QStringList names;
    for (const Account &a : accounts)
        names.append(a.userName);
    const Writer &out = context.out();
    out.line(QStringLiteral("数据文件夹: ") + QDir::toNativeSeparators(context.dataFolder()));
    out.line(QStringLiteral("账号: ") +
             (names.isEmpty() ? QStringLiteral("无") : names.join(QStringLiteral(", "))));
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const StoredSession &session = sessions.at(i);
        const QString &name = accounts.at(i).userName;
        switch (session.state) {
        case StoredSession::State::Valid:
            out.line(QStringLiteral("  ") +
                     SessionValidText(name, session.expiresAt, LoginAgain::CommandLine));
            out.line(QStringLiteral("  ") + PriceRightsText(session));
            break;
        case StoredSession::State::Expired:
            out.line(QStringLiteral("  ") +
                     SessionExpiredText(name, session.expiresAt, LoginAgain::CommandLine));
            break;
        case StoredSession::State::None:
            out.line(QStringLiteral("  账号 \"") + name + QStringLiteral("\" 未登录."));
            break;
        }
    }
    out.line(QStringLiteral("上次下载货源: ") + timeText(lastSource));
    out.line(QStringLiteral("上次下载或上传目标: ") + timeText(lastTarget));
    out.line(QStringLiteral("货源: ") + QString::number(sourceRows) + QStringLiteral(" 行, ") +
             QString::number(sourceAddresses) + QStringLiteral(" 个地址"));
    out.line(QStringLiteral("目标: ") + QString::number(targetRows) + QStringLiteral(" 行, ") +
             QString::number(targetAddresses) + QStringLiteral(" 个地址"));
    return kExitDone;
}

} // namespace sp::cli
