#include "core/target/comparison.h"

#include "core/base/itemstatus.h"
#include "core/base/money.h"
#include "core/base/texthelpers.h"
#include "core/db/sqlhelpers.h"
#include "core/lists/interner.h"
#include "core/source/association.h"

#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

constexpr int kMaxDuplicateGroups = 10;

int choiceOf(const ComparisonQuery &query)
{
    return query.association >= 0 && query.association < 9 ? query.association : 0;
}

bool usesCustomList(ComparisonMode mode)
{
    return mode == ComparisonMode::PriceList || mode == ComparisonMode::StockList;
}

QString sourceTable(ComparisonMode mode)
{
    switch (mode) {
    case ComparisonMode::PriceList:
        return QStringLiteral("TB_Source_Price");
    case ComparisonMode::StockList:
        return QStringLiteral("TB_Source_Stock");
    default:
        return QStringLiteral("TB_Source");
    }
}

// A NULL stored by an older release reads as empty; the explicit collation keeps letter case
// out of the comparison even where a file's columns were declared without it.
QString col(const QString &alias, const QString &column)
{
    return QStringLiteral("coalesce(%1.%2, '')").arg(alias, column);
}

// A status text as the list reads it: trimmed, letter case aside.
QString statusIs(const QString &column, const char *status)
{
    return QStringLiteral("lower(%1) = '%2'")
        .arg(Association::trimmedSql(column), QLatin1String(status));
}

QStringList accountNames(const QString &accounts)
{
    QStringList names;
    for (const QString &name : SplitText(accounts, QLatin1Char(',')))
        names << Trim(name);
    return names;
}

// "a.UserID in (?, ?, ...)" over `alias`, one mark per account name.
QString accountTest(const QString &alias, const QStringList &names, QVariantList &binds)
{
    QStringList marks;
    for (const QString &name : names) {
        marks << QStringLiteral("?");
        binds << name;
    }
    return QStringLiteral("%1.UserID in (%2)").arg(alias, marks.join(QStringLiteral(", ")));
}

// The field of the target row that "仅搜索" matches, by the index of the field box.
QString searchColumn(int field)
{
    static const QStringList columns = {QStringLiteral("title"),        QStringLiteral("outer_id"),
                                        QStringLiteral("color"),        QStringLiteral("sku"),
                                        QStringLiteral("outer_id_sku"), QStringLiteral("num_iid"),
                                        QStringLiteral("oldcode")};
    return columns.at(field >= 0 && field < columns.size() ? field : 6);
}

// Integer arithmetic in SQLite turns to floating point on overflow: a result that is not an
// integer any more is no value, as in QuantityFormula and PriceFormula.
QString ifInteger(const QString &x, const QString &then)
{
    return QStringLiteral("(case when typeof(%1) = 'integer' then %2 end)").arg(x, then);
}

// x / unit to the nearest integer, halves up (towards plus infinity).
QString nearestSql(const QString &x, qint64 unit)
{
    const QString shifted = QStringLiteral("(%1 + %2)").arg(x).arg(unit / 2);
    return ifInteger(shifted, QStringLiteral("(%1 / %2 - (%1 % %2 < 0))").arg(shifted).arg(unit));
}

// x / unit with the fraction dropped (towards zero, as SQLite's integer division does).
QString dropSql(const QString &x, qint64 unit)
{
    return ifInteger(x, QStringLiteral("(%1 / %2)").arg(x).arg(unit));
}

// Never below 0; NULL stays NULL (SQLite's max() of a NULL is NULL).
QString notBelowZero(const QString &x)
{
    return ifInteger(x, QStringLiteral("max(%1, 0)").arg(x));
}

// A stored count: a whole number not below 0, else NULL.
QString countSql(const QString &x)
{
    return QStringLiteral("(case when typeof(%1) = 'integer' and %1 >= 0 then %1 end)").arg(x);
}

// A change of stock: a whole number, below zero for a decrease.
QString changeSql(const QString &x)
{
    return QStringLiteral("(case when typeof(%1) = 'integer' then %1 end)").arg(x);
}

