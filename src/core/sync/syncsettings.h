#pragma once

#include <QSqlDatabase>

namespace sp {

// The sync plan's settings: minutes between runs and which of its two steps run.
struct SyncSettings final
{
    static constexpr int kMinimumInterval = 5;
    static constexpr int kDefaultInterval = 10;

    int interval = kDefaultInterval;
    bool downloadSource = true;
    bool uploadStock = true;

    bool operator==(const SyncSettings &) const = default;
};

// An interval below 5 minutes reads as 5, one that is not a whole number (or a missing row)
// as 10; a step is on only when its row holds "1".
SyncSettings LoadSyncSettings(const QSqlDatabase &db);
// Writes the three rows in one transaction, creating a missing one first. False when the
// database refused a statement; the rows are then as they were.
bool SaveSyncSettings(const QSqlDatabase &db, const SyncSettings &settings);

} // namespace sp
