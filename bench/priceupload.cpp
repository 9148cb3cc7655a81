// Times the price upload against a generated shop: ROWS rows (items without SKUs, one
// taobao.item.price.update each) with the real 200 ms pause between an answer and the next
// call, then the same calls through a bare client (the shop's answer times).
// Goal: job <= 1.05 x ROWS x (answer + 200 ms).
//
//   bench_priceupload [ROWS=1000]
#include "core/base/money.h"
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/priceuploadjob.h"
#include "jobtiming.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdlib>

using namespace sp;

namespace {

// Downloads the shop's items, then uploads every row one cent dearer and prints the figures.
bool run(const TopContext &context)
{
    if (!bench::downloadTarget(context))
        return false;

    QList<PriceRow> input;
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("select Uniqid, num_iid, price from TB_Object where UserID = '%1' "
                          "order by Uniqid")
               .arg(bench::kGeneratedSeller));
    while (q.next()) {
        PriceRow r;
        r.account = bench::kGeneratedSeller;
        r.key = q.value(0).toString();
        r.numIid = q.value(1).toString();
        const auto cents = Money::parseCents(q.value(2).toString());
        r.oldPrice = Money::text(cents.value_or(0));
        r.price = Money::text(cents.value_or(0) + 1);
        input.append(r);
    }
    q = QSqlQuery();
    PriceUploadJob job;
    job.setRows(input);
    const std::optional<qint64> jobMs = bench::timeJob(job, context);
    if (!jobMs)
        return false;
    const qint64 rawMs =
        bench::timeBareRequests(TopJobKind::PriceUpload, context, int(input.size()), [&](int n) {
            const PriceRow &r = input.at(n - 1);
            TopRequest t(QStringLiteral("taobao.item.price.update"), TopRequest::Session::Seller);
            t.add(QStringLiteral("num_iid"), r.numIid).add(QStringLiteral("price"), r.oldPrice);
            return t;
        });
    bench::printPacedRatio("price upload", input.size(), *jobMs, rawMs);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    return bench::runOnGeneratedShop(argc > 1 ? std::atoi(argv[1]) : 1000, run);
}
