#include "simjobs.h"

#include "core/base/appconfig.h"
#include "core/jobs/job.h"

#include <QSignalSpy>

namespace sp::test {

std::unique_ptr<TopsimProcess>
startSimOn(std::unique_ptr<QTemporaryDir> &worldDir,
           const std::function<QString(const QString &folder)> &write, const QString &home)
{
    worldDir = std::make_unique<QTemporaryDir>();
    const QString folder = worldDir->filePath(QStringLiteral("world"));
    if (const QString e = write(folder); !e.isEmpty()) {
        qWarning("%s", qPrintable(e));
        return nullptr;
    }
    auto sim = std::make_unique<TopsimProcess>(folder);
    if (!sim->start())
        return nullptr;
    sp::setAppConfig(sim->appConfig(home));
    return sim;
}

sp::TopContext SimContext(const TopsimProcess &sim, const QString &session, const QString &account)
{
    sp::TopContext c;
    c.gatewayUrl = QUrl(sim.gatewayUrl());
    c.gatewayReferer = sim.baseUrl();
    c.credentials = {sp::appConfig().defaultAppKey, sp::appConfig().defaultAppSecret, session};
    c.accountName = account;
    return c;
}

sp::JobEnd NoRunEnd(const QString &why)
{
    sp::JobEnd e;
    e.kind = sp::JobEndKind::StoreFailed;
    e.message = why;
    return e;
}

sp::JobEnd RunToEnd(sp::Job &job, const sp::TopContext &context, int timeoutMs)
{
    QSignalSpy ended(&job, &sp::Job::ended);
    if (job.start(context) != sp::JobStart::Started)
        return NoRunEnd(QStringLiteral("not started"));
    if (!ended.wait(timeoutMs) && ended.isEmpty())
        return NoRunEnd(QStringLiteral("no end"));
    return ended.first().first().value<sp::JobEnd>();
}

QList<WorldBuilder::ItemRow> NumberedItems(qint64 firstId, int count)
{
    QList<WorldBuilder::ItemRow> items;
    for (int i = 0; i < count; ++i) {
        WorldBuilder::ItemRow r;
        r.numIid = firstId + i;
        r.title = QStringLiteral("商品 %1").arg(i + 1);
        r.outerId = QStringLiteral("M%1").arg(firstId + i);
        items.append(r);
    }
    return items;
}

} // namespace sp::test