// A stored amount in cents: money columns hold integers or reals; a real counts only when it has
// at most two decimals, so 12.5 is 1250 cents and 12.345 no amount.
QString centsSql(const QString &x)
{
    const QString c =
        QStringLiteral("(case typeof(%1) when 'integer' then (case when %1 >= 0 then %1 * 100 "
                       "end) when 'real' then (case when %1 >= 0 and %1 < 1e13 and "
                       "abs(%1 * 100 - round(%1 * 100)) < 1e-6 then "
                       "cast(round(%1 * 100) as integer) end) end)")
            .arg(x);
    return ifInteger(c, c);
}

// The quantity formula over the count in column x; M in hundredths and S × 100 come from the
// columns q_m and q_s of the parameter row.
QString quantityFormulaSql(const QString &x, QuantityRounding rounding)
{
    const QString v = QStringLiteral("(%1 * q_m + q_s)").arg(x);
    return notBelowZero(rounding == QuantityRounding::Nearest ? nearestSql(v, 100)
                                                              : dropSql(v, 100));
}

// The price formula over the cents in column x: ten-thousandths of a yuan, rounded to the cent
// or to the yuan.
QString priceFormulaSql(const QString &x, PriceRounding rounding)
{
    const QString v = QStringLiteral("(%1 * p_m + p_s)").arg(x);
    switch (rounding) {
    case PriceRounding::Nearest:
        return notBelowZero(QStringLiteral("(%1 * 100)").arg(nearestSql(v, 10000)));
    case PriceRounding::DropFraction:
        return notBelowZero(QStringLiteral("(%1 * 100)").arg(dropSql(v, 10000)));
    case PriceRounding::Cent:
        break;
    }
    return notBelowZero(nearestSql(v, 100));
}

// S × 100 as bound; NULL (no result for any value) when it does not fit.
QVariant shiftValue(qint64 addend)
{
    qint64 shift = 0;
    if (__builtin_mul_overflow(addend, qint64(100), &shift))
        return QVariant(QMetaType::fromType<qint64>());
    return QVariant::fromValue<qint64>(shift);
}

// Columns of the main statement, in the order build() reads them.
enum Column {
    cUser,
    cTitle,
    cOuterId,
    cColor,
    cSku,
    cNum,
    cPrice,
    cOuterIdSku,
    cNumIid,
    cSkuId,
    cStatus,
    cSkuProperties,
    cOldCode,
    cFenxiao,
    cUniqid,
    cBcheck,
    cSourceNumText,
    cSourcePriceText,
    cTargetCount,
    cSourceCount,
    cTargetCents,
    cSourceCents,
    cPartners,
    cSourceCount0,
    cSourceCents0,
};

// The canonical texts the list shows for numbers, and nothing for any other text: a cell the
// database gave as something else never reads as equal to anything.
std::optional<qint64> cellCount(const QString &text)
{
    const auto n = ParseCount(text);
    if (!n || QString::number(*n) != text)
        return std::nullopt;
    return n;
}

std::optional<qint64> cellCents(const QString &text)
{
    const auto c = Money::parseCents(text);
    if (!c || Money::text(*c) != text)
        return std::nullopt;
    return c;
}

bool quantitiesDiffer(const ListRow &row)
{
    const auto target = cellCount(row.cell(ComparisonList::kNum));
    const auto source = cellCount(row.cell(ComparisonList::kSourceNum));
    return !target || !source || *target != *source;
}

bool pricesDiffer(const ListRow &row)
{
    const auto target = cellCents(row.cell(ComparisonList::kPrice));
    const auto source = cellCents(row.cell(ComparisonList::kSourcePrice));
    return !target || !source || *target != *source;
}

} // namespace

bool ComparisonList::checksDuplicates(const ComparisonQuery &query)
{
    return query.mode != ComparisonMode::PriceList && !query.ignoreCheck && !query.uniqueOnly;
}

