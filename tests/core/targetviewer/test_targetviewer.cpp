#include "core/db/database.h"
#include "core/target/comparison.h"
#include "core/target/targetrows.h"
#include "core/target/targetviewer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// One TB_Object row; a field left null stays NULL in the row.
struct Item
{
    QVariant user = u("u");
    QVariant title = u("t");
    QVariant outerId = u("");
    QVariant color = u("");
    QVariant sku = u("");
    QVariant outerIdSku = u("");
    QVariant skuId = u("");
    QVariant numIid = u("1");
    QVariant oldcode = u("");
    QVariant num = 1;
    QVariant price = 1;
    QVariant status = u("onsale");
    int fenxiao = 0;
};

qint64 target(const Item &i)
{
    QSqlQuery q(Database::connection());
    q.prepare(u("insert into TB_Object (UserID, title, outer_id, color, sku, outer_id_sku, sku_id, "
                "num_iid, oldcode, num, price, approve_status, is_fenxiao, sku_properties) "
                "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'p:v')"));
    for (const QVariant &v : {i.user, i.title, i.outerId, i.color, i.sku, i.outerIdSku, i.skuId,
                              i.numIid, i.oldcode, i.num, i.price, i.status, QVariant(i.fenxiao)})
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << q.lastError().text();
    return q.lastInsertId().toLongLong();
}

Item titled(const char *title, const char *outerId = "")
{
    Item i;
    i.title = u(title);
    i.outerId = u(outerId);
    return i;
}

QStringList titles(const std::vector<ListRow> &rows)
{
    QStringList out;
    for (const ListRow &r : rows)
        out << r.cell(TargetViewer::kTitle);
    return out;
}

int objectCount()
{
    QSqlQuery q(Database::connection());
    return q.exec(u("select count(*) from TB_Object")) && q.next() ? q.value(0).toInt() : -1;
}

std::vector<ListRow> rowsOf(const TargetViewerQuery &query)
{
    QString error;
    std::vector<ListRow> rows = TargetViewer(Database::connection()).rows(query, &error);
    if (!error.isEmpty())
        qWarning() << error;
    return rows;
}

TargetViewerQuery forAccounts(const char *accounts)
{
    TargetViewerQuery q;
    q.accounts = u(accounts);
    return q;
}

} // namespace

