#include "cli/clicontext.h"
#include "cli/clisellers.h"
#include "core/accounts/sessionstore.h"
#include "core/tools/platformdoctor.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

namespace sp::cli {

namespace {

// Item ids of the ticked source addresses, in list order.
QStringList tickedSourceIds(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QStringList ids;
    if (!q.exec(QStringLiteral("select num_iid from TB_URL where Tag = 0 and bCheck = 1 and "
                               "coalesce(num_iid, '') <> '' order by Uniqid")))
        return ids;
    while (q.next()) {
        const QString id = q.value(0).toString().trimmed();
        bool digits = !id.isEmpty();
        for (const QChar c : id)
            digits = digits && c.isDigit();
        if (digits && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QString firstSkuCode(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select outer_id_sku from TB_Source where "
                              "coalesce(outer_id_sku, '') <> '' order by Uniqid limit 1")) &&
        q.next())
        return q.value(0).toString().trimmed();
    return {};
}

} // namespace

int RunDoctor(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption account(QStringLiteral("account"), QString(), QStringLiteral("NAME"));
    parser.addOption(account);
    if (!context.parse(parser))
        return kExitUsage;
    if (context.refuseCsv())
        return kExitUsage;
    if (!parser.positionalArguments().isEmpty())
        return context.usageError(QStringLiteral("多余的参数 \"") +
                                  parser.positionalArguments().first() + QLatin1Char('"'));
    // Reads only: no lock, it may run beside the window.
    if (!context.openDatabase())
        return kExitFailed;
    int exit = kExitDone;
    const std::optional<TopContext> seller = SellerContextOf(context, parser.value(account), &exit);
    if (!seller)
        return exit;
    const StoredSession session = LoadSession(context.db(), seller->accountName);
    PlatformDoctor::Input input;
    input.seller = *seller;
    input.sessionExpires = session.expiresAt;
    input.priceRightsEnd = session.priceRightsUntil;
    input.sourceItemIds = tickedSourceIds(context.db());
    input.skuCode = firstSkuCode(context.db());

    PlatformDoctor doctor;
    QEventLoop loop;
    QObject::connect(&doctor, &PlatformDoctor::finished, &loop, &QEventLoop::quit);
    doctor.start(input);
    loop.exec();

    if (context.options().json) {
        QJsonArray checks;
        for (const DoctorCheck &c : doctor.checks())
            checks.append(QJsonObject{{QStringLiteral("name"), c.name},
                                      {QStringLiteral("ok"), c.ok},
                                      {QStringLiteral("detail"), c.detail}});
        context.printJson({{QStringLiteral("account"), seller->accountName},
                           {QStringLiteral("ok"), doctor.allPassed()},
                           {QStringLiteral("checks"), checks}});
    } else {
        for (const DoctorCheck &c : doctor.checks())
            context.out().line(PlatformDoctor::lineOf(c));
    }
    return doctor.allPassed() ? kExitDone : kExitFailed;
}

} // namespace sp::cli
