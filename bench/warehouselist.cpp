// The warehouse tab: one page of 200 warehouse items downloaded from a generated topsim shop,
// then the warehouse list read under each join with 50,000 partner rows (five for each of
// 10,000 warehouse items), with the query plan SQLite chose. Goal: each join <= 100 ms,
// every table searched by an index. Printed, never asserted.
//
//   bench_warehouselist [ITEMS=10000] [RUNS=5]
#include "core/db/database.h"
#include "core/db/sqlhelpers.h"
#include "core/target/warehouse.h"
#include "core/target/warehousedownload.h"
#include "jobtiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace sp;

namespace {

constexpr int kPartnersPerItem = 5;

bool run(QSqlQuery &q, const QString &sql)
{
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// The seller's warehouse rows replaced by `items` coded rows, and five partner rows for each
// code in the price list, the stock list and the address list (kind 0, half of them by the
// second code, every other one on sale).
bool fill(int items)
{
    QSqlDatabase db = Database::connection();
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    for (const char *table :
         {"TB_Object_Inventory", "TB_Source_Price", "TB_Source_Stock", "TB_URL"})
        if (!run(q, QStringLiteral("delete from ") + QLatin1String(table)))
            return false;
    QSqlQuery inv(db), price(db), stock(db), url(db);
    inv.prepare(QStringLiteral("insert into TB_Object_Inventory (title, outer_id, num_iid, nick, "
                               "num, Price, approve_status, list_time, delist_time, "
                               "has_showcase) values (?, ?, ?, ?, 3, '12.5', 'instock', "
                               "'2024-03-01 08:00:00', '2024-03-08 08:00:00', 'false')"));
    price.prepare(QStringLiteral("insert into TB_Source_Price (outer_id, Price) values (?, 1)"));
    stock.prepare(QStringLiteral("insert into TB_Source_Stock (outer_id, color, sku, "
                                 "outer_id_sku, num) values (?, '', ?, '', 1)"));
    url.prepare(QStringLiteral("insert into TB_URL (Tag, outer_id, outer_id2, approve_status) "
                               "values (0, ?, ?, ?)"));
    for (int i = 0; i < items; ++i) {
        const QString code = QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0'));
        inv.addBindValue(QStringLiteral("基准测试商品 %1").arg(code));
        inv.addBindValue(code);
        inv.addBindValue(QString::number(20000000 + i));
        inv.addBindValue(bench::kGeneratedSeller);
        if (!inv.exec())
            return false;
        for (int p = 0; p < kPartnersPerItem; ++p) {
            price.addBindValue(code);
            stock.addBindValue(code);
            stock.addBindValue(QString::number(p));
            const bool second = (i + p) % 2 == 1;
            url.addBindValue(second ? QStringLiteral("X") : code);
            url.addBindValue(second ? code : QString());
            url.addBindValue(p % 2 == 0 ? QStringLiteral("onsale") : QStringLiteral("instock"));
            if (!price.exec() || !stock.exec() || !url.exec())
                return false;
        }
    }
    return db.commit();
}

void printPlan(const WarehouseQuery &query)
{
    QVariantList binds;
    const QString sql = WarehouseList::statement(query, &binds);
    QSqlQuery q(Database::connection());
    if (!ExecBound(q, QStringLiteral("explain query plan ") + sql, binds))
        return;
    while (q.next())
        std::printf("    plan: %s\n", qPrintable(q.value(3).toString()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    const auto sim = bench::startGeneratedShop(
        dir, {QStringLiteral("--items"), QStringLiteral("1000"), QStringLiteral("--warehouse"),
              QStringLiteral("800"), QStringLiteral("--skus-per-item"), QStringLiteral("0")});
    if (!sim)
        return 1;
    WarehouseDownloadJob download;
    download.setPage(QString(), 1, 200);
    const auto downloadMs = bench::timeJob(
        download, test::SimContext(*sim, bench::kGeneratedSession, bench::kGeneratedSeller));
    if (!downloadMs)
        return 1;
    std::printf("download of one page: %d items in %lld ms\n", download.storedItems(),
                static_cast<long long>(*downloadMs));

    if (!fill(items)) {
        std::fprintf(stderr, "filling the tables failed\n");
        return 1;
    }
    std::printf("warehouse list over %d items, %d partner rows per join (median of %d):\n", items,
                items * kPartnersPerItem, runs);
    const QList<QPair<const char *, WarehouseJoin>> joins = {
        {"all", WarehouseJoin::All},
        {"price list", WarehouseJoin::PriceList},
        {"stock list", WarehouseJoin::StockList},
        {"addresses", WarehouseJoin::SourceUrls}};
    for (const auto &[name, join] : joins) {
        QSqlDatabase db = Database::connection();
        WarehouseQuery query;
        query.join = join;
        query.nick = bench::kGeneratedSeller;
        std::vector<qint64> times;
        size_t rows = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            const WarehouseList::Result result =
                WarehouseList::load(db, query, QDateTime::currentDateTime());
            times.push_back(t.elapsed());
            if (!result.ok) {
                std::fprintf(stderr, "%s: %s\n", name, qPrintable(result.error));
                return 1;
            }
            rows = result.rows.size();
        }
        std::sort(times.begin(), times.end());
        std::printf("  %-10s %7zu rows %5lld ms (goal <= 100 ms)\n", name, rows,
                    static_cast<long long>(times[times.size() / 2]));
        printPlan(query);
    }
    Database::close();
    return 0;
}
