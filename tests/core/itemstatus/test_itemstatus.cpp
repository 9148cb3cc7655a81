// The item state every list shows: one rule, the same text in each list for the same stored
// approve_status.
#include "core/base/itemstatus.h"
#include "core/db/database.h"
#include "core/source/addresslist.h"
#include "core/source/sourcelist.h"
#include "core/target/comparison.h"
#include "core/target/targetviewer.h"
#include "core/target/warehouse.h"
#include "dbtests.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace sp;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// approve_status as stored -> what the lists show.
struct Case
{
    const char *stored;
    bool onSale;
};
const Case kCases[] = {
    {"onsale", true},    {"ONSALE", true},      {"OnSale", true},
    {" onsale\t", true}, {"\r\nonsale ", true}, {"instock", false},
    {"INSTOCK", false},  {"", false},           {"on sale", false},
    {"onsale.", false},  {"deleted", false},    {"\xe3\x80\x80onsale", false}, // U+3000 is kept
};

// Each list's rows keyed by the row's title: its status cell.
template <class Rows, class Title, class Status>
std::map<QString, QString> byTitle(const Rows &rows, Title title, Status status)
{
    std::map<QString, QString> out;
    for (const auto &r : rows)
        out[title(r)] = status(r);
    return out;
}

} // namespace

class TestItemStatus final : public QObject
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

    void rule_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("onSale");
        for (const Case &c : kCases)
            QTest::newRow(c.stored) << u(c.stored) << c.onSale;
    }
    void rule()
    {
        QFETCH(QString, stored);
        QFETCH(bool, onSale);
        QCOMPARE(IsOnSale(stored), onSale);
        QCOMPARE(ApproveStatusText(stored), onSale ? u("销售中") : u("已下架"));
        QCOMPARE(OnSaleText(onSale), ApproveStatusText(stored));
    }

    // The source list, the comparison list, the warehouse list, the target viewer and the
    // address list show the same text for the same stored value (the address list leaves a
    // never-downloaded address blank).
    void everyListShowsTheSameText()
    {
        using test::exec;
        const QString group = test::scalar(u("select Uniqid from TB_Groups where Tag = 0"));
        QVERIFY(group != u("<none>"));
        int i = 0;
        for (const Case &c : kCases) {
            const QString n = QString::number(++i);
            const QString status = u(c.stored).replace(QLatin1Char('\''), u("''"));
            exec(u("insert into TB_URL (Tag, uGroup, bCheck, outer_id, num_iid, title, "
                   "detail_url, approve_status, nick) values (0, %1, 1, 'C%2', '%2', 'T%2', '', "
                   "'%3', 's')")
                     .arg(group, n, status));
            exec(u("insert into TB_Source (title, outer_id, color, sku, outer_id_sku, num_iid, "
                   "sku_id, num, price, approve_status) values ('T%1', 'C%1', 'c', 's', 'K%1', "
                   "'%1', '%1', 1, 1, '%2')")
                     .arg(n, status));
            exec(u("insert into TB_Object (UserID, title, outer_id, color, sku, outer_id_sku, "
                   "num_iid, sku_id, num, price, approve_status) values ('u', 'T%1', 'C%1', 'c', "
                   "'s', 'K%1', '%1', '%1', 1, 1, '%2')")
                     .arg(n, status));
            exec(u("insert into TB_Object_Inventory (title, outer_id, num_iid, approve_status, "
                   "nick) values ('T%1', 'C%1', '%1', '%2', 'u')")
                     .arg(n, status));
        }
        QSqlDatabase db = Database::connection();

        SourceQuery sq;
        sq.filter = SourceFilter::All;
        QString error;
        const auto source = byTitle(
            SourceList(db).rows(sq, &error), [](const ListRow &r) { return r.caption; },
            [](const ListRow &r) { return r.cell(SourceList::kStatus); });
        QVERIFY2(error.isEmpty(), qPrintable(error));

        ComparisonQuery cq;
        cq.mode = ComparisonMode::All;
        cq.accounts = u("u");
        const ComparisonList::Result built = ComparisonList(db).build(cq);
        QVERIFY2(built.outcome == ComparisonList::Outcome::Rows, qPrintable(built.error));
        const auto comparison = byTitle(
            built.rows, [](const ListRow &r) { return r.cell(ComparisonList::kTitle); },
            [](const ListRow &r) { return r.cell(ComparisonList::kStatus); });

        WarehouseQuery wq;
        wq.nick = u("u");
        const WarehouseList::Result stored =
            WarehouseList::load(db, wq, QDateTime::currentDateTime());
        QVERIFY2(stored.ok, qPrintable(stored.error));
        const auto warehouse = byTitle(
            stored.rows, [](const ListRow &r) { return r.caption; },
            [](const ListRow &r) { return r.cell(WarehouseList::kStatus); });

        TargetViewerQuery vq;
        vq.accounts = u("u");
        const auto viewer = byTitle(
            TargetViewer(db).rows(vq, &error),
            [](const ListRow &r) { return r.cell(TargetViewer::kTitle); },
            [](const ListRow &r) { return r.cell(TargetViewer::kStatus); });
        QVERIFY2(error.isEmpty(), qPrintable(error));

        const auto addresses = byTitle(
            AddressList(db, ListKind::Source).rows({}, &error),
            [](const AddressRow &r) { return r.title; },
            [](const AddressRow &r) { return r.status; });
        QVERIFY2(error.isEmpty(), qPrintable(error));

        i = 0;
        for (const Case &c : kCases) {
            const QString title = u("T") + QString::number(++i);
            const QString expected = ApproveStatusText(u(c.stored));
            const QByteArray where = QByteArray("stored '") + c.stored + "'";
            QVERIFY2(source.count(title) && comparison.count(title) && warehouse.count(title) &&
                         viewer.count(title) && addresses.count(title),
                     where.constData());
            QVERIFY2(source.at(title) == expected, where.constData());
            QVERIFY2(comparison.at(title) == expected, where.constData());
            QVERIFY2(warehouse.at(title) == expected, where.constData());
            QVERIFY2(viewer.at(title) == expected, where.constData());
            const QString address = *c.stored ? expected : QString();
            QVERIFY2(addresses.at(title) == address, where.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestItemStatus)
#include "test_itemstatus.moc"
