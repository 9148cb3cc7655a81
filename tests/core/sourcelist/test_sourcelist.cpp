#include "core/db/database.h"
#include "core/source/association.h"
#include "core/source/sourcelist.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

namespace {

// A cell value: a UTF-8 text, a number, or NULL when left empty ({}).
struct V
{
    QVariant v;
    V() = default;
    V(const char *text) : v(QString::fromUtf8(text)) {}
    V(int n) : v(n) {}
    V(double d) : v(d) {}
};

QStringList strings(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << QString::fromUtf8(i);
    return out;
}

// One row of TB_Source or TB_Object; a field left {} stays NULL in the row.
struct Item
{
    V title = "t";
    V outerId = {};
    V color = {};
    V sku = {};
    V outerIdSku = {};
    V oldcode = "";
    V skuId = {};
    V numIid = "1";
    V num = 1;
    V price = 1;
    V status = "onsale";
    int fenxiao = 0;
};

qint64 insert(const QString &table, const Item &i)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into %1 (title, outer_id, color, sku, outer_id_sku, oldcode, "
                             "sku_id, num_iid, num, price, approve_status, is_fenxiao, "
                             "sku_properties) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')")
                  .arg(table));
    for (const V &v : {i.title, i.outerId, i.color, i.sku, i.outerIdSku, i.oldcode, i.skuId,
                       i.numIid, i.num, i.price, i.status, V(i.fenxiao)})
        q.addBindValue(v.v);
    if (!q.exec())
        qWarning() << table << q.lastError().text();
    return q.lastInsertId().toLongLong();
}

qint64 source(const Item &i)
{
    return insert(QStringLiteral("TB_Source"), i);
}

qint64 target(const Item &i)
{
    return insert(QStringLiteral("TB_Object"), i);
}

QStringList titles(const std::vector<ListRow> &rows)
{
    QStringList out;
    for (const ListRow &r : rows)
        out << r.caption;
    return out;
}

int sourceCount()
{
    QSqlQuery q(Database::connection());
    return q.exec(QStringLiteral("select count(*) from TB_Source")) && q.next() ? q.value(0).toInt()
                                                                                : -1;
}

} // namespace

