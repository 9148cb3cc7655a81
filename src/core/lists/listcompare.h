#pragma once

#include "core/lists/listrow.h"

#include <QByteArray>

#include <vector>

namespace sp {

// Column sort of the list views. Column 0 compares captions, column k sub-item k-1.
enum class SortRule {
    // Numbers by their rounded value, other texts by their bytes with ASCII case ignored
    // (the source, price, stock, warehouse and comparison lists).
    Numbers,
    // Texts only, ASCII case ignored (the address list).
    Text,
    // Quantities and prices: decimal numbers by their exact value (9.3 before 9.4, 99.5 before
    // 100.5), before any cell that is not one; those among themselves as texts.
    Decimal,
};

// One cell prepared for comparing, so a sort of many rows encodes each text once.
struct SortKey
{
    QByteArray bytes; // the text as GBK, ASCII letters lowered
    bool number = false;
    bool fits = false; // the rounded number fits a 32-bit integer
    QByteArray padded; // "%.10d" of the rounded number
    // Decimal rule: the value as sign, whole digits without leading zeros and fraction digits
    // without trailing zeros, so that comparing them is exact.
    bool decimal = false;
    bool negative = false;
    QByteArray whole;
    QByteArray fraction;
};

SortKey MakeSortKey(const QString &text, SortRule rule);
// <0, 0, >0 for an ascending order.
int CompareSortKeys(const SortKey &a, const SortKey &b);

// The list comparators: the result for an ascending sort, negated for a descending one.
int CompareListItems(const ListRow &a, const ListRow &b, int column, bool ascending,
                     SortRule rule = SortRule::Numbers);

// The row order after sorting `rows` by `column`: result[i] is the old index of the row that
// goes to place i. Stable, and safe with the pairs that compare equal only one way.
std::vector<int> SortOrder(const std::vector<ListRow> &rows, int column, bool ascending,
                           SortRule rule = SortRule::Numbers);

// Each list's own direction: false (descending) at start, inverted after every sort.
class SortDirection final
{
public:
    // The direction to sort with now; flips the flag for the next click.
    bool takeAscending()
    {
        const bool now = m_ascending;
        m_ascending = !m_ascending;
        return now;
    }
    bool ascending() const { return m_ascending; }

private:
    bool m_ascending = false;
};

} // namespace sp
