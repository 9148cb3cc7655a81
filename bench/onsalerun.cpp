// Times what the on-sale enumeration adds to each page on top of the shop's answer: the job
// runs over a generated shop with no pause between pages, then the same pages are fetched with
// a bare client. The difference per page (reading the answer, staging its rows, and the final
// swap spread over the pages) should stay within 5 % of the one-second pause between pages.
//
//   bench_onsalerun [ITEMS=10000]
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/source/addressgroups.h"
#include "core/source/onsalejob.h"
#include "core/top/topclient.h"
#include "jobtiming.h"
#include "simjobs.h"
#include "topsimprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace sp;
using sp::test::TopsimProcess;

namespace {

const QString kSession = QStringLiteral("bench-seller-session");

TopContext contextFor(const TopsimProcess &sim)
{
    return test::SimContext(sim, kSession, QStringLiteral("bench-seller"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const std::unique_ptr<TopsimProcess> simRun =
        bench::startGeneratedShop(dir, {QStringLiteral("--onsale"), QString::number(items)});
    if (!simRun)
        return 1;
    TopsimProcess &sim = *simRun;
    QSqlDatabase db = Database::connection();
    const TopContext context = contextFor(sim);
    const int pages = items / OnSaleJob::kPageSize + 1;

    // The job, no pause between pages.
    OnSaleJob job;
    job.setDatabase(db);
    job.setGroupKey(AddressGroups(db, ListKind::Target).idOf(QStringLiteral("默认组")).value_or(0));
    job.setPacingMs(0);
    const std::optional<qint64> jobMs = bench::timeJob(job, context);
    if (!jobMs)
        return 1;

    const qint64 rawMs =
        bench::timeBareRequests(TopJobKind::OnSaleDownload, context, pages, [](int page) {
            TopRequest r(QStringLiteral("taobao.items.onsale.get"), TopRequest::Session::Seller);
            r.add(QStringLiteral("fields"),
                  QStringLiteral("nick,approve_status,title,outer_id,num_iid"))
                .add(QStringLiteral("page_no"), QString::number(page))
                .add(QStringLiteral("page_size"), QString::number(OnSaleJob::kPageSize));
            return r;
        });

    int stored = 0;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("select count(*) from TB_URL where Tag = 1")) && q.next())
            stored = q.value(0).toInt();
    }
    const double perPage = double(*jobMs - rawMs) / pages;
    std::printf("items %d, pages %d, rows stored %d\n", items, pages, stored);
    std::printf("job %lld ms, bare answers %lld ms\n", static_cast<long long>(*jobMs),
                static_cast<long long>(rawMs));
    std::printf("added per page %.1f ms = %.1f %% of the %d ms pause (goal <= 5 %%)\n", perPage,
                100.0 * perPage / OnSaleJob::kPausePerPageMs, OnSaleJob::kPausePerPageMs);
    Database::close();
    return 0;
}
