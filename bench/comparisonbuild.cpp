// Times building the comparison list over 50,000 paired SKUs (association choice 0, both
// formulas on, the uniqueness check on) against the sqlite3 program running the same two
// statements with the same values on the same file, in the same run. Goal: ratio <= 1.5.
//
// The rows follow the generated benchmark shops of topsim (--generate): items of five sizes in
// one colour, both shops sharing codes, colours, sizes and article numbers, quantities that
// differ between the shops for part of the SKUs.
//
//   bench_comparisonbuild [ITEMS=10000] [RUNS=5]
#include "core/db/database.h"
#include "core/target/comparison.h"
#include "core/target/comparisonloader.h"

#include "sqlitecli.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace sp;
using sp::bench::cliScript;
using sp::bench::median;

namespace {

const char *const kColours[] = {"白色", "黑色", "红色", "蓝色", "灰色", "粉色", "绿色", "黄色"};
const char *const kSizes[] = {"S", "M", "L", "XL", "XXL"};
const QString kSeller = QStringLiteral("bench-seller");

bool fill(int items)
{
    QSqlDatabase db = Database::connection();
    if (!db.transaction())
        return false;
    QSqlQuery source(db);
    QSqlQuery target(db);
    source.prepare(QStringLiteral(
        "insert into TB_Source (title, nick, num_iid, sku_id, outer_id, outer_id_sku, color, sku, "
        "num, price, approve_status, sku_properties, oldcode) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    target.prepare(QStringLiteral(
        "insert into TB_Object (UserID, title, num_iid, sku_id, outer_id, outer_id_sku, color, "
        "sku, num, price, approve_status, sku_properties, oldcode, bcheck) "
        "values (?,?,?,?,?,?,?,?,?,?,?,?,?,1)"));
    for (int i = 0; i < items; ++i) {
        const QString code = QStringLiteral("B%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString colour = QString::fromUtf8(kColours[i % 8]);
        const QString title = QStringLiteral("基准测试商品 %1 %2").arg(code, colour);
        const QString price = QString::number(50 + i % 200) + QStringLiteral(".00");
        for (int s = 0; s < 5; ++s) {
            const QString size = QLatin1String(kSizes[s]);
            const QString props = QStringLiteral("1627207:%1:颜色分类:%2;20509:%3:尺码:%4")
                                      .arg(28320 + i % 8)
                                      .arg(colour)
                                      .arg(28314 + s)
                                      .arg(size);
            const QVariantList common = {title,
                                         QString::number(10000000 + i),
                                         QString::number((10000000LL + i) * 10 + s),
                                         code,
                                         QString(code + QLatin1Char('-') + size),
                                         colour,
                                         size};
            source.addBindValue(common.at(0));
            source.addBindValue(QStringLiteral("bench-supplier"));
            for (int c = 1; c < common.size(); ++c)
                source.addBindValue(common.at(c));
            source.addBindValue((i * 7 + s * 3 + 1) % 50);
            source.addBindValue(price);
            source.addBindValue(QStringLiteral("onsale"));
            source.addBindValue(props);
            source.addBindValue(code);
            target.addBindValue(kSeller);
            for (const QVariant &v : common)
                target.addBindValue(v);
            target.addBindValue((i * 7 + s * 3 + (i % 3 == 0 ? 2 : 1)) % 50);
            target.addBindValue(price);
            target.addBindValue(QStringLiteral("onsale"));
            target.addBindValue(props);
            target.addBindValue(code);
            if (!source.exec() || !target.exec()) {
                std::fprintf(stderr, "insert failed: %s %s\n",
                             qPrintable(source.lastError().text()),
                             qPrintable(target.lastError().text()));
                db.rollback();
                return false;
            }
        }
    }
    return db.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    const QString path = bench::openBenchDatabase(dir);
    if (path.isEmpty())
        return 1;
    QElapsedTimer t;
    t.start();
    if (!fill(items))
        return 1;
    QSqlQuery(Database::connection()).exec(QStringLiteral("analyze"));
    std::printf("filled %d target and %d source SKUs in %lld ms\n", items * 5, items * 5,
                static_cast<long long>(t.elapsed()));

    ComparisonQuery query;
    query.association = 0;
    query.accounts = kSeller;
    query.formulas.quantity = {true, 150, 1, QuantityRounding::Nearest};
    query.formulas.price = {true, 110, 0, PriceRounding::Cent};

    const QString sqlite3 = bench::findSqlite3("only build() is timed");
    for (const ComparisonMode mode : {ComparisonMode::All, ComparisonMode::Differing}) {
        query.mode = mode;
        const char *name = mode == ComparisonMode::All ? "all rows" : "differing rows";
        const QString scriptPath = dir.filePath(QStringLiteral("statements.sql"));
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        script.write(cliScript({ComparisonList::duplicateStatement(query),
                                ComparisonList::mainStatement(query)})
                         .toUtf8());
        script.close();

        // Each run times build() and then the sqlite3 program, so that both meet the same
        // load of the machine; the first run only warms the caches.
        ComparisonList list(Database::connection());
        std::vector<double> ours;
        std::vector<double> cli;
        size_t rows = 0;
        for (int i = 0; i <= runs; ++i) {
            t.restart();
            const auto result = list.build(query);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (result.outcome != ComparisonList::Outcome::Rows) {
                std::fprintf(stderr, "build failed: %s\n", qPrintable(result.error));
                return 1;
            }
            rows = result.rows.size();
            if (i > 0)
                ours.push_back(ms);
            if (sqlite3.isEmpty())
                continue;
            QProcess p;
            p.setStandardInputFile(scriptPath);
            t.restart();
            p.start(sqlite3, {path});
            p.waitForFinished(120000);
            const double cliMs = double(t.nsecsElapsed()) / 1e6;
            if (p.exitCode() != 0 || !p.readAllStandardError().isEmpty()) {
                std::fprintf(stderr, "sqlite3 failed\n");
                return 1;
            }
            if (i > 0)
                cli.push_back(cliMs);
        }
        std::printf("%s: %zu rows; build() median %.1f ms over %d runs\n", name, rows, median(ours),
                    runs);
        if (!cli.empty())
            std::printf("%s: sqlite3 program median %.1f ms; ratio %.2f (goal <= 1.5)\n", name,
                        median(cli), median(ours) / median(cli));

        // The loader: the same build on its own connection and thread, delivered here.
        ComparisonLoader loader(path);
        QEventLoop loop;
        QObject::connect(&loader, &ComparisonLoader::loaded, &loop, &QEventLoop::quit);
        t.restart();
        loader.load(query);
        loop.exec();
        std::printf("%s: loader, load to delivery on a fresh connection %.1f ms\n", name,
                    double(t.nsecsElapsed()) / 1e6);
    }
    Database::close();
    return 0;
}
