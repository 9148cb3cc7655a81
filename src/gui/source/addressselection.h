#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace sp {

class ListView;
class Prompter;

// The rows of the address list that a command acts on: the selected ones, never the focus
// alone. Sub-items of a row: 0 num_iid, 1 title, 2 detail_url, 3 status text, 4 nick and 5
// the row's Uniqid, which has no column.
class AddressSelection final
{
public:
    AddressSelection() = delete;

    static constexpr int kUrl = 2;
    static constexpr int kLastShown = 4;
    static constexpr int kKey = 5;

    static qint64 idOfRow(const ListView *list, int row);
    // Keys of the selected rows in view order.
    static QList<qint64> ids(const ListView *list);
    // The selected row a question names: the focused one when it is selected, else the first
    // selected; -1 with none selected.
    static int namedRow(const ListView *list);
    // The keys a command over the selection goes on with: none after the warning `none` when
    // nothing is selected, or when the question for (count, address of the named row) is
    // answered No.
    static QList<qint64> confirmed(const ListView *list, Prompter &prompter, const QString &none,
                                   const std::function<QString(int, const QString &)> &question);
};

} // namespace sp
