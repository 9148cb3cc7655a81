#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "core/lists/customlist.h"
#include "core/lists/customlistimport.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace sp::cli {

namespace {

std::optional<CustomListKind> kindOf(const QString &word)
{
    if (word == QLatin1String("price"))
        return CustomListKind::Price;
    if (word == QLatin1String("stock"))
        return CustomListKind::Stock;
    return std::nullopt;
}

QString kindWord(CustomListKind kind)
{
    return kind == CustomListKind::Price ? QStringLiteral("price") : QStringLiteral("stock");
}

int importList(Context &context, CustomListKind kind, const QStringList &words, bool append)
{
    if (words.size() != 1)
        return context.usageError(words.isEmpty() ? QStringLiteral("缺少文件名")
                                                  : QStringLiteral("一次只能导入一个文件"));
    const QFileInfo file(words.first());
    if (!file.isFile())
        return context.fail(QStringLiteral("找不到文件 ") +
                            QDir::toNativeSeparators(words.first()));
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    ProgressDisplay progress(context.err(), context.progressStyle());
    const CustomImportResult result = ImportCustomList(
        context.db(), kind, file.absoluteFilePath(), append, [&](int line, int lines) {
            progress.update(line, lines, CustomListText::importCaption(kind));
        });
    progress.finish();
    if (!result.ok) {
        // Every reason the import gives, one bad line of the file each.
        QString text = result.message;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        context.err().line(QStringLiteral("stockpilot-cli list: ") + text);
        return kExitFailed;
    }
    if (context.options().json) {
        context.printJson({{QStringLiteral("list"), kindWord(kind)},
                           {QStringLiteral("imported"), result.imported},
                           {QStringLiteral("append"), append}});
    } else if (!context.options().quiet) {
        context.out().line(OneLine(result.message));
    }
    return kExitDone;
}

int showList(Context &context, CustomListKind kind)
{
    if (!context.openDatabaseForReading())
        return kExitFailed;
    QString error;
    const std::vector<ListRow> rows = LoadCustomList(context.db(), kind, {}, &error);
    if (!error.isEmpty())
        return context.fail(error);
    RowTable table;
    QJsonArray json;
    if (kind == CustomListKind::Price) {
        table.keys = {QStringLiteral("outer_id"), QStringLiteral("price")};
        table.headers = {QStringLiteral("主商家编码"), QStringLiteral("价格")};
        for (const ListRow &r : rows) {
            const QString code = r.cell(CustomList::kPriceOuterId);
            const QString price = r.cell(CustomList::kPrice);
            table.rows.append({code, price});
            json.append(
                QJsonObject{{QStringLiteral("outer_id"), code}, {QStringLiteral("price"), price}});
        }
    } else {
        table.keys = {QStringLiteral("outer_id"), QStringLiteral("color"),
                      QStringLiteral("size"),     QStringLiteral("outer_id_sku"),
                      QStringLiteral("oldcode"),  QStringLiteral("quantity")};
        table.headers = {QStringLiteral("主商家编码"), QStringLiteral("颜色"),
                         QStringLiteral("SKU(尺码)"),  QStringLiteral("SKU商家编码"),
                         QStringLiteral("货号"),       QStringLiteral("数量")};
        for (const ListRow &r : rows) {
            QStringList cells;
            for (int i = CustomList::kStockOuterId; i <= CustomList::kNum; ++i)
                cells.append(r.cell(i));
            table.rows.append(cells);
            QJsonObject o;
            for (int i = 0; i + 1 < cells.size(); ++i)
                o.insert(table.keys.at(i), cells.at(i));
            o.insert(QStringLiteral("quantity"), cells.last().toLongLong());
            json.append(o);
        }
    }
    context.printRows(table, {{QStringLiteral("rows"), json}});
    return kExitDone;
}

int clearList(Context &context, CustomListKind kind)
{
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    const CustomListResult result = ClearCustomList(context.db(), kind);
    if (!result.ok)
        return context.fail(result.message);
    if (context.options().json) {
        context.printJson({{QStringLiteral("list"), kindWord(kind)},
                           {QStringLiteral("removed"), result.changed}});
    } else if (!context.options().quiet) {
        context.out().line(
            OneLine(result.message.isEmpty() ? CustomListText::clearDone(kind) : result.message));
    }
    return kExitDone;
}

} // namespace

int RunList(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption append(QStringLiteral("append"));
    parser.addOption(append);
    if (!context.parse(parser))
        return kExitUsage;
    QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return context.usageError(QStringLiteral("缺少子命令"));
    const QString sub = words.takeFirst();
    if (sub != QLatin1String("import") && sub != QLatin1String("show") &&
        sub != QLatin1String("clear"))
        return context.usageError(QStringLiteral("未知子命令 \"") + sub + QLatin1Char('"'));
    if (words.isEmpty())
        return context.usageError(QStringLiteral("缺少列表 price 或 stock"));
    const std::optional<CustomListKind> kind = kindOf(words.takeFirst());
    if (!kind)
        return context.usageError(QStringLiteral("未知列表 \"") +
                                  parser.positionalArguments().at(1) +
                                  QStringLiteral("\", 应为 price 或 stock"));
    if (parser.isSet(append) && sub != QLatin1String("import"))
        return context.usageError(QStringLiteral("--append 只用于 list import"));
    if (sub != QLatin1String("show") && context.refuseCsv())
        return kExitUsage;
    if (sub == QLatin1String("import"))
        return importList(context, *kind, words, parser.isSet(append));
    if (!words.isEmpty())
        return context.usageError(QStringLiteral("多余的参数 \"") + words.first() +
                                  QLatin1Char('"'));
    return sub == QLatin1String("show") ? showList(context, *kind) : clearList(context, *kind);
}

} // namespace sp::cli
