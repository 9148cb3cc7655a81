// Times a whole source download against a generated supplier shop: BATCHES requests of 20 ids
// with the real 200 ms pause between them, then the same requests through a bare client (the
// shop's answer times). Goal: job <= 1.05 x (batches x pause + answer times).
//
//   bench_sourcerun [BATCHES=250] [SKUS_PER_ITEM=5]
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/source/sourcedownloadjob.h"
#include "core/top/topclient.h"
#include "jobtiming.h"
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

// The generator's supplier items start here.
constexpr qint64 kFirstId = 10000000;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    const int batches = argc > 1 ? std::atoi(argv[1]) : 250;
    const int skus = argc > 2 ? std::atoi(argv[2]) : 5;
    const int items = batches * 20;
    QTemporaryDir dir;
    const QString world = dir.filePath(QStringLiteral("world"));
    if (QProcess::execute(TopsimProcess::programPath(),
                          {QStringLiteral("--generate"), world, QStringLiteral("--items"),
                           QString::number(items), QStringLiteral("--skus-per-item"),
                           QString::number(skus)}) != 0) {
        std::fprintf(stderr, "topsim could not write the world\n");
        return 1;
    }
    TopsimProcess sim(world);
    if (!sim.start()) {
        std::fprintf(stderr, "topsim: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    setAppConfig(sim.appConfig(dir.path()));
    const auto opened = Database::open(dir.filePath(QStringLiteral("TBData/TBData.db")));
    if (!opened.ok()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.message));
        return 1;
    }
    QSqlDatabase db = Database::connection();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into TB_URL (Tag, uGroup, bCheck, num_iid, outer_id2) "
                             "values (0, 1, 1, ?, ?)"));
    for (int i = 0; i < items; ++i) {
        q.addBindValue(QString::number(kFirstId + i));
        q.addBindValue(i % 10 == 0 ? QStringLiteral("VD%1").arg(i) : QString());
        q.exec();
    }
    db.commit();

    TopContext context;
    context.gatewayUrl = QUrl(sim.gatewayUrl());
    context.gatewayReferer = sim.baseUrl();
    context.credentials = {appConfig().defaultAppKey, appConfig().defaultAppSecret, QString()};

    SourceDownloadJob job;
    const std::optional<qint64> jobMs = bench::timeJob(job, context);
    if (!jobMs)
        return 1;

    const qint64 rawMs =
        bench::timeBareRequests(TopJobKind::SourceDownload, context, batches, [](int batch) {
            QStringList ids;
            for (int i = (batch - 1) * 20; i < batch * 20; ++i)
                ids.append(QString::number(kFirstId + i));
            TopRequest r(QStringLiteral("taobao.items.list.get"));
            r.add(QStringLiteral("fields"), SourceDownloadJob::fields())
                .add(QStringLiteral("num_iids"), ids.join(QLatin1Char(',')));
            return r;
        });

    const double budget = double(batches) * Job::kPacingMs + rawMs;
    std::printf("batches %d, items %d, rows stored %d, codes %d\n", batches, items,
                job.summary().rows, job.summary().codesCopied);
    std::printf("job %lld ms, answers %lld ms, pauses %d ms: job / (pauses + answers) = %.3f "
                "(goal <= 1.05)\n",
                static_cast<long long>(*jobMs), static_cast<long long>(rawMs),
                batches * Job::kPacingMs, *jobMs / budget);
    Database::close();
    return 0;
}
