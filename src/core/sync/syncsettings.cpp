#include "core/sync/syncsettings.h"

#include "core/db/settings.h"
#include "core/db/transaction.h"

#include <algorithm>

namespace sp {

SyncSettings LoadSyncSettings(const QSqlDatabase &db)
{
    const Settings settings(db);
    SyncSettings s;
    if (const std::optional<int> minutes = settings.intValue(Setting::SyncInterval))
        s.interval = std::max(*minutes, SyncSettings::kMinimumInterval);
    s.downloadSource = settings.flag(Setting::SyncDownloadSource);
    s.uploadStock = settings.flag(Setting::SyncUploadStock);
    return s;
}

bool SaveSyncSettings(const QSqlDatabase &db, const SyncSettings &s)
{
    const Settings settings(db);
    Transaction t(db);
    return t.begin(nullptr) && settings.ensure(Setting::SyncInterval) &&
           settings.setInt(Setting::SyncInterval, s.interval) &&
           settings.ensure(Setting::SyncDownloadSource) &&
           settings.setFlag(Setting::SyncDownloadSource, s.downloadSource) &&
           settings.ensure(Setting::SyncUploadStock) &&
           settings.setFlag(Setting::SyncUploadStock, s.uploadStock) && t.commit(nullptr);
}

} // namespace sp
