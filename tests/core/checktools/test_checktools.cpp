#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/target/comparison.h"
#include "core/tools/associationcheck.h"
#include "core/tools/checkstatistics.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;

Q_DECLARE_METATYPE(sp::CheckStatisticsQuery)

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// One SKU row; the codes it leaves out are empty.
struct Sku
{
    const char *outerId = "";
    const char *color = "";
    const char *sku = "";
    const char *outerIdSku = "";
    const char *oldcode = "";
    const char *numIid = "1";
};

void insert(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(Database::connection());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

void source(const Sku &s)
{
    insert(u("insert into TB_Source (title, nick, num_iid, sku_id, outer_id, color, sku, "
             "outer_id_sku, oldcode, num, price, approve_status) "
             "values ('t', 'n', ?, '', ?, ?, ?, ?, ?, 1, 1, 'onsale')"),
           {u(s.numIid), u(s.outerId), u(s.color), u(s.sku), u(s.outerIdSku), u(s.oldcode)});
}

void stock(const Sku &s)
{
    insert(u("insert into TB_Source_Stock (outer_id, color, sku, outer_id_sku, oldcode, num) "
             "values (?, ?, ?, ?, ?, 1)"),
           {u(s.outerId), u(s.color), u(s.sku), u(s.outerIdSku), u(s.oldcode)});
}

void target(const char *account, const Sku &s)
{
    insert(u("insert into TB_Object (UserID, title, num_iid, sku_id, outer_id, color, sku, "
             "outer_id_sku, oldcode, num, price, approve_status) "
             "values (?, 't', ?, '', ?, ?, ?, ?, ?, 1, 1, 'onsale')"),
           {u(account), u(s.numIid), u(s.outerId), u(s.color), u(s.sku), u(s.outerIdSku),
            u(s.oldcode)});
}

// Rows as "caption|sub-item 0|sub-item 1|...", the hidden cells included.
QStringList texts(const std::vector<ListRow> &rows)
{
    QStringList out;
    for (const ListRow &r : rows)
        out << (QStringList{r.caption} + r.subItems).join(QLatin1Char('|'));
    return out;
}

CheckStatisticsQuery statisticsQuery(int association, CheckKeys keys, bool differingOnly = false,
                                     CheckSource from = CheckSource::SourceShop)
{
    CheckStatisticsQuery q;
    q.association = association;
    q.accounts = u("seller");
    q.keys = keys;
    q.differingOnly = differingOnly;
    q.source = from;
    return q;
}

ComparisonQuery checkQuery(int association, bool noOuterId = false)
{
    ComparisonQuery q;
    q.association = association;
    q.accounts = u("seller");
    q.noOuterId = noOuterId;
    return q;
}

} // namespace

