#include "core/lists/customlist.h"

#include "core/base/money.h"
#include "core/db/sqlhelpers.h"
#include "core/db/transaction.h"
#include "core/lists/customlistimport.h"
#include "core/lists/interner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <limits>

namespace sp {

namespace {

struct Column
{
    const char *caption; // the column's caption; the gui's entries and the import's messages use it
    const char *field;   // the table's column
    int maxLength;       // 0 for numbers
};

// Sub-items in order; the key follows the last.
const Column kPriceColumns[] = {
    {"主商家编码", "outer_id", 128},
    {"价格", "Price", 0},
};
const Column kStockColumns[] = {
    {"主商家编码", "outer_id", 128},      {"颜色", "color", 256},  {"SKU(尺码)", "sku", 256},
    {"SKU商家编码", "outer_id_sku", 128}, {"货号", "oldcode", 64}, {"数量", "num", 0},
};

int columnCount(CustomListKind kind)
{
    return kind == CustomListKind::Price ? int(std::size(kPriceColumns))
                                         : int(std::size(kStockColumns));
}

const Column *column(CustomListKind kind, int subItem)
{
    if (subItem < 0 || subItem >= columnCount(kind))
        return nullptr;
    return kind == CustomListKind::Price ? &kPriceColumns[subItem] : &kStockColumns[subItem];
}

bool isNumberColumn(CustomListKind kind, int subItem)
{
    return kind == CustomListKind::Price ? subItem == CustomList::kPrice
                                         : subItem == CustomList::kNum;
}

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

CustomListResult failed(const QString &message)
{
    CustomListResult r;
    r.ok = false;
    r.message = message;
    return r;
}

CustomListResult dbFailed(const StageFailure &f)
{
    return failed(QStringLiteral("数据库错误: ") + f.error);
}

// A price cell as stored: integers as they are, reals that hold at most four decimals in the
// shortest decimal form, anything else as the database gives its text.
QString priceCell(const QSqlQuery &q, int typeCol, int valueCol, int tenThousandthsCol)
{
    const QString type = q.value(typeCol).toString();
    if (type == QLatin1String("integer"))
        return QString::number(q.value(valueCol).toLongLong());
    const QVariant exact = q.value(tenThousandthsCol);
    if (type == QLatin1String("real") && !exact.isNull())
        return CustomPriceText(exact.toLongLong());
    return q.value(valueCol).toString();
}

// A quantity as typed into the edit box: a plain decimal, cut towards zero.
std::optional<qint64> parseQuantityEdit(const QString &text)
{
    const QStringView t = BlanksTrimmed(text);
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative)
        ++i;
    const qsizetype dot = t.indexOf(QLatin1Char('.'), i);
    const QStringView whole = t.mid(i, (dot < 0 ? t.size() : dot) - i);
    if (dot >= 0) {
        const QStringView fraction = t.mid(dot + 1);
        if (fraction.isEmpty())
            return std::nullopt;
        for (const QChar c : fraction)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
    }
    const auto digits = ParseDigits(whole);
    if (!digits)
        return std::nullopt;
    const qint64 value = negative ? -*digits : *digits;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return value;
}

// The value a price edit or import line stores: whole yuan as an integer, else the decimal as
// a real (exact to the ten-thousandth within the allowed range).
QVariant priceValue(qint64 tenThousandths)
{
    if (tenThousandths % 10000 == 0)
        return QVariant(tenThousandths / 10000);
    return QVariant(double(tenThousandths) / 10000.0);
}

QString idSet(const QList<qint64> &ids)
{
    QJsonArray array;
    for (const qint64 id : ids)
        array.append(double(id));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The clear command's name, as its question and completion text say it.
QString clearName(CustomListKind kind)
{
    return kind == CustomListKind::Price ? QStringLiteral("清空自定义商品价格表")
                                         : QStringLiteral("清空自定义商品库存列表");
}

const char *const kGroupColumns = "outer_id, color, sku, outer_id_sku, oldcode";

} // namespace

// ---- CustomList ----

int CustomList::keySubItem(CustomListKind kind)
{
    return kind == CustomListKind::Price ? kPriceKey : kStockKey;
}

qint64 CustomList::keyOf(CustomListKind kind, const ListRow &row)
{
    return row.cell(keySubItem(kind)).toLongLong();
}

QStringList CustomList::columnCaptions(CustomListKind kind)
{
    QStringList captions{QStringLiteral("序号")};
    for (int i = 0; i < columnCount(kind); ++i)
        captions << u(column(kind, i)->caption);
    return captions;
}

SortRule CustomList::sortRule(CustomListKind kind, int column)
{
    if (column == 0 || isNumberColumn(kind, column - 1))
        return SortRule::Decimal;
    return SortRule::Numbers;
}

QString CustomList::tableName(CustomListKind kind)
{
    return kind == CustomListKind::Price ? QStringLiteral("TB_Source_Price")
                                         : QStringLiteral("TB_Source_Stock");
}

int CustomList::maxLength(CustomListKind kind, int subItem)
{
    const Column *c = column(kind, subItem);
    return c ? c->maxLength : 0;
}

// ---- loading ----

std::vector<ListRow> LoadCustomList(const QSqlDatabase &db, CustomListKind kind,
                                    const CustomListFilter &filter, QString *error)
{
    const bool price = kind == CustomListKind::Price;
    QString sql;
    if (price) {
        // Reals are shown with at most four decimals; a real beyond that (or too large to be
        // exact) is shown as stored.
        sql = QStringLiteral(
            "select outer_id, typeof(Price), Price, case when typeof(Price) = 'real' and "
            "abs(Price) < 1e11 and abs(Price * 10000 - round(Price * 10000)) < 1e-4 then "
            "cast(round(Price * 10000) as integer) end, Uniqid from TB_Source_Price");
    } else {
        sql = QStringLiteral("select outer_id, color, sku, outer_id_sku, oldcode, num, Uniqid "
                             "from TB_Source_Stock");
    }
    QStringList where;
    QVariantList binds;
    if (!filter.keyword.isEmpty()) {
        const QString pattern = ContainsPattern(filter.keyword);
        const QStringList searched =
            price ? QStringList{QStringLiteral("outer_id")}
                  : QStringList{QStringLiteral("outer_id"), QStringLiteral("color"),
                                QStringLiteral("sku"), QStringLiteral("outer_id_sku")};
        QStringList any;
        for (const QString &c : searched) {
            any << c + QStringLiteral(" like ? escape '\\'");
            binds << pattern;
        }
        where << QLatin1Char('(') + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    if (price && filter.missingInTarget) {
        // NOT IN over a set without NULLs: a NULL code on either side reads as empty.
        where << QStringLiteral("coalesce(outer_id, '') collate nocase not in (select "
                                "coalesce(outer_id, '') from TB_Object where UserID = ?)");
        binds << filter.account;
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    sql += QStringLiteral(" order by Uniqid");

    std::vector<ListRow> rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    QString failure;
    if (!ExecBound(q, sql, binds, &failure)) {
        if (error)
            *error = failure;
        return rows;
    }
    // Prices, and the stock list's main codes, colours, sizes, 货号 and quantities repeat
    // across rows: each distinct text is held once. Codes per row and keys are unique.
    Interner shared;
    while (q.next()) {
        ListRow row;
        row.caption = QString::number(rows.size() + 1);
        row.imageIndex = 0;
        // Built at their size: a list grown one item at a time keeps spare room per row.
        if (price) {
            row.subItems = {q.value(0).toString(), shared(priceCell(q, 1, 2, 3)),
                            q.value(4).toString()};
        } else {
            row.subItems = {shared(q.value(0)),    shared(q.value(1)), shared(q.value(2)),
                            q.value(3).toString(), shared(q.value(4)), shared(q.value(5)),
                            q.value(6).toString()};
        }
        rows.push_back(std::move(row));
    }
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        rows.clear();
    }
    return rows;
}

// ---- edits, deletes, clear ----

CustomListResult EditCustomListCell(const QSqlDatabase &db, CustomListKind kind, qint64 id,
                                    int subItem, const QString &newValue, const QString &oldCell)
{
    const Column *c = column(kind, subItem);
    if (!c)
        return failed(QStringLiteral("没有这一列."));
    QVariant value;
    QString cell;
    if (kind == CustomListKind::Price && subItem == CustomList::kPrice) {
        QString reason;
        const auto cents = ParseCustomPrice(newValue, &reason);
        if (!cents)
            return failed(reason);
        const auto old = ParseCustomPrice(oldCell, nullptr);
        if (old && *old == *cents)
            return {};
        value = priceValue(*cents);
        cell = CustomPriceText(*cents);
    } else if (kind == CustomListKind::Stock && subItem == CustomList::kNum) {
        const auto n = parseQuantityEdit(newValue);
        if (!n)
            return failed(QStringLiteral("数量 \"%1\" 不是有效的数字(整数部分须在 %2 到 %3 之间).")
                              .arg(newValue.left(32))
                              .arg(std::numeric_limits<qint32>::min())
                              .arg(std::numeric_limits<qint32>::max()));
        cell = QString::number(*n);
        if (cell == oldCell)
            return {};
        value = *n;
    } else {
        if (newValue == oldCell)
            return {};
        if (newValue.size() > c->maxLength)
            return failed(
                QStringLiteral("%1 超过 %2 个字符.").arg(u(c->caption)).arg(c->maxLength));
        value = newValue;
        cell = newValue;
    }

    QSqlDatabase conn = db;
    Transaction t(conn);
    StageFailure f;
    if (!t.begin(&f))
        return dbFailed(f);
    QSqlQuery q(conn);
    q.prepare(QStringLiteral("update %1 set %2 = ? where Uniqid = ?")
                  .arg(CustomList::tableName(kind), u(c->field)));
    q.addBindValue(value);
    q.addBindValue(id);
    if (!RunStatement(q, &f))
        return dbFailed(f);
    if (q.numRowsAffected() != 1)
        return failed(QStringLiteral("这一行已不存在,请刷新列表."));
    if (!t.commit(&f))
        return dbFailed(f);
    CustomListResult r;
    r.changed = 1;
    r.cell = cell;
    return r;
}

CustomListResult DeleteCustomListRows(const QSqlDatabase &db, CustomListKind kind,
                                      const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return {};
    QSqlDatabase conn = db;
    Transaction t(conn);
    StageFailure f;
    if (!t.begin(&f))
        return dbFailed(f);
    QSqlQuery q(conn);
    q.prepare(QStringLiteral("delete from %1 where Uniqid in (select value from json_each(?))")
                  .arg(CustomList::tableName(kind)));
    q.addBindValue(idSet(ids));
    if (!RunStatement(q, &f))
        return dbFailed(f);
    const int gone = q.numRowsAffected();
    if (!t.commit(&f))
        return dbFailed(f);
    CustomListResult r;
    r.changed = gone;
    return r;
}

CustomListResult ClearCustomList(const QSqlDatabase &db, CustomListKind kind)
{
    QSqlDatabase conn = db;
    Transaction t(conn);
    StageFailure f;
    if (!t.begin(&f))
        return dbFailed(f);
    QSqlQuery q(conn);
    if (!RunStatement(q, QStringLiteral("delete from ") + CustomList::tableName(kind), &f))
        return dbFailed(f);
    const int gone = q.numRowsAffected();
    if (!t.commit(&f))
        return dbFailed(f);
    CustomListResult r;
    r.changed = gone;
    r.message = CustomListText::clearDone(kind);
    return r;
}

// ---- merge ----

CustomListResult MergeCustomStockRows(const QSqlDatabase &db)
{
    QSqlDatabase conn = db;
    Transaction t(conn);
    StageFailure f;
    if (!t.begin(&f))
        return dbFailed(f);
    QSqlQuery q(conn);
    q.setForwardOnly(true);
    const QString groups = QString::fromLatin1(kGroupColumns);
    // The text columns compare without case, so the grouping pairs rows as the joins do.
    const QString tooLarge =
        QStringLiteral("select outer_id, color, sku, sum(num) from TB_Source_Stock group by %1 "
                       "having sum(num) > %2 or sum(num) < %3 limit 1")
            .arg(groups)
            .arg(std::numeric_limits<qint32>::max())
            .arg(std::numeric_limits<qint32>::min());
    if (!RunStatement(q, tooLarge, &f)) {
        // SQLite's own sum stops at 64 bits with an error; that sum is too large as well.
        if (f.error.contains(QLatin1String("overflow"), Qt::CaseInsensitive))
            return failed(QStringLiteral("合并失败: 有一组重复行的数量之和超出范围,列表未改变."));
        return dbFailed(f);
    }
    if (q.next()) {
        return failed(QStringLiteral("合并失败: 主商家编码 \"%1\" 颜色 \"%2\" SKU(尺码) \"%3\" "
                                     "的数量之和 %4 超出范围,列表未改变.")
                          .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()));
    }
    q.finish();
    const QString update =
        QStringLiteral("update TB_Source_Stock set num = g.total from (select min(Uniqid) as "
                       "keep, sum(num) as total from TB_Source_Stock group by %1 having "
                       "count(*) > 1) as g where TB_Source_Stock.Uniqid = g.keep")
            .arg(groups);
    if (!RunStatement(q, update, &f))
        return dbFailed(f);
    const QString remove = QStringLiteral("delete from TB_Source_Stock where Uniqid not in "
                                          "(select min(Uniqid) from TB_Source_Stock group by %1)")
                               .arg(groups);
    if (!RunStatement(q, remove, &f))
        return dbFailed(f);
    const int gone = q.numRowsAffected();
    if (!t.commit(&f))
        return dbFailed(f);
    CustomListResult r;
    r.changed = gone;
    r.message = CustomListText::mergeDone();
    return r;
}

// ---- texts ----

namespace {

const char *kindWord(CustomListKind kind)
{
    return kind == CustomListKind::Price ? "价格" : "库存";
}

} // namespace

QString CustomListText::initialTotals()
{
    return QStringLiteral("  共 0 项");
}

QString CustomListText::shownText(int count)
{
    return QStringLiteral(" 当前显示共 %1 项").arg(count);
}

QString CustomListText::loadingCaption()
{
    return QStringLiteral("读取数据中...");
}

QString CustomListText::importQuestion(CustomListKind kind)
{
    return QStringLiteral("请确认是否要从文件导入商品%1数据?").arg(u(kindWord(kind)));
}

QString CustomListText::importCaption(CustomListKind kind)
{
    return QStringLiteral("正在从文件导入商品%1数据...").arg(u(kindWord(kind)));
}

QString CustomListText::importProgressCaption(CustomListKind kind, int line, int lines)
{
    return importCaption(kind) + QStringLiteral("(%1/%2)").arg(line).arg(lines);
}

QString CustomListText::importSuccess(CustomListKind kind, int count)
{
    return QStringLiteral("导入商品%1数据,请确认. 共 %2 项").arg(u(kindWord(kind))).arg(count);
}

QString CustomListText::noEditSelection()
{
    return QStringLiteral("请选择要修改的项.");
}

QString CustomListText::noDeleteSelection()
{
    return QStringLiteral("请选择要删除的项");
}

QString CustomListText::deleteQuestion(int count, const QString &selectedCode)
{
    if (count == 1)
        return QStringLiteral("是否要删除:") + selectedCode;
    return QStringLiteral("是否要删除选中的 %1 条记录").arg(count);
}

QString CustomListText::clearQuestion(CustomListKind kind)
{
    return QStringLiteral("是否执行%1?").arg(clearName(kind));
}

QString CustomListText::clearDone(CustomListKind kind)
{
    return QStringLiteral("完成%1.").arg(clearName(kind));
}

QString CustomListText::mergeQuestion()
{
    return QStringLiteral("是否要合并重复行?");
}

QString CustomListText::mergeDone()
{
    return QStringLiteral("完成合并重复行,请确认");
}

} // namespace sp
