#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "core/base/appconfig.h"
#include "core/shell/stopsignals.h"
#include "core/source/addressgroups.h"
#include "core/source/addresslines.h"
#include "core/source/addresslist.h"
#include "core/source/harvestpage.h"
#include "core/source/pageharvestjob.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace sp::cli {

namespace {

std::optional<ListKind> kindOf(const QString &word)
{
    if (word == QLatin1String("source"))
        return ListKind::Source;
    if (word == QLatin1String("target"))
        return ListKind::Target;
    return std::nullopt;
}

QString defaultGroupName()
{
    return QStringLiteral("默认组");
}

// The group lines go into: the one named, else the default group (or the list's first group
// when the default was renamed). nullopt after the message was printed; `code` says which exit.
std::optional<AddressGroup> groupFor(Context &context, ListKind kind, const QString &name,
                                     int *code)
{
    const std::vector<AddressGroup> groups = AddressGroups(context.db(), kind).groups();
    QStringList names;
    for (const AddressGroup &g : groups) {
        if (!name.isEmpty() ? g.name == name.trimmed() : g.name == defaultGroupName())
            return g;
        names.append(g.name);
    }
    if (name.isEmpty() && !groups.empty())
        return groups.front();
    if (name.isEmpty()) {
        *code = context.fail(QStringLiteral("列表中没有组, 请先在程序窗口中建立组"));
        return std::nullopt;
    }
    *code = context.usageError(QStringLiteral("未知的组 \"") + name +
                               QStringLiteral("\", 已有的组: ") + names.join(QStringLiteral(", ")));
    return std::nullopt;
}

int reportStored(Context &context, const ListResult &stored, const AddressGroup &group)
{
    if (!stored.ok)
        return context.fail(stored.message);
    if (context.options().json) {
        context.printJson({{QStringLiteral("group"), group.name},
                           {QStringLiteral("added"), stored.changed},
                           {QStringLiteral("left_out"), stored.left}});
    } else if (!context.options().quiet) {
        context.out().line(QStringLiteral("已添加 ") + QString::number(stored.changed) +
                           QStringLiteral(" 个地址到组 ") + group.name +
                           (stored.left > 0 ? QStringLiteral(", ") + QString::number(stored.left) +
                                                  QStringLiteral(" 个已在列表中或重复, 未添加")
                                            : QString()));
    }
    return kExitDone;
}

int addAddresses(Context &context, ListKind kind, const QStringList &urls, const QString &group)
{
    if (urls.isEmpty())
        return context.usageError(QStringLiteral("缺少宝贝地址"));
    if (!context.loadSettings())
        return kExitFailed;
    const HarvestAddresses addresses = HarvestAddresses::fromConfig(appConfig());
    const QString warning = CheckAddressLines(urls.join(QLatin1Char('\n')), addresses);
    if (!warning.isEmpty())
        return context.usageError(warning);
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    int code = kExitFailed;
    const std::optional<AddressGroup> g = groupFor(context, kind, group, &code);
    if (!g)
        return code;
    return reportStored(context, StoreAddressLines(context.db(), kind, g->id, urls, addresses), *g);
}

struct ListedAddress
{
    AddressRow row;
    QString group;
};

// Every address of the kind with the name of its group.
std::optional<std::vector<ListedAddress>> loadAddresses(Context &context, ListKind kind)
{
    const AddressList list(context.db(), kind);
    QString error;
    std::vector<AddressRow> rows = list.rows({}, &error);
    if (!error.isEmpty()) {
        context.fail(error);
        return std::nullopt;
    }
    QHash<qint64, QString> groupOf;
    for (const AddressGroup &g : AddressGroups(context.db(), kind).groups()) {
        AddressFilter filter;
        filter.groups = {g.name};
        for (const AddressRow &r : list.rows(filter))
            groupOf.insert(r.id, g.name);
    }
    std::vector<ListedAddress> listed;
    listed.reserve(rows.size());
    for (AddressRow &r : rows) {
        const QString name = groupOf.value(r.id);
        listed.push_back({std::move(r), name});
    }
    return listed;
}

int listAddresses(Context &context, ListKind kind)
{
    if (!context.openDatabaseForReading())
        return kExitFailed;
    const auto listed = loadAddresses(context, kind);
    if (!listed)
        return kExitFailed;
    RowTable table;
    table.keys = {QStringLiteral("num_iid"),  QStringLiteral("ticked"), QStringLiteral("group"),
                  QStringLiteral("outer_id"), QStringLiteral("title"),  QStringLiteral("status"),
                  QStringLiteral("url")};
    table.headers = {QStringLiteral("宝贝ID"),   QStringLiteral("选中"), QStringLiteral("组"),
                     QStringLiteral("商家编码"), QStringLiteral("标题"), QStringLiteral("状态"),
                     QStringLiteral("地址")};
    QJsonArray json;
    for (const ListedAddress &a : *listed) {
        const AddressRow &r = a.row;
        const QString tick = context.options().csv
                                 ? (r.checked ? QStringLiteral("1") : QStringLiteral("0"))
                                 : (r.checked ? QStringLiteral("是") : QStringLiteral("否"));
        table.rows.append({r.numIid, tick, a.group, r.code, r.title, r.status, r.detailUrl});
        json.append(QJsonObject{{QStringLiteral("id"), r.id},
                                {QStringLiteral("num_iid"), r.numIid},
                                {QStringLiteral("url"), r.detailUrl},
                                {QStringLiteral("group"), a.group},
                                {QStringLiteral("ticked"), r.checked},
                                {QStringLiteral("outer_id"), r.code},
                                {QStringLiteral("title"), r.title},
                                {QStringLiteral("status"), r.status},
                                {QStringLiteral("nick"), r.nick}});
    }
    context.printRows(table, {{QStringLiteral("addresses"), json}});
    return kExitDone;
}

int removeAddresses(Context &context, ListKind kind, const QStringList &itemIds)
{
    if (itemIds.isEmpty())
        return context.usageError(QStringLiteral("缺少宝贝ID"));
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    const auto listed = loadAddresses(context, kind);
    if (!listed)
        return kExitFailed;
    // All or nothing: one id that is not in the list stops the whole command.
    QList<qint64> rowIds;
    for (const QString &id : itemIds) {
        bool found = false;
        for (const ListedAddress &a : *listed) {
            if (a.row.numIid == id.trimmed()) {
                rowIds.append(a.row.id);
                found = true;
            }
        }
        if (!found)
            return context.usageError(QStringLiteral("列表中没有宝贝ID \"") + id +
                                      QStringLiteral("\", 未删除任何地址"));
    }
    const ListResult removed = AddressList(context.db(), kind).deleteRows(rowIds);
    if (!removed.ok)
        return context.fail(removed.message);
    if (context.options().json) {
        context.printJson({{QStringLiteral("removed"), removed.changed}});
    } else if (!context.options().quiet) {
        context.out().line(QStringLiteral("已删除 ") + QString::number(removed.changed) +
                           QStringLiteral(" 个地址"));
    }
    return kExitDone;
}

int harvest(Context &context, ListKind kind, const QStringList &words, const QString &typeText,
            const QString &keyword, const QString &group)
{
    if (words.size() != 1)
        return context.usageError(words.isEmpty() ? QStringLiteral("缺少店铺地址")
                                                  : QStringLiteral("一次只能搜索一个店铺"));
    bool numeric = false;
    const int typeIndex = typeText.toInt(&numeric);
    if (typeText.isEmpty() || !numeric || typeIndex < 0 || typeIndex >= ShopTypeCount)
        return context.usageError(
            QStringLiteral("--type 应为店铺类型 0-4 (0 普通C店, 1 旧版C店, 2 天猫商城, "
                           "3 普通C店(新版旺铺), 4 天猫商城(旺铺))"));
    const ShopType type = ShopType(typeIndex);
    if (!context.loadSettings())
        return kExitFailed;
    const HarvestAddresses addresses = HarvestAddresses::fromConfig(appConfig());
    const QString shop = NormaliseShopAddress(words.first());
    if (const QString warning = CheckShopAddress(type, shop, addresses); !warning.isEmpty())
        return context.usageError(warning);
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    int code = kExitFailed;
    const std::optional<AddressGroup> g = groupFor(context, kind, group, &code);
    if (!g)
        return code;

    PageHarvestJob job(addresses);
    ProgressDisplay progress(context.err(), context.progressStyle());
    QEventLoop loop;
    HarvestStep end;
    bool ended = false;
    bool interrupted = false;
    int found = 0;
    QObject::connect(&job, &PageHarvestJob::pageRead, &loop,
                     [&](const QStringList &lines, const QString &caption) {
                         found += int(lines.size());
                         progress.caption(caption + QStringLiteral(" (已找到 ") +
                                          QString::number(found) + QStringLiteral(" 个)"));
                     });
    QObject::connect(&job, &PageHarvestJob::ended, &loop, [&](const HarvestStep &step) {
        end = step;
        ended = true;
        loop.quit();
    });
    const auto stop = context.catchStopSignals([&] {
        interrupted = true;
        job.cancel();
        loop.quit();
    });
    job.start(type, shop, keyword.trimmed());
    if (!ended && !interrupted)
        loop.exec();
    progress.finish();
    if (interrupted)
        return context.fail(QStringLiteral("已取消, 未添加任何地址"));
    switch (end.kind) {
    case HarvestStep::Ask:
        // The question the window asks is answered by running the command.
        return reportStored(
            context, StoreAddressLines(context.db(), kind, g->id, job.lines(), addresses), *g);
    case HarvestStep::Zero:
        if (context.options().json)
            context.printJson({{QStringLiteral("group"), g->name},
                               {QStringLiteral("added"), 0},
                               {QStringLiteral("left_out"), 0}});
        else
            context.note(end.message);
        return kExitDone;
    case HarvestStep::NoPages:
    case HarvestStep::Network:
    case HarvestStep::NextPage:
        break;
    }
    return context.fail(end.message);
}

} // namespace

