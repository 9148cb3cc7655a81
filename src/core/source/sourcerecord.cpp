#include "core/source/sourcerecord.h"

#include "core/db/settings.h"

namespace sp {

namespace {

std::optional<int> count(const Settings &settings, IntSetting key)
{
    const std::optional<int> n = settings.intValue(key);
    if (!n || *n < 0)
        return std::nullopt;
    return n;
}

} // namespace

SourceCountRecord ReadSourceCountRecord(const QSqlDatabase &db)
{
    const Settings settings(db);
    SourceCountRecord r;
    r.lastRows = count(settings, Setting::SourceRowsLast);
    r.previousRows = count(settings, Setting::SourceRowsPrevious);
    r.acceptedRows = count(settings, Setting::SourceRowsAccepted);
    r.incomplete = settings.flag(Setting::SourceDownloadIncomplete);
    return r;
}

bool MarkSourceDownloadStarted(const QSqlDatabase &db)
{
    const Settings settings(db);
    return settings.ensure(Setting::SourceDownloadIncomplete) &&
           settings.setFlag(Setting::SourceDownloadIncomplete, true);
}

bool RecordCompleteSourceCount(const QSqlDatabase &db, int rows)
{
    const Settings settings(db);
    if (!settings.ensure(Setting::SourceRowsLast) ||
        !settings.ensure(Setting::SourceRowsPrevious) ||
        !settings.ensure(Setting::SourceDownloadIncomplete))
        return false;
    // The first complete download has nothing to hand on.
    const std::optional<int> last = settings.intValue(Setting::SourceRowsLast);
    return (!last || settings.setInt(Setting::SourceRowsPrevious, *last)) &&
           settings.setInt(Setting::SourceRowsLast, rows) &&
           settings.setFlag(Setting::SourceDownloadIncomplete, false);
}

} // namespace sp