ComparisonList::Statement ComparisonList::duplicateGroups(const ComparisonQuery &query,
                                                          DuplicateSide side,
                                                          const QString &selected)
{
    Statement s;
    const bool target = side == DuplicateSide::Target;
    QStringList groups;
    if (target && !query.noOuterId)
        groups << QStringLiteral("outer_id");
    for (const QString &c : Association::columns(choiceOf(query))) {
        if (!groups.contains(c))
            groups << c;
    }
    QStringList keys;
    for (const QString &c : groups)
        keys << QStringLiteral("coalesce(a.%1, '') collate nocase").arg(c);
    // Only rows the pairing can use: a row without its code pairs with nothing, so its value
    // repeating harms nothing.
    QString where = Association::canPairSql(choiceOf(query), QStringLiteral("a"));
    if (target)
        where += QStringLiteral(" and ") +
                 accountTest(QStringLiteral("a"), accountNames(query.accounts), s.binds);
    s.sql = QStringLiteral("select %1 from %2 a where %3 group by %4 having count(*) > 1")
                .arg(selected, target ? QStringLiteral("TB_Object") : QStringLiteral("TB_Source"),
                     where, keys.join(QStringLiteral(", ")));
    return s;
}

QString ComparisonList::accountCondition(const QString &alias, const QString &accounts,
                                         QVariantList &binds)
{
    return accountTest(alias, accountNames(accounts), binds);
}

ComparisonList::Statement ComparisonList::duplicateStatement(const ComparisonQuery &query)
{
    Statement s = duplicateGroups(query, DuplicateSide::Target, QStringLiteral("1"));
    s.sql = QStringLiteral("select count(*) from (%1)").arg(s.sql);
    return s;
}

