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
    // In one transaction: TB_Source becomes the staged rows; the source address rows of the
    // staged items take their item fields where their code is empty or their state differs
    // (NULL counts as empty); the custom merchant codes of the source list replace the items'
    // own; NM 1 becomes startTime and the stage is emptied. On failure nothing of it happened.
    bool swapIn(const QString &startTime, Swap *result, StageFailure *failure = nullptr) const;

private:
    QSqlDatabase m_db;
};

} // namespace sp
