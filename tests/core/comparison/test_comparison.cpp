#include "core/db/catalogue.h"
#include "core/db/database.h"
#include "core/db/sqlhelpers.h"
#include "core/target/comparison.h"
#include "core/target/comparisonloader.h"
#include "core/target/customformula.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <utility>

using namespace sp;

namespace {

const QString kShop = QStringLiteral("shop");

// One row of TB_Object or a source table; columns left out keep their defaults.
using Values = QList<QPair<QString, QVariant>>;

void insert(const QString &table, const Values &values)
{
    QStringList names;
    QStringList marks;
    QVariantList binds;
    for (const auto &[name, value] : values) {
        names << name;
        marks << QStringLiteral("?");
        binds << value;
    }
    QSqlQuery q(Database::connection());
    QString error;
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QVERIFY2(ExecBound(q, sql, binds, &error), qPrintable(error + sql));
}

// A target SKU of the shop with every code filled.
Values target(const QString &outerId, qint64 num = 1, const QVariant &price = 10)
{
    return {{QStringLiteral("UserID"), kShop},
            {QStringLiteral("title"), QString(QStringLiteral("宝贝 ") + outerId)},
            {QStringLiteral("outer_id"), outerId},
            {QStringLiteral("color"), QStringLiteral("红")},
            {QStringLiteral("sku"), QStringLiteral("M")},
            {QStringLiteral("outer_id_sku"), QString(outerId + QStringLiteral("-红-M"))},
            {QStringLiteral("oldcode"), QString(QStringLiteral("H-") + outerId)},
            {QStringLiteral("num_iid"), QStringLiteral("1001")},
            {QStringLiteral("sku_id"), QStringLiteral("2001")},
            {QStringLiteral("approve_status"), QStringLiteral("onsale")},
            {QStringLiteral("num"), num},
            {QStringLiteral("price"), price}};
}

// The source SKU that pairs with target(outerId) under every choice.
Values source(const QString &outerId, const QVariant &num = 1, const QVariant &price = 10)
{
    return {{QStringLiteral("outer_id"), outerId},
            {QStringLiteral("color"), QStringLiteral("红")},
            {QStringLiteral("sku"), QStringLiteral("M")},
            {QStringLiteral("outer_id_sku"), QString(outerId + QStringLiteral("-红-M"))},
            {QStringLiteral("oldcode"), QString(QStringLiteral("H-") + outerId)},
            {QStringLiteral("num"), num},
            {QStringLiteral("price"), price}};
}

Values with(Values values, const QString &column, const QVariant &value)
{
    for (auto &[name, v] : values) {
        if (name == column) {
            v = value;
            return values;
        }
    }
    values.append({column, value});
    return values;
}

void exec(const QString &sql)
{
    QSqlQuery q(Database::connection());
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + sql));
}

QString scalar(const QString &sql)
{
    QSqlQuery q(Database::connection());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<error: %1>").arg(q.lastError().text());
    return q.value(0).toString();
}

ComparisonQuery allRows(int association = 0)
{
    ComparisonQuery query;
    query.association = association;
    query.mode = ComparisonMode::All;
    query.accounts = kShop;
    return query;
}

ComparisonList::Result build(const ComparisonQuery &query)
{
    return ComparisonList(Database::connection()).build(query);
}

// The result the loader's signal number `index` handed over.
ComparisonList::Result loadedResult(const QSignalSpy &spy, int index)
{
    return *spy.at(index).at(1).value<std::shared_ptr<ComparisonList::Result>>();
}

// "cell:tick" of every row in list order, joined by ",".
QString rowsText(const ComparisonList::Result &result, int cell)
{
    QStringList out;
    for (const ListRow &row : result.rows)
        out << row.cell(cell) + (row.checked ? QStringLiteral(":1") : QStringLiteral(":0"));
    return out.join(QLatin1Char(','));
}

QString shownSourceNums(const ComparisonList::Result &result)
{
    QStringList out;
    for (const ListRow &row : result.rows)
        out << row.cell(ComparisonList::kSourceNum);
    out.sort();
    return out.join(QLatin1Char(','));
}

// Every line of the query plan of the query's main statement.
QStringList plan(const ComparisonQuery &query)
{
    const ComparisonList::Statement s = ComparisonList::mainStatement(query);
    QSqlQuery q(Database::connection());
    QString error;
    if (!ExecBound(q, QStringLiteral("explain query plan ") + s.sql, s.binds, &error))
        return {QStringLiteral("<error: %1>").arg(error)};
    QStringList lines;
    while (q.next())
        lines << q.value(3).toString();
    return lines;
}

} // namespace

