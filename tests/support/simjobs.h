#pragma once

// Steps the tests of jobs against topsim share: the context of a call, running a job to its
// end, and numbered items for a world.

#include "core/jobs/jobtypes.h"
#include "core/top/topcontext.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace sp {
class Job;
}

namespace sp::test {

// topsim on a world of its own: `write` puts it into a folder of a new temporary folder, kept
// in `worldDir` (a text it returns is why it could not), and the program's configuration
// points at the sandbox with its folders in `home`. Nothing when a step failed.
std::unique_ptr<TopsimProcess>
startSimOn(std::unique_ptr<QTemporaryDir> &worldDir,
           const std::function<QString(const QString &folder)> &write, const QString &home);

// A call to the sandbox: its gateway and Referer, the application key in use (appConfig()),
// and the session and account given (none by default).
sp::TopContext SimContext(const TopsimProcess &sim, const QString &session = QString(),
                          const QString &account = QString());

// The end a test reports for a run that did not get to its own: StoreFailed with `why`.
sp::JobEnd NoRunEnd(const QString &why);

// Starts `job` and waits up to `timeoutMs` for its end; NoRunEnd() when it did not start
// ("not started") or did not end ("no end").
sp::JobEnd RunToEnd(sp::Job &job, const sp::TopContext &context, int timeoutMs = 20000);

// `count` plain items numbered from `firstId`: titled "商品 1", "商品 2", ..., each with the
// main merchant code "M" + its id.
QList<WorldBuilder::ItemRow> NumberedItems(qint64 firstId, int count);

} // namespace sp::test