class TestSourceList final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const auto r = Database::open(m_dir->filePath(QStringLiteral("TBData/TBData.db")));
        QVERIFY2(r.ok(), qPrintable(r.message));
    }
    void cleanup()
    {
        Database::close();
        m_dir.reset();
    }

    // Each choice's value of one row (a NULL size reads as empty), and whether it pairs with a
    // target row that differs only in letter case and '' for NULL, and with one of another colour.
    void associationExpressions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("pairsOtherColour");
        QTest::newRow("0") << 0 << "主商家编码+颜色+SKU(尺码)"
                           << "Ab红" << false;
        QTest::newRow("1") << 1 << "SKU商家编码"
                           << "k1" << true;
        QTest::newRow("2") << 2 << "主商家编码+颜色+SKU(尺码)+SKU商家编码"
                           << "Ab红k1" << false;
        QTest::newRow("3") << 3 << "主商家编码+SKU商家编码"
                           << "Abk1" << true;
        QTest::newRow("4") << 4 << "主商家编码+颜色+SKU商家编码"
                           << "Abk1红" << false;
        QTest::newRow("5") << 5 << "主商家编码+SKU(尺码)"
                           << "Ab" << true;
        QTest::newRow("6") << 6 << "货号+颜色+SKU(尺码)"
                           << "H9红" << false;
        QTest::newRow("7") << 7 << "货号+颜色"
                           << "H9红" << false;
        QTest::newRow("8") << 8 << "货号+SKU(尺码)"
                           << "H9" << true;
    }
    void associationExpressions()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, pairsOtherColour);
        QCOMPARE(Association::names().size(), Association::kCount);
        QCOMPARE(Association::names().at(index), name);

        source({.outerId = "Ab", .color = "红", .sku = {}, .outerIdSku = "k1", .oldcode = "H9"});
        const qint64 same = target(
            {.outerId = "AB", .color = "红", .sku = "", .outerIdSku = "K1", .oldcode = "h9"});
        const qint64 other = target(
            {.outerId = "ab", .color = "蓝", .sku = {}, .outerIdSku = "k1", .oldcode = "H9"});

        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("select %1 from TB_Source s")
                           .arg(Association::expressionSql(index, QStringLiteral("s")))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), value);

        QVERIFY2(q.exec(QStringLiteral("select o.Uniqid from TB_Source s join TB_Object o on %1 = "
                                       "%2 order by o.Uniqid")
                            .arg(Association::expressionSql(index, QStringLiteral("s")),
                                 Association::expressionSql(index, QStringLiteral("o")))),
                 qPrintable(q.lastError().text()));
        QList<qint64> paired;
        while (q.next())
            paired << q.value(0).toLongLong();
        QList<qint64> expected = {same};
        if (pairsOtherColour)
            expected << other;
        QCOMPARE(paired, expected);
        // Without an alias the columns stand unqualified.
        QVERIFY(q.exec(QStringLiteral("select %1 from TB_Object where Uniqid = %2")
                           .arg(Association::expressionSql(index))
                           .arg(same)));
        QVERIFY(q.next());
    }

    void filtersAndSearch_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("searchOnly");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("association");
        QTest::addColumn<QStringList>("shown");
        const auto all = int(SourceFilter::All);
        const auto code = int(SourceFilter::WithCode);
        const auto noCode = int(SourceFilter::WithoutCode);
        const auto missing = int(SourceFilter::MissingInTarget);
        // Ordered by main merchant code, colour and size; NULL reads as empty.
        QTest::newRow("all") << all << false << 6 << "" << 0
                             << strings({"空码", "无码", "b1", "b2", "拼接", "百分", "下划"});
        QTest::newRow("with code")
            << code << false << 6 << "" << 0 << strings({"b1", "b2", "拼接", "百分", "下划"});
        QTest::newRow("without code, NULL too")
            << noCode << false << 6 << "" << 0 << strings({"空码", "无码"});
        // The target has A/红/M and an item without SKUs (NULL colour and size) of code P.
        QTest::newRow("missing in target, choice 0")
            << missing << false << 6 << "" << 0
            << strings({"空码", "无码", "b2", "拼接", "百分", "下划"});
        // By SKU merchant code: s2 is in the target. A row without a SKU code pairs with
        // nothing, though the target's item without SKUs has none either.
        QTest::newRow("missing in target, choice 1")
            << missing << false << 6 << "" << 1
            << strings({"空码", "无码", "b1", "拼接", "百分", "下划"});
        // Column by column: "AB" + "X" is not the target's "A" + "BX"; P pairs by its main
        // code alone, the rows without either code pair with nothing.
        QTest::newRow("missing in target, choice 3")
            << missing << false << 6 << "" << 3 << strings({"空码", "无码", "b1", "拼接", "下划"});
        QTest::newRow("contains, any case")
            << all << false << 6 << "B" << 0 << strings({"b1", "b2", "拼接"});
        QTest::newRow("contains % literally") << all << false << 6 << "%" << 0 << strings({"百分"});
        QTest::newRow("contains _ literally")
            << all << false << 6 << "x_y" << 0 << strings({"下划"});
        QTest::newRow("contains searches sku_id")
            << all << false << 6 << "9001" << 0 << strings({"b1"});
        QTest::newRow("contains skips outer_id_sku")
            << all << false << 6 << "s2" << 0 << strings({});
        QTest::newRow("contains with filter") << code << false << 6 << "码" << 0 << strings({});
        QTest::newRow("only: SKU merchant code")
            << all << true << 4 << "S2" << 0 << strings({"b2"});
        QTest::newRow("only: SKU merchant code is not sku_id")
            << all << true << 4 << "9001" << 0 << strings({});
        QTest::newRow("only: size alone") << all << true << 3 << "M" << 0 << strings({"b1"});
        QTest::newRow("only: empty keyword, empty 货号")
            << all << true << 6 << "" << 0 << strings({"空码", "无码", "b2", "拼接"});
        // An empty keyword box gives a null text, which must not bind as NULL.
        QTest::newRow("only: null keyword, empty 货号")
            << all << true << 6 << QString() << 0 << strings({"空码", "无码", "b2", "拼接"});
        QTest::newRow("only: the user's pattern")
            << all << true << 0 << "b_" << 0 << strings({"b1", "b2"});
        QTest::newRow("only: no wildcard is equality")
            << all << true << 1 << "A" << 0 << strings({"b1", "b2"});
        QTest::newRow("only: with filter") << missing << true << 1 << "A" << 0 << strings({"b2"});
    }
    void filtersAndSearch()
    {
        QFETCH(int, filter);
        QFETCH(bool, searchOnly);
        QFETCH(int, field);
        QFETCH(QString, keyword);
        QFETCH(int, association);
        QFETCH(QStringList, shown);
        source({.title = "b2", .outerId = "A", .color = "红", .sku = "XL", .outerIdSku = "s2"});
        source({.title = "b1",
                .outerId = "a",
                .color = "红",
                .sku = "M",
                .outerIdSku = "s1",
                .oldcode = "H1",
                .skuId = "9001"});
        source({.title = "拼接", .outerId = "AB", .color = "红", .sku = "XL", .outerIdSku = "X"});
        source({.title = "百分", .outerId = "P", .color = "蓝", .oldcode = "1%"});
        source({.title = "下划", .outerId = "Q", .oldcode = "x_y"});
        source({.title = "无码", .outerId = "", .color = "白"});
        // "xzy" would match a keyword "x_y" whose _ were a wildcard.
        source({.title = "空码", .outerId = {}, .color = "xzy"});
        target({.outerId = "A", .color = "红", .sku = "M", .outerIdSku = "S2"});
        target({.outerId = "P", .color = {}, .sku = {}, .outerIdSku = ""});
        target({.outerId = "A", .color = "绿", .outerIdSku = "BX"});

        SourceQuery query;
        query.filter = SourceFilter(filter);
        query.searchOnly = searchOnly;
        query.field = field;
        query.keyword = keyword;
        query.association = association;
        QString error;
        const std::vector<ListRow> rows = SourceList(Database::connection()).rows(query, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(titles(rows), shown);
    }

    void emptyTargetListsEverySourceRow()
    {
        source({.title = "x", .outerId = "A"});
        source({.title = "y", .outerId = {}});
        for (int association = 0; association < Association::kCount; ++association) {
            SourceQuery query;
            query.filter = SourceFilter::MissingInTarget;
            query.association = association;
            QCOMPARE(titles(SourceList(Database::connection()).rows(query)), (strings({"y", "x"})));
        }
    }

    void rowCells()
    {
        const qint64 id = source({.title = "标题,含'引号\"\r\n换行",
                                  .outerId = "A",
                                  .color = "红",
                                  .sku = "尺码:M",
                                  .outerIdSku = "S1",
                                  .oldcode = "H1",
                                  .skuId = "77",
                                  .numIid = "123",
                                  .num = 5,
                                  .price = 12.5,
                                  .status = " onsale ",
                                  .fenxiao = 1});
        source({.title = "b", .outerId = "B", .num = 0, .price = 9.99, .status = "instock"});
        source({.title = "c", .outerId = "C", .price = "100", .status = {}});
        QSqlQuery q(Database::connection());
        QVERIFY(
            q.exec(QStringLiteral("update TB_Source set nick = '卖家' where Uniqid = %1").arg(id)));
        const std::vector<ListRow> rows = SourceList(Database::connection()).rows({});
        QCOMPARE(rows.size(), size_t(3));
        const ListRow &r = rows.at(0);
        QCOMPARE(r.caption, QStringLiteral("标题,含'引号\"\r\n换行"));
        QCOMPARE(r.subItems, (strings({"A", "红", "尺码:M", "5", "12.5", "S1", "123", "77",
                                       "销售中", "卖家", "", "H1", ""})
                              << QString::number(id)));
        QCOMPARE(r.imageIndex, 1);
        QCOMPARE(SourceList::keyOf(r), id);
        QCOMPARE(rows.at(1).cell(SourceList::kPrice), QStringLiteral("9.99"));
        QCOMPARE(rows.at(1).cell(SourceList::kStatus), QStringLiteral("已下架"));
        QCOMPARE(rows.at(1).cell(SourceList::kNick), QString());
        QCOMPARE(rows.at(1).imageIndex, 0);
        QCOMPARE(rows.at(2).cell(SourceList::kPrice), QStringLiteral("100"));
        QCOMPARE(rows.at(2).cell(SourceList::kStatus), QStringLiteral("已下架"));
    }

    void totalsDeleteAndClear()
    {
        const qint64 a = source({.title = "a", .outerId = "A"});
        const qint64 b = source({.title = "b", .outerId = ""});
        source({.title = "c", .outerId = {}});
        source({.title = "d", .outerId = "D"});
        target({.outerId = "A"});
        const SourceList list(Database::connection());
        SourceTotals t = list.totals();
        QCOMPARE(t.all, 4);
        QCOMPARE(t.withCode, 2);
        QCOMPARE(SourceList::totalsText(t),
                 QStringLiteral(" 共 4 项,其中有商家编码 2 项,无商家编码 2 项"));
        QCOMPARE(SourceList::shownText(3), QStringLiteral(" 当前显示共 3 项"));

        const ListResult none = list.deleteRows({});
        QVERIFY(!none.ok);
        const ListResult deleted = list.deleteRows({a, b});
        QVERIFY2(deleted.ok, qPrintable(deleted.message));
        QCOMPARE(deleted.changed, 2);
        QCOMPARE(titles(list.rows({.filter = SourceFilter::All})), (strings({"c", "d"})));

        const ListResult cleared = list.clear();
        QVERIFY(cleared.ok);
        QCOMPARE(cleared.message, QStringLiteral("完成清空源店铺所有已下载数据，请确认."));
        QCOMPARE(sourceCount(), 0);
        t = list.totals();
        QCOMPARE(t.all, 0);
        // The target rows stay.
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("select count(*) from TB_Object")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    void deleteQuestionNamesTheRow()
    {
        ListRow r;
        r.caption = QStringLiteral("连衣裙");
        r.subItems = {QStringLiteral("A1")};
        QCOMPARE(SourceList::deleteQuestion(1, r), QStringLiteral("是否要删除:A1.连衣裙"));
        QCOMPARE(SourceList::deleteQuestion(3, r), QStringLiteral("是否要删除选中的 3 条记录"));
    }
};

QTEST_GUILESS_MAIN(TestSourceList)
#include "test_sourcelist.moc"