ComparisonList::Statement ComparisonList::mainStatement(const ComparisonQuery &query)
{
    Statement s;
    const int choice = choiceOf(query);
    const ComparisonMode mode = query.mode;
    const QString b = sourceTable(mode);
    // Compared one by one (a tuple): no separator, and every join can use an index.
    const QStringList &columns = Association::columns(choice);
    const QStringList names = accountNames(query.accounts);
    const bool formulas = !usesCustomList(mode);
    const bool incremental = query.stockUpdate == StockUpdate::Incremental;

    // The price list pairs by the main code whatever the choice.
    const QString join =
        mode == ComparisonMode::PriceList
            ? Association::columnsEqualSql({QStringLiteral("outer_id")}, QStringLiteral("b"),
                                           QStringLiteral("a")) +
                  QStringLiteral(" and ") + Association::canPairSql(0, QStringLiteral("a"))
            : Association::pairsSql(choice, QStringLiteral("b"), QStringLiteral("a"));
    const QString sourcePrice = mode == ComparisonMode::StockList
                                    ? QStringLiteral("coalesce(a.price, 0)")
                                    : QStringLiteral("coalesce(b.price, 0)");
    const QString sourceNum = mode == ComparisonMode::PriceList
                                  ? QStringLiteral("coalesce(a.num, 0)")
                                  : QStringLiteral("coalesce(b.num, 0)");

    QStringList where;
    where << accountTest(QStringLiteral("a"), names, s.binds);
    if (query.uniqueOnly && mode != ComparisonMode::PriceList) {
        // Both sides' values occur once: on the source side in the whole table, on the target
        // side among the accounts' rows.
        where << QStringLiteral("not exists (select 1 from %1 u where %2 and u.Uniqid <> b.Uniqid)")
                     .arg(b, Association::columnsEqualSql(columns, QStringLiteral("u"),
                                                          QStringLiteral("b")));
        where << QStringLiteral("not exists (select 1 from TB_Object o where %1 and %2 and "
                                "o.Uniqid <> a.Uniqid)")
                     .arg(Association::columnsEqualSql(columns, QStringLiteral("o"),
                                                       QStringLiteral("a")),
                          accountTest(QStringLiteral("o"), names, s.binds));
    }
    if (query.searchOnly) {
        // The pattern as typed: the user writes the wildcards; empty finds only empty fields.
        where
            << QStringLiteral("%1 like ?").arg(col(QStringLiteral("a"), searchColumn(query.field)));
        s.binds << (query.keyword.isNull() ? QStringLiteral("") : query.keyword);
    } else if (!query.keyword.isEmpty()) {
        QStringList any;
        for (const char *c : {"title", "outer_id", "color", "sku", "num_iid", "sku_id"}) {
            any << QStringLiteral("%1 like ? escape '\\'")
                       .arg(col(QStringLiteral("a"), QString::fromLatin1(c)));
            s.binds << ContainsPattern(query.keyword);
        }
        where << QStringLiteral("(%1)").arg(any.join(QStringLiteral(" or ")));
    }

    const QString pairs =
        QStringLiteral(
            "select a.UserID as t_user, a.title as t_title, a.outer_id as t_outer_id, "
            "a.color as t_color, a.sku as t_sku, a.num as t_num, a.price as t_price, "
            "a.outer_id_sku as t_outer_id_sku, a.num_iid as t_num_iid, a.sku_id as t_sku_id, "
            "a.approve_status as t_status, a.sku_properties as t_sku_properties, "
            "a.oldcode as t_oldcode, a.is_fenxiao as t_fenxiao, a.Uniqid as t_uniqid, "
            "coalesce(a.bcheck, 0) as t_bcheck, %1 as s_num, %2 as s_price, "
            "b.Uniqid as s_uniqid, %6 as s_status, "
            "count(*) over (partition by a.Uniqid) as partners "
            "from TB_Object a join %3 b on %4 where %5")
            .arg(sourceNum, sourcePrice, b, join, where.join(QStringLiteral(" and ")),
                 usesCustomList(mode) ? QStringLiteral("''") : QStringLiteral("b.approve_status"));

    // One evaluator: the values below decide the filters here and the ticks and colours of the
    // rows, which show exactly these numbers. Counts and cents first, then the formulas.
    const bool quantityFormula = formulas && query.formulas.quantity.on;
    const bool priceFormula = formulas && query.formulas.price.on;
    const QString raw =
        QStringLiteral("select pairs.*, %1 as t_count0, %2 as s_count0, %3 as t_cents0, "
                       "%4 as s_cents0, q_m, q_s, p_m, p_s from pairs, params")
            .arg(countSql(QStringLiteral("t_num")),
                 // A custom stock list sends its quantities as changes in the incremental
                 // mode, a decrease too; in the full mode a quantity below 0 is none.
                 incremental && mode == ComparisonMode::StockList
                     ? changeSql(QStringLiteral("s_num"))
                     : countSql(QStringLiteral("s_num")),
                 centsSql(QStringLiteral("t_price")), centsSql(QStringLiteral("s_price")));
    const QString values =
        QStringLiteral("select *, t_count0 as t_count, %1 as s_count, t_cents0 as t_cents, %2 as "
                       "s_cents from raw")
            .arg(quantityFormula ? quantityFormulaSql(QStringLiteral("s_count0"),
                                                      query.formulas.quantity.rounding)
                                 : QStringLiteral("s_count0"),
                 priceFormula
                     ? priceFormulaSql(QStringLiteral("s_cents0"), query.formulas.price.rounding)
                     : QStringLiteral("s_cents0"));
    QVariantList paramBinds;
    paramBinds << QVariant::fromValue<qint64>(query.formulas.quantity.multiplier)
               << shiftValue(query.formulas.quantity.addend)
               << QVariant::fromValue<qint64>(query.formulas.price.multiplier)
               << shiftValue(query.formulas.price.addend);

    const QString countsDiffer =
        QStringLiteral("(t_count is null or s_count is null or t_count <> s_count)");
    const QString bothZero = QStringLiteral("(t_count is 0 and s_count is 0)");
    QString filter;
    switch (mode) {
    case ComparisonMode::Differing:
        filter = (incremental ? QStringLiteral("t_bcheck = 1") : countsDiffer) +
                 QStringLiteral(" and not ") + bothZero;
        break;
    case ComparisonMode::Same:
        filter = incremental ? QStringLiteral("t_bcheck = 0") : QStringLiteral("t_count = s_count");
        break;
    case ComparisonMode::SourceDearer:
        if (!incremental)
            filter = QStringLiteral("s_cents > t_cents");
        break;
    case ComparisonMode::SourceCheaper:
        if (!incremental)
            filter = QStringLiteral("s_cents < t_cents");
        break;
    // Delisting and listing again follow the source row each target row is paired with:
    // its own status, whatever column the pair was made through. The status filters come
    // after the partners are counted, so a row with partners of both kinds is never ticked.
    case ComparisonMode::SourceDelisted:
        filter = statusIs(QStringLiteral("s_status"), "instock");
        break;
    case ComparisonMode::TargetDelistedOnSale:
        filter = statusIs(QStringLiteral("t_status"), "instock") + QStringLiteral(" and ") +
                 statusIs(QStringLiteral("s_status"), "onsale");
        break;
    case ComparisonMode::PriceList:
        if (query.priceDifferencesOnly)
            filter = QStringLiteral("(t_cents is null or s_cents is null or t_cents <> s_cents)");
        break;
    default:
        break;
    }

    s.binds = paramBinds + s.binds;
    s.sql = QStringLiteral(
                "with params as (select ? as q_m, ? as q_s, ? as p_m, ? as p_s), "
                "pairs as (%1), raw as (%2), vals as (%3) select t_user, t_title, t_outer_id, "
                "t_color, t_sku, t_num, t_price, t_outer_id_sku, t_num_iid, t_sku_id, "
                "t_status, t_sku_properties, t_oldcode, t_fenxiao, t_uniqid, t_bcheck, "
                "s_num, s_price, t_count, s_count, t_cents, s_cents, partners, s_count0, s_cents0 "
                "from vals"
                "%4 order by t_uniqid, s_uniqid")
                .arg(pairs, raw, values,
                     filter.isEmpty() ? QString() : QStringLiteral(" where ") + filter);
    return s;
}

