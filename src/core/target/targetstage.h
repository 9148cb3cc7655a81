#pragma once

#include "core/source/sourcerows.h"
#include "core/source/sourcestage.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace sp {

// The rows of a target download on their way into TB_Object: each answer's rows are appended
// to TB_Object_Stage, and swapIn() makes them the account's rows in one transaction.
class TargetStage final
{
public:
    explicit TargetStage(const QSqlDatabase &db) : m_db(db) {}

    bool clear(StageFailure *failure = nullptr) const;
    // One answer's rows, in one transaction: all of them or none.
    bool append(const QList<ItemRow> &rows, StageFailure *failure = nullptr) const;

    struct Options
    {
        QString account;   // UserID of the rows; the account's earlier rows go
        QString startTime; // written to NM 2
        // The download by the target address list writes what it learned back into that list.
        bool updateAddresses = false;
        // The rows and the address rows keep no main merchant code of the items.
        bool noOuterId = false;
    };
    struct Swap
    {
        int rows = 0;
        int items = 0;
        int addressesRefreshed = 0;
        int codes = 0; // custom merchant codes of the target list
    };
    // In one transaction: the account's TB_Object rows become the staged rows; with
    // updateAddresses the target address rows of the staged items take their item fields and
    // lose their code where the custom code is "null"; the custom codes of the target list
    // ("null" giving an empty code) replace the rows' main merchant codes; NM 2 becomes
    // startTime and the stage is emptied. On failure nothing of it happened.
    bool swapIn(const Options &options, Swap *result, StageFailure *failure = nullptr) const;

private:
    QSqlDatabase m_db;
};

} // namespace sp