class TestTargetViewer final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const auto r = Database::open(m_dir->filePath(u("TBData/TBData.db")));
        QVERIFY2(r.ok(), qPrintable(r.message));
    }
    void cleanup()
    {
        Database::close();
        m_dir.reset();
    }

    void cellsAsStored()
    {
        Item i;
        i.user = u("卖家");
        i.title = u("O'Neil, 外套");
        i.outerId = u("A1");
        i.color = u("红");
        i.sku = u("尺码:M");
        i.outerIdSku = u("A1-M");
        i.skuId = u("77");
        i.numIid = u("1001");
        i.oldcode = u("H1");
        i.num = 12;
        i.price = 99.5;
        i.status = u(" onsale ");
        i.fenxiao = 1;
        const qint64 key = target(i);
        Item nulls; // no SKU: the SKU columns stay NULL and read as empty
        nulls.color = {};
        nulls.sku = {};
        nulls.outerIdSku = {};
        nulls.skuId = {};
        nulls.status = u("instock");
        nulls.outerId = u("B");
        target(nulls);

        // No TB_Source row at all: the viewer lists what the comparison list cannot pair.
        const std::vector<ListRow> rows = rowsOf(forAccounts("卖家,u"));
        QCOMPARE(int(rows.size()), 2);
        const ListRow &r = rows.front();
        QCOMPARE(r.caption, u("卖家"));
        QCOMPARE(r.subItems, (QStringList{u("O'Neil, 外套"), u("A1"), u("红"), u("尺码:M"), u("12"),
                                          u("99.5"), u("A1-M"), u("1001"), u("77"), u("销售中"),
                                          u("p:v"), u("H1"), QString::number(key)}));
        QCOMPARE(r.imageIndex, 1);
        const ListRow &n = rows.back();
        QCOMPARE(n.cell(TargetViewer::kColor), QString());
        QCOMPARE(n.cell(TargetViewer::kOuterIdSku), QString());
        QCOMPARE(n.cell(TargetViewer::kStatus), u("已下架"));
        QCOMPARE(n.imageIndex, 0);
    }

    void firstRowsOnlyIsALimit()
    {
        QSqlDatabase db = Database::connection();
        QVERIFY(db.transaction());
        for (int i = 0; i < 350; ++i)
            target(titled("t", qPrintable(QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')))));
        QVERIFY(db.commit());
        TargetViewerQuery q = forAccounts("u");
        std::vector<ListRow> rows = rowsOf(q);
        QCOMPARE(int(rows.size()), 200);
        // Ordered by main merchant code: the first 200 codes, not any 200.
        QCOMPARE(rows.front().cell(TargetViewer::kOuterId), u("C000"));
        QCOMPARE(rows.back().cell(TargetViewer::kOuterId), u("C199"));
        q.firstRowsOnly = false;
        QCOMPARE(int(rowsOf(q).size()), 350);
    }

    void accountsSplitAtCommas()
    {
        Item a = titled("a");
        a.user = u("alice");
        Item b = titled("b");
        b.user = u("BOB");
        Item c = titled("c");
        c.user = u("carol");
        target(a);
        target(b);
        target(c);
        QCOMPARE(titles(rowsOf(forAccounts("alice,bob"))), (QStringList{u("a"), u("b")}));
        QCOMPARE(titles(rowsOf(forAccounts("carol"))), QStringList{u("c")});
        QCOMPARE(titles(rowsOf(forAccounts(""))), QStringList());
        // A name is a value, never SQL.
        QCOMPARE(titles(rowsOf(forAccounts("x' or '1'='1"))), QStringList());
    }

    void keywordRules_data()
    {
        QTest::addColumn<bool>("searchOnly");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("expected");
        const auto l = [](std::initializer_list<const char *> items) {
            QStringList out;
            for (const char *i : items)
                out << u(i);
            return out;
        };
        // Rows: title / outer_id / outer_id_sku / sku_id / oldcode
        //   r1  A100 / A100-S / 555 / H1
        //   r2  BA2  / K%1    / 666 / H_2
        //   r3  a3   / ''     / 777 / ''
        //   r4  100% / NULL code / ...
        QTest::newRow("search-only A% is a prefix") << true << 1 << u("A%") << l({"r1", "r3"});
        QTest::newRow("search-only as typed, no wildcards added")
            << true << 1 << u("A") << QStringList();
        QTest::newRow("search-only empty keyword finds empty codes")
            << true << 1 << QString() << l({"r4"});
        QTest::newRow("SKU merchant code field searches outer_id_sku")
            << true << 4 << u("A100-S") << l({"r1"});
        QTest::newRow("SKU merchant code field is not sku_id")
            << true << 4 << u("555") << QStringList();
        QTest::newRow("货号 by default") << true << 6 << u("H1") << l({"r1"});
        QTest::newRow("contains over the searched columns") << false << 6 << u("66") << l({"r2"});
        QTest::newRow("contains: % matches itself") << false << 6 << u("%") << l({"r4"});
        QTest::newRow("contains: _ matches itself") << false << 6 << u("_") << l({"r2"});
        QTest::newRow("empty keyword lists all")
            << false << 6 << QString() << l({"r4", "r1", "r3", "r2"});
        QTest::newRow("hostile keyword, contains")
            << false << 6 << u("' % _ ; --") << QStringList();
        QTest::newRow("hostile keyword, search-only")
            << true << 0 << u("' % _ ; --") << QStringList();
        QTest::newRow("field out of range reads 货号") << true << 42 << u("H_2") << l({"r2"});
    }

    void keywordRules()
    {
        QFETCH(bool, searchOnly);
        QFETCH(int, field);
        QFETCH(QString, keyword);
        QFETCH(QStringList, expected);
        Item r1 = titled("r1", "A100");
        r1.outerIdSku = u("A100-S");
        r1.skuId = u("555");
        r1.oldcode = u("H1");
        Item r2 = titled("r2", "BA2");
        r2.outerIdSku = u("K%1");
        r2.skuId = u("666");
        r2.oldcode = u("H_2");
        Item r3 = titled("r3", "a3");
        r3.skuId = u("777");
        Item r4 = titled("r4 100%");
        r4.outerId = {};
        for (const Item &i : {r1, r2, r3, r4})
            target(i);
        TargetViewerQuery q = forAccounts("u");
        q.searchOnly = searchOnly;
        q.field = field;
        q.keyword = keyword;
        QStringList got;
        for (const QString &t : titles(rowsOf(q)))
            got << t.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(got, expected);
        QCOMPARE(objectCount(), 4);
    }

    void deleteByKeys()
    {
        const qint64 a = target(titled("a"));
        target(titled("b"));
        const qint64 c = target(titled("c"));
        const ListResult r = TargetRows(Database::connection()).deleteKeys({a, c, 999});
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.changed, 2);
        QCOMPARE(titles(rowsOf(forAccounts("u"))), QStringList{u("b")});
        QVERIFY(!TargetRows(Database::connection()).deleteKeys({}).ok);
        QCOMPARE(objectCount(), 1);
    }

    void clearAccountKeepsOthers()
    {
        Item mine = titled("mine");
        mine.user = u("Seller");
        Item other = titled("other");
        other.user = u("someone");
        target(mine);
        target(mine);
        target(other);
        const ListResult r = TargetRows(Database::connection()).clearAccount(u("seller"));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.changed, 2);
        QCOMPARE(r.message, u("完成清空目标店铺所有已下载数据，请确认."));
        QCOMPARE(objectCount(), 1);
        QCOMPARE(titles(rowsOf(forAccounts("someone"))), QStringList{u("other")});
        // A hostile name deletes nothing.
        QVERIFY(TargetRows(Database::connection()).clearAccount(u("' or 1=1 --")).ok);
        QCOMPARE(objectCount(), 1);
    }

    void keysAndQuestions()
    {
        ListRow a;
        a.caption = u("卖家");
        a.setCell(ComparisonList::kTitle, u("外套"));
        a.setCell(ComparisonList::kKey, u("7"));
        ListRow b = a;
        b.setCell(ComparisonList::kKey, u("8"));
        ListRow again = a; // the same target row paired twice
        ListRow keyless;
        const std::vector<const ListRow *> selected = {&a, &b, &again, &keyless};
        QCOMPARE(TargetRows::keysOf(selected, ComparisonList::kKey), (QList<qint64>{7, 8}));
        const std::vector<ListRow> all = {b, keyless, a, again};
        QCOMPARE(TargetRows::rowsWithKeys(all, ComparisonList::kKey, {7}),
                 (std::vector<int>{2, 3}));
        QCOMPARE(TargetRows::deleteQuestion(1, a), u("是否要删除:外套.卖家"));
        QCOMPARE(TargetRows::deleteQuestion(3, a), u("是否要删除选中的 3 条记录"));
        QCOMPARE(TargetRows::shownText(0), u(" 当前显示共 0 项"));
    }
};

QTEST_GUILESS_MAIN(TestTargetViewer)
#include "test_targetviewer.moc"
