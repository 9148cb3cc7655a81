#pragma once

#include "core/lists/listrow.h"
#include "core/target/comparison.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace sp {

// The association check: the association values that occur more than once, among all source
// rows and among the accounts' target rows. The target side is grouped by the same statement
// as the comparison list's uniqueness check, so it lists exactly the values that check counts.
// Reads only.
class AssociationCheck final
{
public:
    // A row: the caption is the running number from 1, then these sub-items. Key and value are
    // the first stored row's of the group.
    static constexpr int kKey = 0;
    static constexpr int kValue = 1; // "唯一值": the association value as the columns concatenate
    static constexpr int kCount = 2;

    struct Result final
    {
        std::vector<ListRow> source;
        std::vector<ListRow> target;
        QString error; // the database's text when a statement failed
    };

    explicit AssociationCheck(const QSqlDatabase &db) : m_db(db) {}

    // The groups of one side, ordered by key and value. The query's association, accounts and
    // noOuterId count; its other fields do not.
    static ComparisonList::Statement statement(const ComparisonQuery &query,
                                               ComparisonList::DuplicateSide side);
    Result run(const ComparisonQuery &query) const;

    // The text of the chosen association value, as the association box shows it.
    static QString associationText(int association);

private:
    QSqlDatabase m_db;
};

} // namespace sp