class TestCheckTools final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AppConfig c = AppConfig::defaults(m_dir->path());
        c.itemPageUrl = u("https://item.example/item.htm?id=");
        setAppConfig(c);
        const auto r = Database::open(m_dir->filePath(u("TBData/TBData.db")));
        QVERIFY2(r.ok(), qPrintable(r.message));
    }
    void cleanup()
    {
        Database::close();
        m_dir.reset();
    }

    // Counts per key on both sides; keys compare as the joins do (letter case aside), only the
    // account's target rows count, and a quoted account text is a value, not SQL.
    void statisticsCountPerKey_data()
    {
        QTest::addColumn<CheckStatisticsQuery>("query");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("source keys") << statisticsQuery(0, CheckKeys::Source)
                                     << QStringList{u("1|a1|3|2"), u("2|B|1|"), u("3|D|2|2")};
        QTest::newRow("target keys") << statisticsQuery(0, CheckKeys::Target)
                                     << QStringList{u("1|A1|3|2"), u("2|C||1"), u("3|D|2|2")};
        QTest::newRow("differing only") << statisticsQuery(0, CheckKeys::Source, true)
                                        << QStringList{u("1|a1|3|2"), u("2|B|1|")};
        QTest::newRow("article numbers")
            << statisticsQuery(6, CheckKeys::Source) << QStringList{u("1|H1|4|3"), u("2|h2|2|2")};
        QTest::newRow("stock list")
            << statisticsQuery(0, CheckKeys::Source, false, CheckSource::StockList)
            << QStringList{u("1|a1|1|2"), u("2|E|1|")};
        CheckStatisticsQuery quoted = statisticsQuery(0, CheckKeys::Target);
        quoted.accounts = u("x' or '1'='1");
        QTest::newRow("quoted account") << quoted << QStringList{u("1|Q||1")};
    }
    void statisticsCountPerKey()
    {
        QFETCH(CheckStatisticsQuery, query);
        QFETCH(QStringList, rows);
        source({.outerId = "a1", .oldcode = "H1"});
        source({.outerId = "A1", .oldcode = "h1"});
        source({.outerId = "A1", .oldcode = "H1"});
        source({.outerId = "B", .oldcode = "H1"});
        source({.outerId = "D", .oldcode = "h2"});
        source({.outerId = "D", .oldcode = "H2"});
        target("seller", {.outerId = "A1", .oldcode = "H1"});
        target("seller", {.outerId = "a1", .oldcode = "H1"});
        target("seller", {.outerId = "C", .oldcode = "h1"});
        target("seller", {.outerId = "D", .oldcode = "H2"});
        target("seller", {.outerId = "D", .oldcode = "H2"});
        for (int i = 0; i < 4; ++i) // another account's rows never count
            target("other", {.outerId = "A1", .oldcode = "H1"});
        target("x' or '1'='1", {.outerId = "Q"});
        stock({.outerId = "a1"});
        stock({.outerId = "E"});

        const CheckStatistics::Rows got = CheckStatistics(Database::connection()).rows(query);
        QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
        QCOMPARE(texts(got.rows), rows);
        for (const ListRow &r : got.rows)
            QCOMPARE(CheckStatistics::differs(r), r.cell(1) != r.cell(2));
    }

    void statisticsOfNothingAndFailures()
    {
        CheckStatistics statistics(Database::connection());
        for (const CheckKeys keys : {CheckKeys::Source, CheckKeys::Target}) {
            const CheckStatistics::Rows r = statistics.rows(statisticsQuery(0, keys));
            QVERIFY(r.error.isEmpty() && r.rows.empty());
        }
        // A file without the stock list: the failure is told, nothing listed.
        source({.outerId = "A1"});
        QSqlQuery(Database::connection()).exec(u("drop table TB_Source_Stock"));
        const CheckStatistics::Rows r =
            statistics.rows(statisticsQuery(0, CheckKeys::Source, false, CheckSource::StockList));
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.rows.empty());
        const CheckStatistics::Details d = statistics.details(
            statisticsQuery(0, CheckKeys::Source, false, CheckSource::StockList), u("A1"));
        QVERIFY(!d.error.isEmpty());
        QVERIFY(d.source.empty() && d.target.empty());
    }

    // The rows of one key on both sides; a source row without a target row of the same key,
    // colour and size is marked, the columns compared one by one and letter case aside.
    void detailsMarkSourceRowsWithoutTwin()
    {
        source({.outerId = "A1", .color = "红", .sku = "XL"});
        source({.outerId = "a1", .color = "红X", .sku = "L"});
        source({.outerId = "A1", .color = "蓝", .sku = "M"});
        source({.outerId = "A1", .color = "白", .sku = "S"});
        source({.outerId = "B", .color = "红", .sku = "XL"});
        target("seller", {.outerId = "a1", .color = "红", .sku = "xl"});
        target("seller", {.outerId = "A1", .color = "蓝", .sku = "M"});
        target("other", {.outerId = "A1", .color = "白", .sku = "S"});
        stock({.outerId = "A1", .color = "蓝", .sku = "m"});
        stock({.outerId = "A1", .color = "白", .sku = "S"});

        CheckStatistics statistics(Database::connection());
        const CheckStatistics::Details d =
            statistics.details(statisticsQuery(0, CheckKeys::Source), u("A1"));
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QCOMPARE(texts(d.target), (QStringList{u("1|a1|红|xl"), u("2|A1|蓝|M")}));
        QCOMPARE(texts(d.source), (QStringList{u("1|A1|红|XL|0"), u("2|a1|红X|L|1"),
                                               u("3|A1|蓝|M|0"), u("4|A1|白|S|1")}));
        QVERIFY(CheckStatistics::lacksTwin(d.source.at(1)));
        QVERIFY(!CheckStatistics::lacksTwin(d.source.at(0)));

        const CheckStatistics::Details stockRows = statistics.details(
            statisticsQuery(0, CheckKeys::Source, false, CheckSource::StockList), u("a1"));
        QCOMPARE(texts(stockRows.source), (QStringList{u("1|A1|蓝|m|0"), u("2|A1|白|S|1")}));

        // Article numbers: the key column is oldcode on both sides.
        source({.outerId = "Z", .color = "红", .sku = "XL", .oldcode = "H7"});
        target("seller", {.outerId = "Y", .color = "红", .sku = "XL", .oldcode = "h7"});
        const CheckStatistics::Details byArticle =
            statistics.details(statisticsQuery(6, CheckKeys::Source), u("H7"));
        QCOMPARE(texts(byArticle.source), QStringList{u("1|H7|红|XL|0")});
        QCOMPARE(texts(byArticle.target), QStringList{u("1|h7|红|XL")});
    }

    // "复制URL链接": the source items with the keys, each once, in download order; a custom
    // code and an article number reach them as the key column holds them.
    void itemPagesOfTheKeys()
    {
        source({.outerId = "C1", .sku = "S", .numIid = "11"}); // a custom code from TB_URL
        source({.outerId = "c1", .sku = "M", .numIid = " 11 "});
        source({.outerId = "X", .oldcode = "H1", .numIid = "13"});
        source({.outerId = "C1", .sku = "L", .numIid = "12"});
        source({.outerId = "C2", .numIid = ""});
        insert(u("insert into TB_URL (Tag, outer_id, outer_id2, num_iid) values (0, 'orig', 'C1', "
                 "'11')"),
               {});
        CheckStatistics statistics(Database::connection());
        const QString page = u("https://item.example/item.htm?id=");
        QString error;
        QCOMPARE(statistics.itemPages(0, {u("c1"), u("C2"), u("orig")}, &error),
                 (QStringList{page + u("11"), page + u("12")}));
        QCOMPARE(statistics.itemPages(6, {u("h1")}, &error), QStringList{page + u("13")});
        // Many keys go in several lookups; the order stays the download order.
        QStringList many{u("C1")};
        for (int i = 0; i < 1000; ++i)
            many << QStringLiteral("K%1").arg(i);
        many << u("X");
        QCOMPARE(statistics.itemPages(0, many, &error),
                 (QStringList{page + u("11"), page + u("13"), page + u("12")}));
        QVERIFY(error.isEmpty());
    }

    // The association check per choice: the values repeating among all source rows, compared
    // column by column and letter case aside, the key and value of the group's first row.
    void associationCheckPerChoice_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("0 code+colour+size") << 0 << QStringList{u("1|A1|A1红XL|2")};
        QTest::newRow("1 SKU code") << 1 << QStringList{u("1|A1|S1|2"), u("2|A1|S2|2")};
        QTest::newRow("2 code+colour+size+SKU code") << 2 << QStringList{u("1|A1|A1红XLS1|2")};
        QTest::newRow("3 code+SKU code") << 3 << QStringList{u("1|A1|A1S1|2")};
        QTest::newRow("4 code+colour+SKU code") << 4 << QStringList{u("1|A1|A1S1红|2")};
        QTest::newRow("5 code+size") << 5 << QStringList{u("1|A1|A1XL|2")};
        QTest::newRow("6 article+colour+size") << 6 << QStringList{u("1|H1|H1红XL|2")};
        QTest::newRow("7 article+colour") << 7 << QStringList{u("1|H1|H1红|2")};
        QTest::newRow("8 article+size") << 8 << QStringList{u("1|H1|H1XL|2")};
    }
    void associationCheckPerChoice()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, rows);
        AssociationCheck check(Database::connection());
        const AssociationCheck::Result empty = check.run(checkQuery(choice));
        QVERIFY(empty.error.isEmpty() && empty.source.empty() && empty.target.empty());

        // The second row is the first in other letter case; the third concatenates to the
        // first's value ("红X" + "L") without being the same.
        source({.outerId = "A1", .color = "红", .sku = "XL", .outerIdSku = "S1", .oldcode = "H1"});
        source({.outerId = "a1", .color = "红", .sku = "xl", .outerIdSku = "s1", .oldcode = "h1"});
        source({.outerId = "A1", .color = "红X", .sku = "L", .outerIdSku = "S2", .oldcode = "H1"});
        source({.outerId = "B1", .color = "蓝", .sku = "M", .outerIdSku = "S2", .oldcode = "H2"});
        // Rows without any code pair with nothing, so their repeats are no fault.
        source({.color = "红", .sku = "XL"});
        source({.color = "红", .sku = "XL"});
        // The same rows in another account and in the stock list are not looked at.
        for (const Sku &s : {Sku{.outerId = "B1", .color = "蓝", .sku = "M", .oldcode = "H2"},
                             Sku{.outerId = "B1", .color = "蓝", .sku = "M", .oldcode = "H2"}}) {
            target("other", s);
            stock(s);
        }
        const AssociationCheck::Result r = check.run(checkQuery(choice));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(texts(r.source), rows);
        QVERIFY(r.target.empty());
    }

    // The target side lists exactly the groups the comparison list's uniqueness check counts,
    // with the main code in the grouping or, with _chkNoOuter_id, without it.
    void associationCheckListsWhatTheUniquenessCheckCounts()
    {
        target("seller",
               {.outerId = "A1", .color = "红", .sku = "XL", .outerIdSku = "S1", .oldcode = "H1"});
        target("seller",
               {.outerId = "a1", .color = "红", .sku = "XL", .outerIdSku = "S1", .oldcode = "H1"});
        target("seller",
               {.outerId = "B9", .color = "红", .sku = "XL", .outerIdSku = "S1", .oldcode = "h1"});
        target("seller",
               {.outerId = "A1", .color = "红X", .sku = "L", .outerIdSku = "S2", .oldcode = "H1"});
        target("other", {.outerId = "C", .color = "红", .sku = "M"});
        target("other", {.outerId = "C", .color = "红", .sku = "M"});
        // Repeats among rows that cannot pair count nowhere: no code at all, or only a SKU
        // code (which pairs under the choices built on it).
        for (int i = 0; i < 2; ++i) {
            target("seller", {.color = "红", .sku = "XL"});
            target("seller", {.color = "蓝", .outerIdSku = "S9"});
        }
        source({.outerId = "A1", .color = "红", .sku = "XL"});

        AssociationCheck check(Database::connection());
        ComparisonList list(Database::connection());
        int groups = 0;
        for (int choice = 0; choice < 9; ++choice) {
            for (const bool noOuterId : {false, true}) {
                const ComparisonQuery q = checkQuery(choice, noOuterId);
                const AssociationCheck::Result r = check.run(q);
                QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
                const ComparisonList::Result built = list.build(q);
                QVERIFY(built.outcome != ComparisonList::Outcome::Failed);
                QVERIFY2(int(r.target.size()) == built.duplicateGroups,
                         qPrintable(QStringLiteral("choice %1, noOuterId %2: %3 against %4")
                                        .arg(choice)
                                        .arg(noOuterId)
                                        .arg(r.target.size())
                                        .arg(built.duplicateGroups)));
                groups += int(r.target.size());
            }
        }
        QVERIFY(groups > 0);
        // The article number with the main code grouped: B9 stands apart; without it, the
        // three rows of H1 红 XL are one value.
        QCOMPARE(texts(check.run(checkQuery(0)).target), QStringList{u("1|A1|A1红XL|2")});
        QCOMPARE(texts(check.run(checkQuery(1)).target),
                 (QStringList{u("1||S9|2"), u("2|A1|S1|2")}));
        QCOMPARE(texts(check.run(checkQuery(6)).target), QStringList{u("1|H1|H1红XL|2")});
        QCOMPARE(texts(check.run(checkQuery(6, true)).target), QStringList{u("1|H1|H1红XL|3")});
    }
};

QTEST_GUILESS_MAIN(TestCheckTools)
#include "test_checktools.moc"
