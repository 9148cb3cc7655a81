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

    // The pairing of row `inner` with row `outer` under a choice, as the comparison list joins
    // them: the choice's columns compared one by one, letter case aside (no separator, so "AB"
    // + "X" never meets "A" + "BX"), each column of `inner` standing alone so that an index
    // can search it; and `outer` holding the code the choice is built on (canPairSql).
    static QString pairsSql(int index, const QString &inner, const QString &outer);
    // The columns compared one by one between `inner` and `outer`, as pairsSql() compares
    // them, without the code test.
    static QString columnsEqualSql(const QStringList &columns, const QString &inner,
                                   const QString &outer);
    // Whether the row `alias` can pair under a choice: it holds the main code (choices 0 and
    // 5), the SKU code (1), either of them (2 to 4) or the article number (6 to 8). A row
    // without it never pairs, and so is never counted as repeating either.
    static QString canPairSql(int index, const QString &alias);
    // Whether the text `value` (SQL) holds a code: not NULL and not blank.
    static QString hasCodeSql(const QString &value);
    // The text `value` (SQL) without the leading and trailing characters 0 to 32, NULL read
    // as empty.
    static QString trimmedSql(const QString &value);
    // The choices the source rows cannot pair by: no row of TB_Source holds the code the
    // choice is built on (canPairSql), as after a download of a supplier whose merchant codes
    // the platform does not show. Empty while TB_Source is empty or cannot be read.
    static QList<int> choicesWithoutData(const QSqlDatabase &db);
};

} // namespace sp
