// Times the two database steps of the source download on a fresh database file:
// - storing one answer (20 items of 10 SKUs: reading the rows and staging them, beside 50,000
//   source addresses), goal <= 5 % of the 200 ms pause;
// - the completion (TB_Source replaced by 50,000 staged rows, the address refresh of all
//   items, 5,000 custom codes copied, NM 1), goal <= 300 ms.
//
//   bench_sourcestore [ADDRESSES=50000] [ROWS=50000] [CODES=5000]
#include "core/db/database.h"
#include "core/jobs/job.h"
#include "core/source/sourcerows.h"
#include "core/source/sourcestage.h"
#include "core/top/topanswerreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace sp;

namespace {

constexpr qint64 kFirstId = 10000000;

// An answer of `items` items with `skus` SKUs each, from item index `first`.
QString answer(int first, int items, int skus)
{
    QString xml = QStringLiteral("<items_list_get_response><items>");
    for (int i = first; i < first + items; ++i) {
        xml += QStringLiteral("<item><num_iid>%1</num_iid><nick>源店</nick>"
                              "<approve_status>onsale</approve_status><title>夏季新款连衣裙 %2"
                              "</title><outer_id>C%2</outer_id><num>50</num><price>59.90</price>"
                              "<props_name>20000:1:品牌:X;13021751:%2:货号:HH-%2</props_name>"
                              "<property_alias>1627207:28320:米白</property_alias>"
                              "<is_fenxiao>0</is_fenxiao><skus>")
                   .arg(kFirstId + i)
                   .arg(i);
        for (int s = 0; s < skus; ++s)
            xml += QStringLiteral("<sku><sku_id>%1</sku_id><properties>1627207:%2;20509:%3"
                                  "</properties><properties_name>1627207:%2:颜色分类:白色;20509:"
                                  "%3:尺码:S%4</properties_name><quantity>%4</quantity><price>"
                                  "59.90</price><outer_id>C%5-%4</outer_id></sku>")
                       .arg((kFirstId + i) * 100 + s)
                       .arg(28320 + s % 3)
                       .arg(28314 + s)
                       .arg(s)
                       .arg(i);
        xml += QStringLiteral("</skus></item>");
    }
    return xml + QStringLiteral("</items></items_list_get_response>");
}

bool exec(QSqlQuery &q)
{
    if (q.exec())
        return true;
    std::fprintf(stderr, "statement failed: %s\n", qPrintable(q.lastQuery()));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int addresses = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int rows = argc > 2 ? std::atoi(argv[2]) : 50000;
    const int codes = argc > 3 ? std::atoi(argv[3]) : 5000;
    QTemporaryDir dir;
    const auto opened = Database::open(dir.filePath(QStringLiteral("TBData/TBData.db")));
    if (!opened.ok()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.message));
        return 1;
    }
    QSqlDatabase db = Database::connection();

    // The source list: every address without a code yet, so each refresh writes; the first
    // `codes` addresses carry a custom code.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into TB_URL (Tag, uGroup, bCheck, outer_id, outer_id2, "
                             "num_iid, title, detail_url, approve_status, nick) "
                             "values (0, 1, 1, '', ?, ?, '', ?, '', '')"));
    for (int i = 0; i < addresses; ++i) {
        q.addBindValue(i < codes ? QStringLiteral("VD%1").arg(i, 10, 10, QLatin1Char('0'))
                                 : QString());
        q.addBindValue(QString::number(kFirstId + i));
        q.addBindValue(QStringLiteral("http://item.example/%1").arg(i));
        if (!exec(q))
            return 1;
    }
    db.commit();
    const SourceStage stage(db);

    // One answer at a time, as the job stores them, each with the refresh of its items.
    constexpr int kItems = 20;
    constexpr int kSkus = 10;
    const int answers = std::min(50, addresses / kItems);
    QList<TopItemList> lists;
    for (int a = 0; a < answers; ++a) {
        TopItemList list;
        if (!TopAnswerReader::readItemList(answer(a * kItems, kItems, kSkus), list)) {
            std::fprintf(stderr, "the answer could not be read\n");
            return 1;
        }
        lists.append(list);
    }
    QElapsedTimer t;
    qint64 worstNs = 0;
    qint64 totalNs = 0;
    for (const TopItemList &list : std::as_const(lists)) {
        t.start();
        const ItemRows itemRows = ReadItemRows(list, true);
        StageFailure failure;
        if (!stage.append(itemRows.rows, &failure)) {
            std::fprintf(stderr, "%s\n", qPrintable(failure.error));
            return 1;
        }
        const qint64 ns = t.nsecsElapsed();
        worstNs = std::max(worstNs, ns);
        totalNs += ns;
    }
    const double meanMs = totalNs / 1e6 / answers;
    std::printf(
        "store one answer (%d items x %d SKUs) over %d addresses: mean %.2f ms, worst "
        "%.2f ms = %.1f %% / %.1f %% of the %d ms pause (goal <= 5 %%); the address rows are "
        "refreshed in the completion\n",
        kItems, kSkus, addresses, meanMs, worstNs / 1e6, 100.0 * meanMs / Job::kPacingMs,
        100.0 * worstNs / 1e6 / Job::kPacingMs, Job::kPacingMs);

    // The completion: a full stage of `rows` rows replacing as many.
    if (!stage.clear())
        return 1;
    const int skus = 5;
    for (int i = 0; i * skus < rows; i += kItems) {
        TopItemList list;
        TopAnswerReader::readItemList(answer(i, kItems, skus), list);
        StageFailure failure;
        if (!stage.append(ReadItemRows(list, true).rows, &failure)) {
            std::fprintf(stderr, "%s\n", qPrintable(failure.error));
            return 1;
        }
    }
    QSqlQuery fill(db);
    const bool firstRun = qEnvironmentVariableIsSet("SP_BENCH_FIRST_RUN");
    if (!firstRun)
        fill.exec(QStringLiteral("insert into TB_Source (title, nick, num_iid, sku_id, outer_id, "
                                 "outer_id_sku, color, sku, num, price, approve_status, "
                                 "sku_properties, oldcode, is_fenxiao) select title, nick, "
                                 "num_iid, sku_id, outer_id, outer_id_sku, color, sku, num, "
                                 "price, approve_status, sku_properties, oldcode, is_fenxiao "
                                 "from TB_Source_Stage"));
    // Addresses as they stand after a run: codes in place, states known. Between two runs a
    // fifth of the quantities changed.
    fill.exec(QStringLiteral("update TB_URL set outer_id = 'X', approve_status = 'onsale'"));
    fill.exec(QStringLiteral("update TB_Source_Stage set num = num + 1 where Uniqid % 5 = 0"));
    fill.exec(QStringLiteral("update TB_Source set outer_id = coalesce((select outer_id2 from "
                             "TB_URL u where u.Tag = 0 and u.num_iid = TB_Source.num_iid and "
                             "u.outer_id2 <> ''), outer_id)"));
    SourceStage::Swap swap;
    StageFailure failure;
    t.start();
    if (!stage.swapIn(QStringLiteral("2024/05/01 12:00:00"), {}, &swap, &failure)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(failure.error), qPrintable(failure.statement));
        return 1;
    }
    const qint64 swapMs = t.elapsed();
    // The job folds the log into the file after it has shown the new rows.
    t.start();
    fill.exec(QStringLiteral("pragma wal_checkpoint(PASSIVE)"));
    const qint64 checkpointMs = t.elapsed();
    std::printf("%s", firstRun ? "first download, empty TB_Source: " : "");
    std::printf("completion: %d rows of %d items, %d addresses refreshed, %d codes: %lld ms "
                "(goal <= 300 ms)\n",
                swap.rows, swap.items, swap.addressesRefreshed, swap.codes,
                static_cast<long long>(swapMs));
    std::printf("then, once the rows are shown, the log checkpoint: %lld ms\n",
                static_cast<long long>(checkpointMs));
    Database::close();
    return 0;
}
