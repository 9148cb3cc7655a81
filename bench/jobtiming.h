// Shared steps of the benchmarks that time a job against topsim: run the job to its end, and
// send the same requests through a bare client back to back (the shop's share of the time).
#pragma once

#include "core/jobs/job.h"
#include "core/top/topclient.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>
#include <optional>

namespace sp::bench {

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

} // namespace sp::bench
