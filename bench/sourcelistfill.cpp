// Loads the source list from a database of 50,000 source rows and 50,000 target rows under
// every filter and search, the way the source tab does (query, rows, model reset), and prints
// how long each takes; then fills 100,000 rows and prints the peak resident memory. Each load
// should stay well under a second, and the 100,000-row list under 150 MB.
#include "core/db/database.h"
#include "core/source/association.h"
#include "core/source/sourcelist.h"
#include "gui/lists/listview.h"
#include "guiprobe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>

using namespace sp;

namespace {

const QStringList kColours = {
    QStringLiteral("红色"), QStringLiteral("蓝色"), QStringLiteral("白色"), QStringLiteral("黑色"),
    QStringLiteral("米白"), QStringLiteral("卡其"), QStringLiteral("灰色"), QStringLiteral("粉色")};
const QStringList kSizes = {QStringLiteral("尺码:S"), QStringLiteral("尺码:M"),
                            QStringLiteral("尺码:L"), QStringLiteral("尺码:XL"),
                            QStringLiteral("尺码:XXL")};

// `rows` rows of 20 SKUs per item; the target shop has every other item, with codes in
// another letter case.
bool fill(const QString &table, int rows, int offset, bool target)
{
    QSqlDatabase db = Database::connection();
    db.transaction();
    QSqlQuery q(db);
    // The target table has the account in place of the seller's nick.
    q.prepare(QStringLiteral("insert into %1 (title, outer_id, color, sku, outer_id_sku, oldcode, "
                             "num_iid, sku_id, num, price, approve_status, sku_properties, "
                             "is_fenxiao, %2) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'onsale', ?, "
                             "?, %3)")
                  .arg(table, target ? QStringLiteral("UserID") : QStringLiteral("nick"),
                       target ? QStringLiteral("'u'") : QStringLiteral("'卖家'")));
    for (int i = 0; i < rows; ++i) {
        const int item = (i + offset) / 20;
        const int sku = i % 20;
        const bool noCode = item % 10 == 3;
        QString code =
            noCode ? QString() : QStringLiteral("Mx%1").arg(item, 5, 10, QLatin1Char('0'));
        if (target)
            code = code.toUpper();
        q.addBindValue(QStringLiteral("2026新款女装连衣裙 夏季 款号%1").arg(item));
        q.addBindValue(code);
        q.addBindValue(kColours.at(sku % kColours.size()));
        q.addBindValue(kSizes.at(sku % kSizes.size()));
        q.addBindValue(QStringLiteral("%1-%2").arg(code).arg(sku));
        q.addBindValue(QStringLiteral("H%1").arg(item));
        q.addBindValue(QString::number(520000000000LL + item));
        q.addBindValue(QString::number(3000000000LL + i + offset));
        q.addBindValue(i % 97);
        q.addBindValue(double((i % 5000) / 100.0));
        q.addBindValue(
            QStringLiteral("1627207:28320:颜色分类:%1;20509:28314:%2")
                .arg(kColours.at(sku % kColours.size()), kSizes.at(sku % kSizes.size())));
        q.addBindValue(item % 7 == 0 ? 1 : 0);
        if (!q.exec()) {
            std::printf("insert failed: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

long long load(ListView &view, const SourceQuery &query, int *count)
{
    QElapsedTimer t;
    t.start();
    QString error;
    std::vector<ListRow> rows = SourceList(Database::connection()).rows(query, &error);
    if (!error.isEmpty())
        std::printf("query failed: %s\n", qPrintable(error));
    *count = int(rows.size());
    view.listModel()->setRows(std::move(rows));
    QApplication::processEvents();
    return t.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 50000;
    QTemporaryDir dir;
    const auto opened = Database::open(dir.filePath(QStringLiteral("TBData/TBData.db")));
    if (!opened.ok()) {
        std::printf("open failed: %s\n", qPrintable(opened.message));
        return 1;
    }
    QElapsedTimer t;
    t.start();
    if (!fill(QStringLiteral("TB_Source"), rows, 0, false) ||
        !fill(QStringLiteral("TB_Object"), rows, rows / 2, true))
        return 1;
    std::printf("seeded %d source and %d target rows: %lld ms\n", rows, rows,
                static_cast<long long>(t.elapsed()));

    ListView view(QStringLiteral("_RzListView"));
    QList<ListColumn> columns;
    for (int i = 0; i < 14; ++i)
        columns.append({QStringLiteral("c%1").arg(i), 80});
    view.setColumns(columns);
    view.resize(1200, 700);
    view.show();

    struct Case
    {
        const char *name;
        SourceQuery query;
    };
    std::vector<Case> cases = {
        {"显示所有", {SourceFilter::All}},
        {"仅有商家编码宝贝", {SourceFilter::WithCode}},
        {"仅无商家编码宝贝", {SourceFilter::WithoutCode}},
        {"keyword contains", {SourceFilter::All, false, 6, QStringLiteral("红")}},
        {"仅搜索 货号", {SourceFilter::All, true, 6, QStringLiteral("H1%")}},
        {"仅搜索 SKU商家编码", {SourceFilter::All, true, 4, QStringLiteral("MX00001-1")}},
    };
    for (int a = 0; a < Association::kCount; ++a) {
        SourceQuery q{SourceFilter::MissingInTarget};
        q.association = a;
        cases.push_back({"仅目标店铺没有的宝贝", q});
    }
    bool fast = true;
    for (const Case &c : cases) {
        int count = 0;
        const long long ms = load(view, c.query, &count);
        fast = fast && ms < 1000;
        std::printf("%-28s choice %d: %6d rows in %4lld ms\n", c.name, c.query.association, count,
                    ms);
    }

    // 100,000 rows in the list, loaded once more after a fresh start of the heap's use: what
    // the rows cost on top of the program, and the program's whole memory with them.
    if (!fill(QStringLiteral("TB_Source"), rows, rows, false))
        return 1;
    view.listModel()->clear();
    malloc_trim(0);
    const long before = bench::statusKb("VmRSS:");
    int count = 0;
    const long long ms = load(view, {SourceFilter::All}, &count);
    const long rss = bench::statusKb("VmRSS:");
    std::printf("显示所有 over %d rows: %lld ms; RSS %.1f MB with them, %.1f MB before the load "
                "(the rows: %.1f MB)\n",
                count, ms, rss / 1024.0, before / 1024.0, (rss - before) / 1024.0);
    Database::close();
    return fast && rss - before < 150 * 1024 ? 0 : 2;
}
