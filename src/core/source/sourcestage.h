#pragma once

#include "core/db/transaction.h"
#include "core/source/sourcerows.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <utility>

namespace sp {

// Appends `rows` to the stage `table` (TB_Source_Stage or TB_Object_Stage: both have the item
// columns and first_of_item) in one transaction: all of them or none. Each item's first row is
// marked first_of_item.
bool AppendStageRows(const QSqlDatabase &db, const QString &table, const QList<ItemRow> &rows,
                     StageFailure *failure);

// Steps both stages' swaps share; each fills `failure` on error.
// The items staged in `table` (their first rows).
bool CountStagedItems(const QSqlDatabase &db, const QString &table, int *items,
                      StageFailure *failure);
// The custom merchant codes of an address list (tag 0 or 1) as (item id, code), trimmed, in
// list order, rows without a code left out.
bool ReadCustomCodes(const QSqlDatabase &db, int tag, QList<std::pair<QString, QString>> *codes,
                     StageFailure *failure);
// The temporary table `name` (num_iid, code) holding exactly `codes`, the last code of an id
// winning.
bool FillCodesTable(const QSqlDatabase &db, const QString &name,
                    const QList<std::pair<QString, QString>> &codes, StageFailure *failure);
// The last steps of a swap: the time of the download into the parameter `nm` (written here
// rather than through Settings so that a failure brings the database's text), the stage
// `table` emptied, and the swap's transaction committed.
bool FinishSwap(const QSqlDatabase &db, int nm, const QString &time, const QString &table,
                Transaction &transaction, StageFailure *failure);

// The rows of a source download on their way into TB_Source: each answer's rows are appended
// to TB_Source_Stage, and swapIn() makes them TB_Source in one transaction.
class SourceStage final
{
public:
    explicit SourceStage(const QSqlDatabase &db) : m_db(db) {}

    bool clear(StageFailure *failure = nullptr) const;
    // One answer's rows, in one transaction: all of them or none.
    bool append(const QList<ItemRow> &rows, StageFailure *failure = nullptr) const;

    struct Swap
    {
        int rows = 0;
        int items = 0;
        int addressesRefreshed = 0;
        int codes = 0;
        int delisted = 0;    // unanswered items kept at quantity 0, off sale
        int keptRows = 0;    // their rows
        int unavailable = 0; // unanswered items without rows to keep
    };
    // In one transaction: TB_Source becomes the staged rows; the source address rows of the
    // staged items take their item fields where their code is empty or their state differs
    // (NULL counts as empty); the custom merchant codes of the source list replace the items'
    // own; NM 1 becomes startTime and the stage is emptied. On failure nothing of it happened.
    // `unanswered`: ids asked for that no answer named. Their rows of the last complete
    // download stay, at quantity 0 and off sale, and their address rows say 已下架; an id
    // without such rows is marked as not obtainable.
    bool swapIn(const QString &startTime, const QStringList &unanswered, Swap *result,
                StageFailure *failure = nullptr) const;

private:
    bool keepUnanswered(const QStringList &ids, Swap *out, StageFailure *failure) const;

    QSqlDatabase m_db;
};

} // namespace sp
