#pragma once

#include <QSqlDatabase>

#include <optional>

namespace sp {

// What the source downloads left for the checks before an upload: TB_Source's row count after
// the last complete download and after the one before it, and whether a download started
// since has not completed.
struct SourceCountRecord
{
    std::optional<int> lastRows;
    std::optional<int> previousRows;
    // The measure the next upload is checked against, when a checked run left one
    // (RecordGuardOutcome in core/sync/uploadguards.h).
    std::optional<int> acceptedRows;
    bool incomplete = false;
};

// Missing or unreadable rows read as no count.
SourceCountRecord ReadSourceCountRecord(const QSqlDatabase &db);
// Set when a source download starts; the complete swap clears it. False when the database
// refused.
bool MarkSourceDownloadStarted(const QSqlDatabase &db);
// Inside the swap's transaction: the last count becomes the previous one, `rows` the last, and
// the mark is cleared.
bool RecordCompleteSourceCount(const QSqlDatabase &db, int rows);

} // namespace sp
