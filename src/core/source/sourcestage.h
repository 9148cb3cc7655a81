#pragma once

#include "core/source/sourcerows.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace sp {

// The statement that failed and the database's message about it.
struct StageFailure
{
    QString error;
    QString statement;
};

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
    };
    // In one transaction: TB_Source becomes the staged rows, the source address rows of the
    // staged items take their item fields (refreshAddresses), the custom merchant codes of the
    // source list replace the items' own, NM 1 becomes startTime and the stage is emptied.
    // On failure nothing of it happened.
    bool swapIn(const QString &startTime, Swap *result, StageFailure *failure = nullptr) const;

    // Sets outer_id, title, nick and approve_status of the source address rows of each item
    // (the first row of an item speaks for it) where the row has no merchant code yet or
    // another state; NULL counts as empty. Runs inside the caller's transaction; returns the
    // rows changed, or -1 on failure.
    int refreshAddresses(const QList<ItemRow> &rows, StageFailure *failure = nullptr) const;

private:
    QSqlDatabase m_db;
};

} // namespace sp
