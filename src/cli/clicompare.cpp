#include "cli/clicontext.h"
#include "cli/cliviews.h"

#include <QCommandLineParser>
#include <QJsonObject>

namespace sp::cli {

// Reads alongside a running StockPilot: no lock, nothing written.
int RunCompare(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption account(QStringLiteral("account"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption assoc(QStringLiteral("assoc"), QString(), QStringLiteral("N"));
    const QCommandLineOption view(QStringLiteral("view"), QString(), QStringLiteral("MODE"));
    parser.addOptions({account, assoc, view});
    if (!context.parse(parser))
        return kExitUsage;
    if (!parser.positionalArguments().isEmpty())
        return context.usageError(QStringLiteral("多余的参数 \"") +
                                  parser.positionalArguments().first() + QLatin1Char('"'));
    if (!parser.isSet(account))
        return context.usageError(QStringLiteral("缺少 --account NAME"));
    if (!context.openDatabaseForReading())
        return kExitFailed;
    const std::optional<Account> seller = context.account(parser.value(account));
    if (!seller)
        return kExitUsage;
    const std::optional<ComparisonQuery> query =
        CliComparisonQuery(context, seller->userName, parser.value(assoc), parser.value(view),
                           ComparisonMode::Differing);
    if (!query)
        return kExitUsage;
    const std::optional<std::vector<ListRow>> rows = BuildComparison(context, *query);
    if (!rows)
        return kExitFailed;
    const QJsonObject json{{QStringLiteral("account"), seller->userName},
                           {QStringLiteral("assoc"), query->association},
                           {QStringLiteral("view"), ViewName(query->mode)},
                           {QStringLiteral("rows"), ComparisonJson(*rows)}};
    context.printRows(ComparisonTable(*rows), json);
    return kExitDone;
}

} // namespace sp::cli