ComparisonList::Result ComparisonList::build(const ComparisonQuery &query) const
{
    Result result;
    QSqlDatabase db = m_db;
    // One snapshot for the check and the rows, while downloads may write meanwhile.
    const bool snapshot = db.transaction();
    const auto finish = [&] {
        if (snapshot)
            db.commit();
    };
    const auto fail = [&](const QSqlQuery &q, const QString &sql) {
        result.outcome = Outcome::Failed;
        result.error = q.lastError().text();
        result.statement = sql;
        result.rows.clear();
    };

    if (checksDuplicates(query)) {
        const Statement check = duplicateStatement(query);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!ExecBound(q, check.sql, check.binds) || !q.next()) {
            fail(q, check.sql);
            finish();
            return result;
        }
        result.duplicateGroups = q.value(0).toInt();
        if (result.duplicateGroups > kMaxDuplicateGroups) {
            result.outcome = Outcome::TooManyDuplicates;
            finish();
            return result;
        }
    }

    const Statement main = mainStatement(query);
    result.statement = main.sql;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!ExecBound(q, main.sql, main.binds)) {
        fail(q, main.sql);
        finish();
        return result;
    }

    const bool priceList = query.mode == ComparisonMode::PriceList;
    const bool incremental = query.stockUpdate == StockUpdate::Incremental;
    const QString delisted = OnSaleText(false);
    // Most texts repeat from row to row; the SKU's own ids and the key do not.
    Interner shared;
    while (q.next()) {
        ListRow row;
        row.caption = shared(q.value(cUser));
        row.imageIndex = q.value(cFenxiao).toInt();
        QStringList &cells = row.subItems;
        cells.reserve(18);
        const QVariant targetCount = q.value(cTargetCount);
        const QVariant sourceCount = q.value(cSourceCount);
        const QVariant targetCents = q.value(cTargetCents);
        const QVariant sourceCents = q.value(cSourceCents);
        cells << shared(q.value(cTitle)) << shared(q.value(cOuterId)) << shared(q.value(cColor))
              << shared(q.value(cSku));
        // Numbers in their one text form; anything else as stored, which never reads as equal.
        cells << shared(targetCount.isNull() ? q.value(cNum).toString()
                                             : QString::number(targetCount.toLongLong()));
        cells << shared(sourceCount.isNull() ? q.value(cSourceNumText).toString()
                                             : QString::number(sourceCount.toLongLong()));
        cells << shared(targetCents.isNull() ? q.value(cPrice).toString()
                                             : Money::text(targetCents.toLongLong()));
        cells << shared(sourceCents.isNull() ? q.value(cSourcePriceText).toString()
                                             : Money::text(sourceCents.toLongLong()));
        cells << q.value(cOuterIdSku).toString() << shared(q.value(cNumIid))
              << q.value(cSkuId).toString() << ApproveStatusText(q.value(cStatus).toString())
              << shared(q.value(cSkuProperties)) << shared(q.value(cOldCode)) << QString()
              << q.value(cUniqid).toString();
        // The source's own values, before the formulas.
        const QVariant sourceCount0 = q.value(cSourceCount0);
        const QVariant sourceCents0 = q.value(cSourceCents0);
        cells << shared(sourceCount0.isNull() ? q.value(cSourceNumText).toString()
                                              : QString::number(sourceCount0.toLongLong()));
        cells << shared(sourceCents0.isNull() ? q.value(cSourcePriceText).toString()
                                              : Money::text(sourceCents0.toLongLong()));

        // A target row with several partners has no one value to take, and a value that is no
        // number has none at all: such rows are listed but never marked for an upload.
        const bool numbers = priceList ? !targetCents.isNull() && !sourceCents.isNull()
                                       : !targetCount.isNull() && !sourceCount.isNull();
        const bool open = numbers && q.value(cPartners).toLongLong() == 1;
        if (query.mode == ComparisonMode::SourceDelisted)
            row.checked = open && cells.at(kStatus) != delisted;
        else if (query.mode == ComparisonMode::TargetDelistedOnSale)
            row.checked = open && cells.at(kStatus) == delisted;
        else if (incremental)
            row.checked = open && q.value(cBcheck).toLongLong() == 1;
        else if (priceList)
            row.checked = open && targetCents.toLongLong() != sourceCents.toLongLong() &&
                          sourceCents.toLongLong() != 0;
        else
            row.checked = open && targetCount.toLongLong() != sourceCount.toLongLong();
        result.rows.push_back(std::move(row));
    }
    if (q.lastError().isValid()) {
        fail(q, main.sql);
        finish();
        return result;
    }
    finish();
    return result;
}

