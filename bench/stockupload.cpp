// Times the stock upload against a generated shop: ROWS rows (items without SKUs, one
// taobao.item.quantity.update each, full mode) with the real 200 ms pause between an answer
// and the next call, then the same calls through a bare client (the shop's answer times).
// Goal: job <= 1.05 x ROWS x (answer + 200 ms).
//
//   bench_stockupload [ROWS=1000]
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/stockuploadjob.h"
#include "jobtiming.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdlib>

using namespace sp;

namespace {

// Downloads the shop's items, then sets every item's quantity one higher and prints the
// figures.
bool run(const TopContext &context)
{
    if (!bench::downloadTarget(context))
        return false;

    QList<StockUploadRow> input;
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("select Uniqid, num_iid, num from TB_Object where UserID = '%1' "
                          "order by Uniqid")
               .arg(bench::kGeneratedSeller));
    while (q.next())
        input.append({bench::kGeneratedSeller, q.value(0).toString(), q.value(1).toString(),
                      QString(), q.value(2).toString(),
                      QString::number(q.value(2).toLongLong() + 1)});
    q = QSqlQuery();
    StockUploadJob job;
    job.setMode(StockUpdate::Full);
    job.setRows(input);
    const std::optional<qint64> jobMs = bench::timeJob(job, context);
    if (!jobMs)
        return false;
    // Full mode: sending the same quantities again changes nothing.
    const qint64 rawMs =
        bench::timeBareRequests(TopJobKind::StockUpload, context, int(input.size()), [&](int n) {
            const StockUploadRow &r = input.at(n - 1);
            TopRequest t(StockUploadJob::methodName(), TopRequest::Session::Seller);
            t.add(QStringLiteral("num_iid"), r.numIid)
                .add(QStringLiteral("quantity"), r.source)
                .add(QStringLiteral("type"), QStringLiteral("1"));
            return t;
        });
    bench::printPacedRatio("stock upload", input.size(), *jobMs, rawMs);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    return bench::runOnGeneratedShop(argc > 1 ? std::atoi(argv[1]) : 1000, run);
}
