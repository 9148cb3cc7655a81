#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace sp {

// The association value (关联值): which columns pair a target row with a source row. The
// choice is an index 0..8, stored as Setting::AssociationValue.
class Association final
{
public:
    Association() = delete;

    static constexpr int kCount = 9;

    // The choices as the association box lists them, in the order of their index.
    static QStringList names();
    static bool isValid(int index) { return index >= 0 && index < kCount; }

    // The value of one row as SQL: its columns concatenated without separator over the table
    // alias (none for an unqualified column). NULL reads as empty, and the value compares
    // without regard to letter case. An index out of range gives the first choice's value.
    static QString expressionSql(int index, const QString &alias = {});
    // The columns of a choice, in the order expressionSql() concatenates them. An index out of
    // range gives the first choice's columns.
    static const QStringList &columns(int index);
    // The choices the source rows cannot pair by: no row of TB_Source holds every code column
    // of the choice (主商家编码 outer_id, SKU商家编码 outer_id_sku, 货号 oldcode), as after a
    // download of a supplier whose merchant codes the platform does not show. Empty while
    // TB_Source is empty or cannot be read.
    static QList<int> choicesWithoutData(const QSqlDatabase &db);
};

} // namespace sp