class TestComparison final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString dbPath() const { return m_dir.filePath(QStringLiteral("TBData/TBData.db")); }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(dbPath());
        QFile::remove(dbPath() + QStringLiteral("-wal"));
        QFile::remove(dbPath() + QStringLiteral("-shm"));
        const auto r = Database::open(dbPath());
        QVERIFY2(r.ok(), qPrintable(r.message));
    }
    void cleanup() { Database::close(); }

    // One target SKU; source SKUs that each differ from it in one column, told apart by their
    // quantity. Each choice pairs exactly those that agree in its columns.
    void associationPairsByItsColumns_data()
    {
        QTest::addColumn<int>("association");
        QTest::addColumn<QString>("paired");
        // 10 same, 11 outer_id, 12 color, 13 sku, 14 outer_id_sku, 15 oldcode differ
        QTest::newRow("0 main+colour+size") << 0 << "10,14,15";
        QTest::newRow("1 SKU code") << 1 << "10,11,12,13,15";
        QTest::newRow("2 main+colour+size+SKU code") << 2 << "10,15";
        QTest::newRow("3 main+SKU code") << 3 << "10,12,13,15";
        QTest::newRow("4 main+colour+SKU code") << 4 << "10,13,15";
        QTest::newRow("5 main+size") << 5 << "10,12,14,15";
        QTest::newRow("6 article+colour+size") << 6 << "10,11,14";
        QTest::newRow("7 article+colour") << 7 << "10,11,13,14";
        QTest::newRow("8 article+size") << 8 << "10,11,12,14";
    }
    void associationPairsByItsColumns()
    {
        QFETCH(int, association);
        QFETCH(QString, paired);
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A1"), 3));
        const Values s = source(QStringLiteral("A1"));
        insert(QStringLiteral("TB_Source"), with(s, QStringLiteral("num"), 10));
        const QStringList columns = {QStringLiteral("outer_id"), QStringLiteral("color"),
                                     QStringLiteral("sku"), QStringLiteral("outer_id_sku"),
                                     QStringLiteral("oldcode")};
        for (int i = 0; i < columns.size(); ++i) {
            insert(QStringLiteral("TB_Source"), with(with(s, columns.at(i), QStringLiteral("X")),
                                                     QStringLiteral("num"), 11 + i));
        }
        // Another account's identical row never shows.
        insert(QStringLiteral("TB_Object"),
               with(target(QStringLiteral("A1")), QStringLiteral("UserID"), QStringLiteral("x")));

        ComparisonQuery query = allRows(association);
        query.ignoreCheck = true;
        const auto result = build(query);
        QCOMPARE(result.outcome, ComparisonList::Outcome::Rows);
        QCOMPARE(shownSourceNums(result), paired);
        // The target row has several partners: listed, never ticked.
        for (const ListRow &row : result.rows) {
            QVERIFY(!row.checked);
            QCOMPARE(row.caption, kShop);
        }

        // The price list pairs by the main code whatever the choice.
        query.mode = ComparisonMode::PriceList;
        query.priceDifferencesOnly = false;
        insert(
            QStringLiteral("TB_Source_Price"),
            {{QStringLiteral("outer_id"), QStringLiteral("a1")}, {QStringLiteral("Price"), 12.5}});
        insert(QStringLiteral("TB_Source_Price"),
               {{QStringLiteral("outer_id"), QStringLiteral("A2")}, {QStringLiteral("Price"), 9}});
        QCOMPARE(rowsText(build(query), ComparisonList::kSourcePrice), QStringLiteral("12.5:1"));
    }

    void rowCellsFollowTheColumns()
    {
        insert(
            QStringLiteral("TB_Object"),
            with(with(with(target(QStringLiteral("A1"), 4, 99.5), QStringLiteral("is_fenxiao"), 1),
                      QStringLiteral("sku_properties"), QStringLiteral("1627207:28320:颜色:红")),
                 QStringLiteral("approve_status"), QStringLiteral(" onsale ")));
        insert(QStringLiteral("TB_Object"),
               with(target(QStringLiteral("A2"), 4), QStringLiteral("approve_status"),
                    QStringLiteral("instock")));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A1"), 6, 100.5));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A2"), 4));
        const auto result = build(allRows());
        QCOMPARE(result.rows.size(), size_t(2));
        const ListRow &row = result.rows.front();
        QCOMPARE(row.caption, kShop);
        QCOMPARE(
            row.subItems,
            QStringList({QStringLiteral("宝贝 A1"), QStringLiteral("A1"), QStringLiteral("红"),
                         QStringLiteral("M"), QStringLiteral("4"), QStringLiteral("6"),
                         QStringLiteral("99.5"), QStringLiteral("100.5"), QStringLiteral("A1-红-M"),
                         QStringLiteral("1001"), QStringLiteral("2001"), QStringLiteral("销售中"),
                         QStringLiteral("1627207:28320:颜色:红"), QStringLiteral("H-A1"), QString(),
                         scalar(QStringLiteral("select min(Uniqid) from TB_Object")),
                         QStringLiteral("6"), QStringLiteral("100.5")}));
        QCOMPARE(row.imageIndex, 1);
        QVERIFY(row.checked);
        QCOMPARE(result.rows.back().cell(ComparisonList::kStatus), QStringLiteral("已下架"));
        QVERIFY(!result.rows.back().checked);
        QCOMPARE(ComparisonList::allTotalsText(result.rows),
                 QStringLiteral(" 共 2 项,其中有库存差异宝贝 1 项,无库存差异宝贝 1 项"));
    }

    void aPairNeedsItsCode_data()
    {
        QTest::addColumn<int>("association");
        QTest::addColumn<QString>("outerId");
        QTest::addColumn<QString>("skuCode");
        QTest::addColumn<QString>("oldcode");
        QTest::addColumn<int>("rows");
        for (int choice : {2, 3, 4}) {
            QTest::addRow("%d no code", choice) << choice << ""
                                                << ""
                                                << "H" << 0;
            QTest::addRow("%d SKU code only", choice) << choice << ""
                                                      << "S1"
                                                      << "H" << 1;
            QTest::addRow("%d main code only", choice) << choice << "A1"
                                                       << ""
                                                       << "H" << 1;
        }
        QTest::newRow("0 no main code") << 0 << ""
                                        << "S1"
                                        << "H" << 0;
        QTest::newRow("1 no SKU code") << 1 << "A1"
                                       << ""
                                       << "H" << 0;
        QTest::newRow("5 no main code") << 5 << ""
                                        << "S1"
                                        << "H" << 0;
        QTest::newRow("6 no article") << 6 << "A1"
                                      << "S1"
                                      << "" << 0;
        QTest::newRow("8 article") << 8 << ""
                                   << ""
                                   << "H" << 1;
    }
    void aPairNeedsItsCode()
    {
        QFETCH(int, association);
        QFETCH(QString, outerId);
        QFETCH(QString, skuCode);
        QFETCH(QString, oldcode);
        QFETCH(int, rows);
        const auto codes = [&](Values v) {
            v = with(v, QStringLiteral("outer_id"), outerId);
            v = with(v, QStringLiteral("outer_id_sku"), skuCode);
            return with(v, QStringLiteral("oldcode"), oldcode);
        };
        insert(QStringLiteral("TB_Object"), codes(target(QStringLiteral("A1"))));
        insert(QStringLiteral("TB_Source"), codes(source(QStringLiteral("A1"))));
        QCOMPARE(int(build(allRows(association)).rows.size()), rows);
    }

    void pairsWithoutRegardToCase()
    {
        insert(QStringLiteral("TB_Object"),
               with(with(target(QStringLiteral("ab1")), QStringLiteral("color"),
                         QStringLiteral("Red")),
                    QStringLiteral("sku"), QStringLiteral("xl")));
        insert(QStringLiteral("TB_Source"),
               with(with(source(QStringLiteral("AB1"), 7), QStringLiteral("color"),
                         QStringLiteral("RED")),
                    QStringLiteral("sku"), QStringLiteral("XL")));
        QCOMPARE(rowsText(build(allRows(0)), ComparisonList::kSourceNum), QStringLiteral("7:1"));
        ComparisonQuery query = allRows(0);
        query.accounts = QStringLiteral("SHOP");
        QCOMPARE(build(query).rows.size(), size_t(1));
    }

    // One fixture where every view lists something different, built under every association
    // choice ("code:tick"). A1..A6 and C7 pair under every choice; N1 has no main code and
    // pairs only under the choices that do not need one; Z and ZB hold no code (empty, blank)
    // on both sides and never pair. C7 pairs through a custom code (the source row carries
    // the address's outer_id2). The status views read the paired source row's own status;
    // the address list, which says otherwise here, is not read.
    void modes_data()
    {
        QTest::addColumn<int>("association");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("update");
        QTest::addColumn<QString>("rows");
        const int full = int(StockUpdate::Full);
        const int incr = int(StockUpdate::Incremental);
        const struct
        {
            const char *name;
            ComparisonMode mode;
            int update;
            const char *rows;
        } views[] = {
            {"all", ComparisonMode::All, full, "A1:0,A2:1,A3:0,A4:0,A5:1,A6:0,N1:1,C7:0"},
            {"differing", ComparisonMode::Differing, full, "A2:1,A4:0,A5:1,A6:0,N1:1"},
            {"same", ComparisonMode::Same, full, "A1:0,A3:0,C7:0"},
            {"source delisted", ComparisonMode::SourceDelisted, full, "A1:1,A6:0,C7:1"},
            {"target delisted", ComparisonMode::TargetDelistedOnSale, full, "A5:1"},
            {"price list", ComparisonMode::PriceList, full, "A2:1"},
            {"stock list", ComparisonMode::StockList, full, "A1:0,A2:1,N1:1"},
            {"dearer", ComparisonMode::SourceDearer, full, "A2:1"},
            {"cheaper", ComparisonMode::SourceCheaper, full, "A3:0"},
            {"incremental all", ComparisonMode::All, incr,
             "A1:1,A2:0,A3:1,A4:0,A5:0,A6:0,N1:0,C7:0"},
            {"incremental differing", ComparisonMode::Differing, incr, "A1:1,A4:0,A6:0"},
            {"incremental same", ComparisonMode::Same, incr, "A2:0,A5:0,N1:0,C7:0"},
            {"incremental dearer", ComparisonMode::SourceDearer, incr,
             "A1:1,A2:0,A3:1,A4:0,A5:0,A6:0,N1:0,C7:0"},
            {"incremental source delisted", ComparisonMode::SourceDelisted, incr, "A1:1,A6:0,C7:1"},
        };
        static const QRegularExpression n1(QStringLiteral(",?N1:\\d"));
        for (int choice = 0; choice < 9; ++choice) {
            const bool pairsWithoutMainCode = choice != 0 && choice != 5;
            for (const auto &view : views) {
                QString rows = QString::fromLatin1(view.rows);
                if (!pairsWithoutMainCode)
                    rows.remove(n1);
                QTest::addRow("%d %s", choice, view.name)
                    << choice << int(view.mode) << view.update << rows;
            }
        }
    }
    void modes()
    {
        QFETCH(int, association);
        QFETCH(int, mode);
        QFETCH(int, update);
        QFETCH(QString, rows);
        // The source rows' own status by their quantity, which tells them apart.
        QHash<QString, QString> sourceStatus;
        const auto pair = [&](Values t, int num, int bcheck, const char *status, Values s,
                              const QVariant &sourceNum, const QVariant &sourcePrice,
                              const char *sourceState) {
            insert(QStringLiteral("TB_Object"),
                   with(with(with(t, QStringLiteral("num"), num), QStringLiteral("bcheck"), bcheck),
                        QStringLiteral("approve_status"), QString::fromLatin1(status)));
            insert(QStringLiteral("TB_Source"),
                   with(with(with(s, QStringLiteral("num"), sourceNum), QStringLiteral("price"),
                             sourcePrice),
                        QStringLiteral("approve_status"), QString::fromLatin1(sourceState)));
            sourceStatus.insert(sourceNum.toString(), QString::fromLatin1(sourceState));
        };
        // Never a null text: that would bind as NULL.
        const auto code = [](const char *c) {
            const QString text = QString::fromLatin1(c);
            return text.isNull() ? QStringLiteral("") : text;
        };
        const QString none = code("");
        const auto codes = [](Values v, const QString &outerId, const QString &skuCode,
                              const QString &oldcode) {
            return with(with(with(v, QStringLiteral("outer_id"), outerId),
                             QStringLiteral("outer_id_sku"), skuCode),
                        QStringLiteral("oldcode"), oldcode);
        };
        pair(target(code("A1")), 5, 1, "onsale", source(code("A1")), 5, 10, "instock"); // same
        pair(target(code("A2")), 3, 0, "onsale", source(code("A2")), 7, 12, "onsale");  // dearer
        // Both 0, source cheaper; the source's status unknown: in neither status view.
        pair(target(code("A3")), 0, 1, "instock", source(code("A3")), 0, 8, "");
        // The source quantity is no number.
        pair(target(code("A4")), 4, 1, "onsale", source(code("A4")), code("abc"), 10, "onsale");
        // Differs; the source on sale, its status trimmed and letter case aside.
        pair(target(code("A5")), 2, 0, "instock", source(code("A5")), 9, 10, " ONSALE ");
        // Two partners, one off sale and one on sale.
        pair(target(code("A6")), 1, 1, "onsale", source(code("A6")), 2, 10, "instock");
        insert(QStringLiteral("TB_Source"),
               with(with(source(code("A6"), 3, 10), QStringLiteral("title"), code("twin")),
                    QStringLiteral("approve_status"), code("onsale")));
        sourceStatus.insert(QStringLiteral("3"), QStringLiteral("onsale"));
        pair(codes(target(code("N1")), none, code("N1-红-M"), code("H-N1")), 4, 0, "onsale",
             codes(source(code("N1")), none, code("N1-红-M"), code("H-N1")), 6, 10, "onsale");
        pair(target(code("C7")), 8, 0, "onsale", source(code("C7")), 8, 10, "instock");
        pair(codes(target(code("Z")), none, none, none), 1, 0, "onsale",
             codes(source(code("Z")), none, none, none), 11, 10, "instock");
        const QString blank = QStringLiteral(" \t");
        pair(codes(target(code("ZB")), blank, blank, blank), 1, 0, "onsale",
             codes(source(code("ZB")), blank, blank, blank), 13, 10, "instock");
        const auto url = [&](const char *outerId, const char *outerId2, const char *status) {
            insert(QStringLiteral("TB_URL"),
                   {{QStringLiteral("outer_id"), code(outerId)},
                    {QStringLiteral("outer_id2"), code(outerId2)},
                    {QStringLiteral("approve_status"), QString::fromLatin1(status)},
                    {QStringLiteral("Tag"), 0}});
        };
        url("", "", "instock");        // an address without a code, off sale
        url("orig7", "C7", "instock"); // C7's custom code
        url("A1", "", "onsale");
        url("A5", "", "instock");
        // The custom lists, with lines without a code (empty, blank) that never pair.
        for (const auto &[outerId, price] : {std::pair{"A1", 10}, {"A2", 15}, {"", 5}, {" ", 6}})
            insert(QStringLiteral("TB_Source_Price"),
                   {{QStringLiteral("outer_id"), code(outerId)}, {QStringLiteral("Price"), price}});
        const auto stock = [](Values v, int num) {
            v.removeIf([](const auto &c) { return c.first == QLatin1String("price"); });
            insert(QStringLiteral("TB_Source_Stock"), with(v, QStringLiteral("num"), num));
        };
        stock(source(code("A1")), 5);
        stock(source(code("A2")), 1);
        stock(codes(source(code("N1")), none, code("N1-红-M"), code("H-N1")), 7);
        stock(codes(source(code("Z")), none, none, none), 12);
        stock(codes(source(code("ZB")), blank, blank, blank), 14);

        ComparisonQuery query = allRows(association);
        query.mode = ComparisonMode(mode);
        query.stockUpdate = StockUpdate(update);
        const auto result = build(query);
        QCOMPARE(result.outcome, ComparisonList::Outcome::Rows);
        // Two partners make two rows of one target row; the fixture lists it once. N1 is named
        // by its SKU code, as it has no main code.
        QStringList named;
        for (const ListRow &row : result.rows)
            named << (row.cell(ComparisonList::kOuterId).isEmpty()
                          ? row.cell(ComparisonList::kOuterIdSku).section(u'-', 0, 0)
                          : row.cell(ComparisonList::kOuterId)) +
                         (row.checked ? QStringLiteral(":1") : QStringLiteral(":0"));
        const QString shown =
            named.join(u',').replace(QStringLiteral("A6:0,A6:0"), QStringLiteral("A6:0"));
        QCOMPARE(shown, rows);
        QCOMPARE(ComparisonList::shownText(int(result.rows.size())),
                 QStringLiteral(" 当前显示共 %1 项").arg(result.rows.size()));
        const bool customList =
            query.mode == ComparisonMode::PriceList || query.mode == ComparisonMode::StockList;
        for (const ListRow &row : result.rows) {
            const bool number = row.cell(ComparisonList::kSourceNum) != QLatin1String("abc");
            // No row listed, and so none ticked, whose paired source row contradicts the view.
            const QString status =
                sourceStatus.value(row.cell(ComparisonList::kSourceNum0)).trimmed().toLower();
            const bool targetOnSale = row.cell(ComparisonList::kStatus) == QStringLiteral("销售中");
            if (mode == int(ComparisonMode::SourceDelisted)) {
                QCOMPARE(status, QStringLiteral("instock"));
                QVERIFY(!row.checked || targetOnSale);
            } else if (mode == int(ComparisonMode::TargetDelistedOnSale)) {
                QCOMPARE(status, QStringLiteral("onsale"));
                QVERIFY(!targetOnSale);
            } else if (update == int(StockUpdate::Incremental) && !customList) {
                QCOMPARE(ComparisonList::differs(row, query), row.checked || !number);
            } else if (row.checked) {
                QVERIFY(ComparisonList::differs(row, query));
            }
        }
        if (mode == int(ComparisonMode::All)) {
            // A non-number shows as stored, in red.
            for (const ListRow &row : result.rows) {
                if (row.cell(ComparisonList::kOuterId) == QLatin1String("A4")) {
                    QCOMPARE(row.cell(ComparisonList::kSourceNum), QStringLiteral("abc"));
                    QVERIFY(ComparisonList::differs(row, query));
                }
            }
        }
    }

    // "仅显示源价格大于/小于目标价格" compare the target price with the source price after the
    // price formula: the value the 源价格 column shows.
    void priceViewsCompareTheShownSourcePrice_data()
    {
        QTest::addColumn<bool>("formula");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("rows"); // code:source price shown
        QTest::newRow("dearer, no formula")
            << false << int(ComparisonMode::SourceDearer) << "P3:11";
        QTest::newRow("cheaper, no formula")
            << false << int(ComparisonMode::SourceCheaper) << "P1:9,P2:9.5";
        // × 1.1 - 0.50: 9 → 9.4, 9.5 → 9.95, 10 → 10.5, 11 → 11.6.
        QTest::newRow("dearer, formula")
            << true << int(ComparisonMode::SourceDearer) << "P3:11.6,P4:10.5";
        QTest::newRow("cheaper, formula")
            << true << int(ComparisonMode::SourceCheaper) << "P1:9.4,P2:9.95";
    }
    void priceViewsCompareTheShownSourcePrice()
    {
        QFETCH(bool, formula);
        QFETCH(int, mode);
        QFETCH(QString, rows);
        const QList<QPair<QString, QString>> prices = {
            {QStringLiteral("P1"), QStringLiteral("9")},
            {QStringLiteral("P2"), QStringLiteral("9.5")},
            {QStringLiteral("P3"), QStringLiteral("11")},
            {QStringLiteral("P4"), QStringLiteral("10")}};
        for (const auto &[code, price] : prices) {
            insert(QStringLiteral("TB_Object"), target(code, 1, 10));
            insert(QStringLiteral("TB_Source"), source(code, 1, price));
        }
        ComparisonQuery query = allRows(0);
        query.mode = ComparisonMode(mode);
        if (formula)
            query.formulas.price = {true, 110, -50, PriceRounding::Cent};
        const auto result = build(query);
        QStringList shown;
        for (const ListRow &row : result.rows)
            shown << row.cell(ComparisonList::kOuterId) + QLatin1Char(':') +
                         row.cell(ComparisonList::kSourcePrice);
        shown.sort();
        QCOMPARE(shown.join(u','), rows);
    }

    // With formulas on, the rows the difference filters list are exactly the rows shown as
    // differing, and every ticked row is one of them.
    void filtersAndTicksAgree_data()
    {
        QTest::addColumn<QString>("multiplier");
        QTest::addColumn<int>("addend");
        QTest::addColumn<bool>("nearest");
        QTest::newRow("1.5 +0 nearest") << "1.5" << 0 << true;
        QTest::newRow("1.5 -1 drop") << "1.5" << -1 << false;
        QTest::newRow("0.5 +0 nearest") << "0.5" << 0 << true;
        QTest::newRow("-1 +3 nearest") << "-1" << 3 << true;
        QTest::newRow("0.29 +0 drop") << "0.29" << 0 << false;
    }
    void filtersAndTicksAgree()
    {
        QFETCH(QString, multiplier);
        QFETCH(int, addend);
        QFETCH(bool, nearest);
        // Quantities around every half of the multipliers above.
        for (int i = 0; i < 40; ++i) {
            const QString code = QStringLiteral("C%1").arg(i);
            insert(QStringLiteral("TB_Object"), target(code, i % 9));
            insert(QStringLiteral("TB_Source"), source(code, i));
        }
        ComparisonQuery query = allRows(0);
        query.formulas.quantity.on = true;
        query.formulas.quantity.multiplier = *ParseFormulaHundredths(multiplier);
        query.formulas.quantity.addend = addend;
        query.formulas.quantity.rounding =
            nearest ? QuantityRounding::Nearest : QuantityRounding::DropFraction;
        const auto all = build(query);
        QCOMPARE(all.rows.size(), size_t(40));
        QStringList red;
        QStringList same;
        for (const ListRow &row : all.rows) {
            const QString key = row.cell(ComparisonList::kOuterId);
            const bool differs = ComparisonList::differs(row, query);
            QCOMPARE(row.checked, differs);
            const bool bothZero = row.cell(ComparisonList::kNum) == QLatin1String("0") &&
                                  row.cell(ComparisonList::kSourceNum) == QLatin1String("0");
            if (differs && !bothZero)
                red << key;
            if (!differs)
                same << key;
        }
        QVERIFY(!red.isEmpty());
        QVERIFY(!same.isEmpty());
        const auto keys = [](const ComparisonList::Result &r) {
            QStringList out;
            for (const ListRow &row : r.rows)
                out << row.cell(ComparisonList::kOuterId);
            return out;
        };
        query.mode = ComparisonMode::Differing;
        QCOMPARE(keys(build(query)), red);
        query.mode = ComparisonMode::Same;
        QCOMPARE(keys(build(query)), same);
    }

    // The formulas as the statement evaluates them equal QuantityFormula and PriceFormula
    // over every value here: halves, negatives, zero, results below zero and past 64 bits.
    void sqlFormulasAgreeWithTheirDefinition()
    {
        const QList<qint64> quantities = {0,
                                          1,
                                          2,
                                          3,
                                          4,
                                          5,
                                          7,
                                          9,
                                          10,
                                          11,
                                          99,
                                          100,
                                          101,
                                          1234,
                                          9999,
                                          123456789,
                                          4611686018427387904LL};
        const QList<QString> prices = {
            QStringLiteral("0"),       QStringLiteral("0.01"), QStringLiteral("0.05"),
            QStringLiteral("0.5"),     QStringLiteral("0.99"), QStringLiteral("1"),
            QStringLiteral("9.9"),     QStringLiteral("9.99"), QStringLiteral("12"),
            QStringLiteral("12.5"),    QStringLiteral("99.5"), QStringLiteral("100.5"),
            QStringLiteral("99999.99")};
        for (int i = 0; i < quantities.size(); ++i) {
            const QString code = QStringLiteral("Q%1").arg(i);
            insert(QStringLiteral("TB_Object"), target(code, 1));
            insert(QStringLiteral("TB_Source"), source(code, quantities.at(i)));
        }
        for (int i = 0; i < prices.size(); ++i) {
            const QString code = QStringLiteral("P%1").arg(i);
            insert(QStringLiteral("TB_Object"), target(code, 1));
            // Bound as text, stored as the money column's number, as the downloads store it.
            insert(QStringLiteral("TB_Source"), source(code, 1, prices.at(i)));
        }
        const QList<qint64> multipliers = {-150, -50, -1, 0, 1, 29, 33, 50, 99, 100, 110, 150, 250};
        const QList<qint64> quantityAddends = {-10, -1, 0, 1, 7};
        const QList<qint64> priceAddends = {-1000, -120, -1, 0, 1, 50, 99};
        int compared = 0;
        for (const qint64 m : multipliers) {
            for (const qint64 s : quantityAddends) {
                for (const auto rounding :
                     {QuantityRounding::Nearest, QuantityRounding::DropFraction}) {
                    ComparisonQuery query = allRows(0);
                    query.formulas.quantity = {true, m, s, rounding};
                    const auto result = build(query);
                    QCOMPARE(result.outcome, ComparisonList::Outcome::Rows);
                    for (const ListRow &row : result.rows) {
                        const QString code = row.cell(ComparisonList::kOuterId);
                        if (!code.startsWith(QLatin1Char('Q')))
                            continue;
                        const qint64 q = quantities.at(code.mid(1).toInt());
                        const auto expected = query.formulas.quantity.apply(q);
                        QCOMPARE(row.cell(ComparisonList::kSourceNum),
                                 expected ? QString::number(*expected) : QString::number(q));
                        ++compared;
                    }
                }
            }
            for (const qint64 s : priceAddends) {
                for (const auto rounding :
                     {PriceRounding::Cent, PriceRounding::Nearest, PriceRounding::DropFraction}) {
                    ComparisonQuery query = allRows(0);
                    query.formulas.price = {true, m, s, rounding};
                    const auto result = build(query);
                    for (const ListRow &row : result.rows) {
                        const QString code = row.cell(ComparisonList::kOuterId);
                        if (!code.startsWith(QLatin1Char('P')))
                            continue;
                        const QString price = prices.at(code.mid(1).toInt());
                        const auto expected = query.formulas.price.applyText(price);
                        QVERIFY(expected);
                        QCOMPARE(row.cell(ComparisonList::kSourcePrice), *expected);
                        ++compared;
                    }
                }
            }
        }
        QCOMPARE(compared, multipliers.size() * (quantityAddends.size() * 2 * quantities.size() +
                                                 priceAddends.size() * 3 * prices.size()));
    }

    void formulasAreOffWhileACustomListDrives()
    {
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A1"), 5, 10));
        insert(QStringLiteral("TB_Source_Stock"),
               {{QStringLiteral("outer_id"), QStringLiteral("A1")},
                {QStringLiteral("color"), QStringLiteral("红")},
                {QStringLiteral("sku"), QStringLiteral("M")},
                {QStringLiteral("num"), 5}});
        insert(QStringLiteral("TB_Source_Price"),
               {{QStringLiteral("outer_id"), QStringLiteral("A1")}, {QStringLiteral("Price"), 10}});
        ComparisonQuery query = allRows(0);
        query.formulas.quantity = {true, 200, 3, QuantityRounding::Nearest};
        query.formulas.price = {true, 200, 100, PriceRounding::Cent};
        query.mode = ComparisonMode::StockList;
        QCOMPARE(rowsText(build(query), ComparisonList::kSourceNum), QStringLiteral("5:0"));
        query.mode = ComparisonMode::PriceList;
        query.priceDifferencesOnly = false;
        QCOMPARE(rowsText(build(query), ComparisonList::kSourcePrice), QStringLiteral("10:0"));
        // The same formulas apply to the downloaded source.
        query.mode = ComparisonMode::All;
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A1"), 5, 10));
        const auto result = build(query);
        QCOMPARE(rowsText(result, ComparisonList::kSourceNum), QStringLiteral("13:1"));
        QCOMPARE(result.rows.front().cell(ComparisonList::kSourcePrice), QStringLiteral("21"));
    }

    // A custom stock list's quantity below 0 is a decrease in the incremental mode, listed
    // and ticked like any other change; in the full mode it is no quantity and stays unticked.
    void negativeStockListQuantity_data()
    {
        QTest::addColumn<int>("update");
        QTest::addColumn<QString>("rows");
        QTest::newRow("full") << int(StockUpdate::Full) << QStringLiteral("-3:0,4:1");
        QTest::newRow("incremental") << int(StockUpdate::Incremental) << QStringLiteral("-3:1,4:1");
    }
    void negativeStockListQuantity()
    {
        QFETCH(int, update);
        QFETCH(QString, rows);
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A1"), 5, 10));
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A2"), 5, 10));
        for (const auto &[code, num] : {std::pair{"A1", -3}, std::pair{"A2", 4}})
            insert(QStringLiteral("TB_Source_Stock"),
                   {{QStringLiteral("outer_id"), QString::fromLatin1(code)},
                    {QStringLiteral("color"), QStringLiteral("红")},
                    {QStringLiteral("sku"), QStringLiteral("M")},
                    {QStringLiteral("num"), num}});
        ComparisonQuery query = allRows(0);
        query.mode = ComparisonMode::StockList;
        query.stockUpdate = StockUpdate(update);
        QCOMPARE(rowsText(build(query), ComparisonList::kSourceNum), rows);
    }

    void priceList_data()
    {
        QTest::addColumn<bool>("differencesOnly");
        QTest::addColumn<QString>("rows");
        // A2 differs; a list price of 0 never ticks; A4's list price is no amount.
        QTest::newRow("differences only") << true << "A2:15:1,A3:0:0,A4:abc:0";
        QTest::newRow("all") << false << "A1:10:0,A2:15:1,A3:0:0,A4:abc:0";
    }
    void priceList()
    {
        QFETCH(bool, differencesOnly);
        QFETCH(QString, rows);
        for (const char *code : {"A1", "A2", "A3", "A4", "A5"})
            insert(QStringLiteral("TB_Object"), target(QString::fromLatin1(code), 1, 10));
        const auto price = [](const char *code, const QVariant &p) {
            insert(QStringLiteral("TB_Source_Price"),
                   {{QStringLiteral("outer_id"), QString::fromLatin1(code)},
                    {QStringLiteral("Price"), p}});
        };
        price("A1", 10);
        price("A2", QStringLiteral("15.00"));
        price("A3", 0);
        price("A4", QStringLiteral("abc"));
        ComparisonQuery query = allRows(0);
        query.mode = ComparisonMode::PriceList;
        query.priceDifferencesOnly = differencesOnly;
        // Never refused for repeated values: the check does not run in this mode.
        for (int i = 0; i < 12; ++i) {
            insert(QStringLiteral("TB_Object"), target(QStringLiteral("D%1").arg(i)));
            insert(QStringLiteral("TB_Object"), target(QStringLiteral("D%1").arg(i)));
        }
        const auto result = build(query);
        QCOMPARE(result.outcome, ComparisonList::Outcome::Rows);
        QStringList out;
        for (const ListRow &row : result.rows) {
            out << row.cell(ComparisonList::kOuterId) + QLatin1Char(':') +
                       row.cell(ComparisonList::kSourcePrice) +
                       (row.checked ? QStringLiteral(":1") : QStringLiteral(":0"));
            QCOMPARE(ComparisonList::differs(row, query),
                     row.cell(ComparisonList::kOuterId) != QLatin1String("A1"));
        }
        QCOMPARE(out.join(QLatin1Char(',')), rows);
    }

    void duplicateCheck_data()
    {
        QTest::addColumn<int>("association");
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("noOuterId");
        QTest::addColumn<bool>("ignoreCheck");
        QTest::addColumn<bool>("codeless");
        QTest::addColumn<bool>("refused");
        QTest::newRow("10 groups pass") << 1 << 10 << false << false << false << false;
        QTest::newRow("11 groups refuse") << 1 << 11 << false << false << false << true;
        QTest::newRow("11 groups ignored") << 1 << 11 << false << true << false << false;
        // The repeated SKU codes sit under different main codes: they repeat only when the
        // main code is not part of the group.
        QTest::newRow("11 across main codes") << 1 << -11 << false << false << false << false;
        QTest::newRow("11 across main codes, no main code")
            << 1 << -11 << true << false << false << true;
        // Rows without the code of the choice (here the SKU code, blank) never pair: their
        // repeats harm nothing.
        QTest::newRow("11 among rows without the code")
            << 1 << 11 << false << false << true << false;
        QTest::newRow("11 among rows without the code, no main code")
            << 1 << 11 << true << false << true << false;
        // The first choice, rows without a main code told apart by their colour.
        QTest::newRow("11 among rows without a main code, choice 0")
            << 0 << 11 << false << false << true << false;
    }
    void duplicateCheck()
    {
        QFETCH(int, association);
        QFETCH(int, groups);
        QFETCH(bool, noOuterId);
        QFETCH(bool, ignoreCheck);
        QFETCH(bool, codeless);
        QFETCH(bool, refused);
        // A pair that is listed unless the list is refused.
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("R")));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("R")));
        for (int i = 0; i < qAbs(groups); ++i) {
            const QString code = QStringLiteral("D%1").arg(i);
            // Without a code: the SKU code blank, the rows told apart by their main code; or,
            // under the first choice, the main code empty, told apart by their colour.
            const Values first =
                !codeless ? target(code)
                : association == 0
                    ? with(with(target(QStringLiteral("")), QStringLiteral("color"), code),
                           QStringLiteral("outer_id_sku"), QStringLiteral(""))
                    : with(target(code), QStringLiteral("outer_id_sku"), QStringLiteral(" "));
            insert(QStringLiteral("TB_Object"), first);
            insert(QStringLiteral("TB_Object"),
                   groups < 0 ? with(target(QString(code + QStringLiteral("b"))),
                                     QStringLiteral("outer_id_sku"),
                                     QString(code + QStringLiteral("-红-M")))
                              : first);
            insert(QStringLiteral("TB_Source"), source(code));
        }
        // Repeats in another account do not count.
        for (int i = 0; i < 5; ++i) {
            insert(QStringLiteral("TB_Object"),
                   with(target(QStringLiteral("E")), QStringLiteral("UserID"),
                        QStringLiteral("other")));
        }
        ComparisonQuery query = allRows(association);
        query.noOuterId = noOuterId;
        query.ignoreCheck = ignoreCheck;
        const auto result = build(query);
        QCOMPARE(result.outcome, refused ? ComparisonList::Outcome::TooManyDuplicates
                                         : ComparisonList::Outcome::Rows);
        QCOMPARE(result.rows.empty(), refused);
        if (!ignoreCheck)
            QCOMPARE(result.duplicateGroups, codeless                  ? 0
                                             : groups > 0 || noOuterId ? qAbs(groups)
                                                                       : 0);
    }

    void uniqueOnlyDropsRepeatedValues()
    {
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A1")));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A1"), 5));
        // Repeated among the target rows.
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A2")));
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A2")));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A2"), 5));
        // Repeated among the source rows, letter case aside.
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A3")));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A3"), 5));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("a3"), 5));
        // Repeated only in another account: still unique here.
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A4")));
        insert(QStringLiteral("TB_Object"),
               with(target(QStringLiteral("A4")), QStringLiteral("UserID"), QStringLiteral("x")));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A4"), 5));
        // Same main code, another colour: a different value.
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A5")));
        insert(QStringLiteral("TB_Object"),
               with(target(QStringLiteral("A5")), QStringLiteral("color"), QStringLiteral("蓝")));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A5"), 5));

        ComparisonQuery query = allRows(0);
        query.uniqueOnly = true;
        QCOMPARE(rowsText(build(query), ComparisonList::kOuterId),
                 QStringLiteral("A1:1,A4:1,A5:1"));
        query.uniqueOnly = false;
        query.ignoreCheck = true;
        QCOMPARE(build(query).rows.size(), size_t(7));
    }

    void keywordAndAccountsChangeNoStatement_data()
    {
        QTest::addColumn<bool>("searchOnly");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("codes");
        QTest::newRow("percent is a percent") << false << 0 << "100%"
                                              << "K1";
        QTest::newRow("underscore is an underscore") << false << 0 << "a_b"
                                                     << "K2";
        QTest::newRow("quote") << false << 0 << "it's"
                               << "K3";
        QTest::newRow("semicolon and comment") << false << 0 << "x'; delete from TB_Object; --"
                                               << "";
        QTest::newRow("empty lists all") << false << 0 << ""
                                         << "K1,K2,K3,K4";
        QTest::newRow("any field: sku id") << false << 0 << "77"
                                           << "K4";
        QTest::newRow("search only: pattern as typed") << true << 0 << "100%"
                                                       << "K1";
        QTest::newRow("search only: underscore wildcard") << true << 0 << "a_b%"
                                                          << "K2,K4";
        QTest::newRow("search only: whole value") << true << 0 << "100"
                                                  << "";
        QTest::newRow("search only: empty finds empty") << true << 6 << ""
                                                        << "K4";
        // An empty keyword box gives a null text, which must not bind as NULL.
        QTest::newRow("search only: null finds empty") << true << 6 << QString() << "K4";
        QTest::newRow("search only: SKU code field") << true << 4 << "sk-k3"
                                                     << "K3";
        QTest::newRow("search only: SKU code is not SKU id") << true << 4 << "77"
                                                             << "";
    }
    void keywordAndAccountsChangeNoStatement()
    {
        QFETCH(bool, searchOnly);
        QFETCH(int, field);
        QFETCH(QString, keyword);
        QFETCH(QString, codes);
        const auto row = [](const char *code, const char *title, const char *skuCode,
                            const char *skuId, const char *oldcode) {
            const QString c = QString::fromLatin1(code);
            Values v = target(c);
            v = with(v, QStringLiteral("title"), QString::fromUtf8(title));
            v = with(v, QStringLiteral("outer_id_sku"), QString::fromLatin1(skuCode));
            v = with(v, QStringLiteral("sku_id"), QString::fromLatin1(skuId));
            v = with(v, QStringLiteral("oldcode"), QString::fromLatin1(oldcode));
            insert(QStringLiteral("TB_Object"), v);
            Values s = source(c);
            s = with(s, QStringLiteral("outer_id_sku"), QString::fromLatin1(skuCode));
            insert(QStringLiteral("TB_Source"), s);
        };
        row("K1", "100% 棉", "SK-K1", "1", "H1");
        row("K2", "a_b 衬衫", "SK-K2", "2", "H2");
        row("K3", "it's 外套", "SK-K3", "3", "H3");
        row("K4", "axb 裤", "SK-K4", "77", "");
        const QString before = scalar(QStringLiteral("select count(*) from TB_Object"));

        ComparisonQuery query = allRows(0);
        query.searchOnly = searchOnly;
        query.field = field;
        query.keyword = keyword;
        // A name with a quote and a blank after the comma still finds the shop.
        query.accounts = QStringLiteral("o'x;--, shop");
        const auto result = build(query);
        QCOMPARE(result.outcome, ComparisonList::Outcome::Rows);
        QStringList shown;
        for (const ListRow &r : result.rows)
            shown << r.cell(ComparisonList::kOuterId);
        QCOMPARE(shown.join(QLatin1Char(',')), codes);
        QVERIFY(!result.statement.contains(QLatin1String("o'x")));
        QVERIFY(!result.statement.contains(QLatin1String("delete")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object")), before);
    }

    // Every choice and source table joins by index: the outer table is read through the
    // account's index, the source table only ever searched.
    void plansSearchTheSourceByIndex_data()
    {
        QTest::addColumn<int>("association");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("uniqueOnly");
        for (int choice = 0; choice < 9; ++choice) {
            for (const bool unique : {false, true}) {
                QTest::addRow("%d source%s", choice, unique ? " unique" : "")
                    << choice << int(ComparisonMode::Differing) << unique;
                QTest::addRow("%d stock list%s", choice, unique ? " unique" : "")
                    << choice << int(ComparisonMode::StockList) << unique;
            }
        }
        QTest::newRow("price list") << 0 << int(ComparisonMode::PriceList) << false;
        QTest::newRow("source delisted") << 0 << int(ComparisonMode::SourceDelisted) << false;
    }
    void plansSearchTheSourceByIndex()
    {
        QFETCH(int, association);
        QFETCH(int, mode);
        QFETCH(bool, uniqueOnly);
        // Enough rows that the planner's statistics prefer what a real shop would.
        QSqlDatabase db = Database::connection();
        QVERIFY(db.transaction());
        for (int i = 0; i < 300; ++i) {
            const QString code = QStringLiteral("P%1").arg(i % 150);
            insert(QStringLiteral("TB_Object"), with(target(code), QStringLiteral("UserID"),
                                                     i % 3 ? kShop : QStringLiteral("x")));
            insert(QStringLiteral("TB_Source"), source(code));
            insert(QStringLiteral("TB_Source_Stock"),
                   {{QStringLiteral("outer_id"), code},
                    {QStringLiteral("color"), QStringLiteral("红")},
                    {QStringLiteral("sku"), QStringLiteral("M")},
                    {QStringLiteral("outer_id_sku"), QString(code + QStringLiteral("-红-M"))},
                    {QStringLiteral("oldcode"), QString(QStringLiteral("H-") + code)},
                    {QStringLiteral("num"), i}});
            insert(QStringLiteral("TB_Source_Price"),
                   {{QStringLiteral("outer_id"), code}, {QStringLiteral("Price"), i}});
        }
        QVERIFY(db.commit());
        exec(QStringLiteral("analyze"));
        ComparisonQuery query = allRows(association);
        query.mode = ComparisonMode(mode);
        query.uniqueOnly = uniqueOnly;
        query.keyword = QStringLiteral("x");
        query.formulas.quantity = {true, 150, 1, QuantityRounding::Nearest};
        const QStringList lines = plan(query);
        const QString text = lines.join(QLatin1Char('\n'));
        QVERIFY2(!text.contains(QLatin1String("<error")), qPrintable(text));
        QVERIFY2(
            text.contains(QRegularExpression(QStringLiteral("SEARCH a USING INDEX IX_Object_10"))),
            qPrintable(text));
        QVERIFY2(
            text.contains(QRegularExpression(QStringLiteral("SEARCH b USING (COVERING )?INDEX"))),
            qPrintable(text));
        for (const QString &line : lines) {
            for (const char *alias : {"b", "u", "o"}) {
                QVERIFY2(!line.startsWith(QStringLiteral("SCAN %1").arg(QLatin1String(alias))),
                         qPrintable(text));
            }
        }
        if (uniqueOnly) {
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("SEARCH u USING"))),
                     qPrintable(text));
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("SEARCH o USING"))),
                     qPrintable(text));
        }
    }

    void loaderDeliversTheNewestOnly()
    {
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A1"), 1));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A1"), 2));
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A2"), 3));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A2"), 3));

        ComparisonLoader loader(dbPath());
        QSignalSpy spy(&loader, &ComparisonLoader::loaded);
        QVERIFY(!loader.isLoading());
        ComparisonQuery all = allRows(0);
        const quint64 first = loader.load(all);
        ComparisonQuery differing = allRows(0);
        differing.mode = ComparisonMode::Differing;
        const quint64 second = loader.load(differing);
        QVERIFY(second > first);
        QVERIFY(loader.isLoading());
        QVERIFY(spy.wait(10000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).value<quint64>(), second);
        const auto result = loadedResult(spy, 0);
        QCOMPARE(rowsText(result, ComparisonList::kOuterId), QStringLiteral("A1:1"));
        QVERIFY(!loader.isLoading());
        // Nothing of the first load follows.
        QTest::qWait(50);
        QCOMPARE(spy.size(), 1);
    }

    // The loader reads the last commit while the program's own connection is writing.
    void loaderReadsBesideAnOpenWrite()
    {
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A1"), 1));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A1"), 2));
        ComparisonLoader loader(dbPath());
        QSignalSpy spy(&loader, &ComparisonLoader::loaded);
        QSqlDatabase db = Database::connection();
        QVERIFY(db.transaction());
        insert(QStringLiteral("TB_Object"), target(QStringLiteral("A2"), 1));
        insert(QStringLiteral("TB_Source"), source(QStringLiteral("A2"), 2));
        loader.load(allRows(0));
        QVERIFY(spy.wait(10000));
        QVERIFY(db.commit());
        const auto result = loadedResult(spy, 0);
        QCOMPARE(result.outcome, ComparisonList::Outcome::Rows);
        QCOMPARE(rowsText(result, ComparisonList::kOuterId), QStringLiteral("A1:1"));
        loader.load(allRows(0));
        QVERIFY(spy.wait(10000));
        QCOMPARE(rowsText(loadedResult(spy, 1), ComparisonList::kOuterId),
                 QStringLiteral("A1:1,A2:1"));
    }

    void loaderReportsAFileItCannotRead()
    {
        const QString path = m_dir.filePath(QStringLiteral("missing/none.db"));
        ComparisonLoader loader(path);
        QSignalSpy spy(&loader, &ComparisonLoader::loaded);
        loader.load(allRows(0));
        QVERIFY(spy.wait(10000));
        const auto result = loadedResult(spy, 0);
        QCOMPARE(result.outcome, ComparisonList::Outcome::Failed);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(result.rows.empty());
    }

    // An older file's NULL codes read as empty after opening, so its rows pair again; the
    // step finds nothing to do the second time.
    void storedNullCodesAreMended()
    {
        Database::close();
        const QString path = m_dir.filePath(QStringLiteral("old/TBData.db"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QSqlDatabase old =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            old.setDatabaseName(path);
            QVERIFY(old.open());
            QSqlQuery q(old);
            for (const char *sql :
                 {"create table TB_Source (Uniqid integer primary key autoincrement, bCheck bit, "
                  "title text, nick text, num_iid text, sku_id text, outer_id text, outer_id_sku "
                  "text, color text, sku text, num integer, price money, approve_status text)",
                  "create table TB_Object (Uniqid integer primary key autoincrement, bcheck bit, "
                  "UserID text, title text, num_iid text, sku_id text, outer_id text, "
                  "outer_id_sku text, color text, sku text, num integer, price money, "
                  "approve_status text)",
                  "insert into TB_Object (UserID, title, outer_id, num, price) "
                  "values ('shop', 'T', 'A1', 1, 10)",
                  "insert into TB_Source (title, outer_id, sku_id, num, price) "
                  "values ('S', 'A1', '', 4, 10)"}) {
                QVERIFY2(q.exec(QString::fromLatin1(sql)), qPrintable(q.lastError().text()));
            }
            old.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        QVERIFY(Database::open(path).ok());
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where color is null or "
                                       "sku is null or outer_id_sku is null or sku_id is null")),
                 QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source where color is null")),
                 QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("select title || num from TB_Object")),
                 QStringLiteral("T1"));
        for (const char *index : {"IX_Object_09", "IX_Object_10", "IX_Source_09",
                                  "IX_Source_Price_01", "IX_Source_Stock_01", "IX_Source_Stock_04"})
            QVERIFY2(IndexExists(Database::connection(), QString::fromLatin1(index)), index);
        QCOMPARE(rowsText(build(allRows(0)), ComparisonList::kSourceNum), QStringLiteral("4:1"));
        const QString before = scalar(QStringLiteral("select group_concat(Uniqid || title) from "
                                                     "TB_Object"));
        Database::close();
        QVERIFY(Database::open(path).ok());
        QCOMPARE(scalar(QStringLiteral("select group_concat(Uniqid || title) from TB_Object")),
                 before);
    }

    void texts()
    {
        QCOMPARE(ComparisonList::searchFields().size(), 7);
        QCOMPARE(ComparisonList::searchFields().at(4), QStringLiteral("SKU商家编码"));
        QVERIFY(ComparisonList::tooManyDuplicatesText().startsWith(
            QStringLiteral("检查到目标店铺过多关联值不是唯一的")));
    }
};

QTEST_GUILESS_MAIN(TestComparison)
#include "test_comparison.moc"