int RunAddress(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption group(QStringLiteral("group"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption type(QStringLiteral("type"), QString(), QStringLiteral("N"));
    const QCommandLineOption keyword(QStringLiteral("keyword"), QString(), QStringLiteral("TEXT"));
    parser.addOptions({group, type, keyword});
    if (!context.parse(parser))
        return kExitUsage;
    QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return context.usageError(QStringLiteral("缺少子命令"));
    const QString sub = words.takeFirst();
    const QStringList subs = {QStringLiteral("add"), QStringLiteral("list"),
                              QStringLiteral("remove"), QStringLiteral("harvest")};
    if (!subs.contains(sub))
        return context.usageError(QStringLiteral("未知子命令 \"") + sub + QLatin1Char('"'));
    if (words.isEmpty())
        return context.usageError(QStringLiteral("缺少列表 source 或 target"));
    const QString kindText = words.takeFirst();
    const std::optional<ListKind> kind = kindOf(kindText);
    if (!kind)
        return context.usageError(QStringLiteral("未知列表 \"") + kindText +
                                  QStringLiteral("\", 应为 source 或 target"));
    const bool harvesting = sub == QLatin1String("harvest");
    if (!harvesting && (parser.isSet(type) || parser.isSet(keyword)))
        return context.usageError(QStringLiteral("--type 和 --keyword 只用于 address harvest"));
    if (parser.isSet(group) && sub != QLatin1String("add") && !harvesting)
        return context.usageError(QStringLiteral("--group 只用于 address add 和 address harvest"));
    if (sub != QLatin1String("list") && context.refuseCsv())
        return kExitUsage;
    if (sub == QLatin1String("add"))
        return addAddresses(context, *kind, words, parser.value(group));
    if (sub == QLatin1String("remove"))
        return removeAddresses(context, *kind, words);
    if (harvesting)
        return harvest(context, *kind, words, parser.value(type), parser.value(keyword),
                       parser.value(group));
    if (!words.isEmpty())
        return context.usageError(QStringLiteral("多余的参数 \"") + words.first() +
                                  QLatin1Char('"'));
    return listAddresses(context, *kind);
}

} // namespace sp::cli
