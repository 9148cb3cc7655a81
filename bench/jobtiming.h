// Shared steps of the benchmarks that time a job against topsim: start topsim on a generated
// shop, run the job to its end, and send the same requests through a bare client back to back
// (the shop's share of the time).
#pragma once

#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/jobs/job.h"
#include "core/source/sourcedownloadjob.h"
#include "core/target/targetdownloadjob.h"
#include "core/top/topclient.h"
#include "simjobs.h"
#include "topsimprocess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace sp::bench {

// The generated world's target shop: its seller (session with price rights) and its first item.
inline const QString kGeneratedSeller = QStringLiteral("bench-seller");
inline const QString kGeneratedSession = QStringLiteral("bench-seller-session");
constexpr qint64 kGeneratedTargetId = 20000000;

// topsim on a shop it generates in `dir` ("--generate WORLD" and `generateArguments`), the
// program's configuration pointing at it, and a fresh database in `dir` open. Nothing (with
// the reason printed) when a step failed.
inline std::unique_ptr<test::TopsimProcess> startGeneratedShop(const QTemporaryDir &dir,
                                                               const QStringList &generateArguments)
{
    const QString world = dir.filePath(QStringLiteral("world"));
    if (QProcess::execute(test::TopsimProcess::programPath(),
                          QStringList{QStringLiteral("--generate"), world} + generateArguments) !=
        0) {
        std::fprintf(stderr, "topsim could not write the world\n");
        return nullptr;
    }
    auto sim = std::make_unique<test::TopsimProcess>(world);
    if (!sim->start()) {
        std::fprintf(stderr, "topsim: %s\n", qPrintable(sim->errorString()));
        return nullptr;
    }
    setAppConfig(sim->appConfig(dir.path()));
    const auto opened = Database::open(dir.filePath(QStringLiteral("TBData/TBData.db")));
    if (!opened.ok()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.message));
        return nullptr;
    }
    return sim;
}

// `count` ticked addresses of the list `tag` (0 source, 1 target) for the items from `firstId`
// on, every tenth with a custom code VD<index>, in one transaction.
inline void addTickedAddresses(int tag, qint64 firstId, int count)
{
    QSqlDatabase db = Database::connection();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into TB_URL (Tag, uGroup, bCheck, num_iid, outer_id2) "
                             "values (?, 1, 1, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        q.addBindValue(tag);
        q.addBindValue(QString::number(firstId + i));
        q.addBindValue(i % 10 == 0 ? QStringLiteral("VD%1").arg(i) : QString());
        q.exec();
    }
    db.commit();
}

// The request of batch `batch` (1, 2, ...) of a download by item ids: 20 ids a request, the
// ids counted up from `firstId`.
inline TopRequest itemsBatchRequest(int batch, qint64 firstId, TopRequest::Session session)
{
    QStringList ids;
    for (int i = (batch - 1) * 20; i < batch * 20; ++i)
        ids.append(QString::number(firstId + i));
    return SourceDownloadJob::itemsRequest(ids, session);
}

// Milliseconds the run took, or nothing (with the reason printed) when it did not complete.
inline std::optional<qint64> timeJob(Job &job, const TopContext &context)
{
    QEventLoop loop;
    JobEnd end;
    QObject::connect(&job, &Job::ended, &loop, [&](const JobEnd &e) {
        end = e;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    if (job.start(context) != JobStart::Started) {
        std::fprintf(stderr, "the job did not start\n");
        return std::nullopt;
    }
    loop.exec();
    if (end.kind != JobEndKind::Completed) {
        std::fprintf(stderr, "the job ended with: %s\n", qPrintable(end.message));
        return std::nullopt;
    }
    return t.elapsed();
}

// Milliseconds for `count` requests (request(i) for i = 1..count) answered one after another.
inline qint64 timeBareRequests(TopJobKind kind, const TopContext &context, int count,
                               const std::function<TopRequest(int)> &request)
{
    TopClient client(kind);
    client.setContext(context);
    QEventLoop loop;
    int sent = 0;
    const auto sendNext = [&] { client.send(request(++sent)); };
    QObject::connect(&client, &TopClient::failed, &loop, [&](const TopFailure &) { loop.quit(); });
    QObject::connect(&client, &TopClient::answered, &loop, [&](const TopAnswer &) {
        if (sent < count)
            sendNext();
        else
            loop.quit();
    });
    QElapsedTimer t;
    t.start();
    sendNext();
    loop.exec();
    return t.elapsed();
}

// The target shop's items in TB_Object, as the target download leaves them; false (with the
// reason printed) when the download did not complete.
inline bool downloadTarget(const TopContext &context)
{
    TargetDownloadJob download;
    return timeJob(download, context).has_value();
}

// What the upload benches print: the job's time against `rows` x (answer + the pause between
// an answer and the next call), the answers' time taken from a bare client.
inline void printPacedRatio(const char *what, qint64 rows, qint64 jobMs, qint64 answersMs)
{
    const qint64 pausesMs = rows * Job::kPacingMs;
    std::printf("%s: %lld rows; job %lld ms, answers %lld ms, pauses %lld ms: "
                "job / (pauses + answers) = %.3f (goal <= 1.05)\n",
                what, static_cast<long long>(rows), static_cast<long long>(jobMs),
                static_cast<long long>(answersMs), static_cast<long long>(pausesMs),
                double(jobMs) / double(pausesMs + answersMs));
}

// The program of a bench against a generated shop of `rows` items without SKUs: topsim
// started, the shop's items ticked in the target address list, `run` with the seller's
// context. The exit code.
inline int runOnGeneratedShop(int rows, const std::function<bool(const TopContext &)> &run)
{
    QTemporaryDir dir;
    const std::unique_ptr<test::TopsimProcess> sim =
        startGeneratedShop(dir, {QStringLiteral("--items"), QString::number(rows),
                                 QStringLiteral("--skus-per-item"), QStringLiteral("0")});
    if (!sim)
        return 1;
    addTickedAddresses(1, kGeneratedTargetId, rows);
    const bool ok = run(test::SimContext(*sim, kGeneratedSession, kGeneratedSeller));
    Database::close();
    return ok ? 0 : 1;
}

} // namespace sp::bench