bool ComparisonList::differs(const ListRow &row, const ComparisonQuery &query)
{
    const bool priceList = query.mode == ComparisonMode::PriceList;
    const bool values = priceList ? cellCents(row.cell(kPrice)) && cellCents(row.cell(kSourcePrice))
                                  : cellCount(row.cell(kNum)) && cellCount(row.cell(kSourceNum));
    if (!values)
        return true;
    if (query.stockUpdate == StockUpdate::Incremental)
        return row.checked;
    return priceList ? pricesDiffer(row) : quantitiesDiffer(row);
}

QStringList ComparisonList::searchFields()
{
    return {QStringLiteral("宝贝名称"),    QStringLiteral("主商家编码"),
            QStringLiteral("颜色"),        QStringLiteral("SKU(尺码)"),
            QStringLiteral("SKU商家编码"), QStringLiteral("商品数字ID"),
            QStringLiteral("货号")};
}

QString ComparisonList::shownText(int count)
{
    return QStringLiteral(" 当前显示共 %1 项").arg(count);
}

QString ComparisonList::allTotalsText(const std::vector<ListRow> &rows)
{
    qsizetype differing = 0;
    for (const ListRow &row : rows) {
        if (quantitiesDiffer(row))
            ++differing;
    }
    const qsizetype n = qsizetype(rows.size());
    return QStringLiteral(" 共 %1 项,其中有库存差异宝贝 %2 项,无库存差异宝贝 %3 项")
        .arg(n)
        .arg(differing)
        .arg(n - differing);
}

QString ComparisonList::tooManyDuplicatesText()
{
    return QStringLiteral("检查到目标店铺过多关联值不是唯一的，请维护或改变关联值设定,"
                          "确保商品可以一一对应.\r\n\r\n(可通过“关联值自动检查工具”查看哪些关联值"
                          "不唯一)");
}

} // namespace sp
