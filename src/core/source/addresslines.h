#pragma once

#include "core/source/addresslist.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace sp {

struct HarvestAddresses;

// The message when lines are to be stored under a key that is not a group of the list kind.
QString ChooseGroupMessage();

// Stores item address lines (typed or harvested) into the address list of `kind`, group
// `groupKey`, in one transaction: each line whose item id (ItemIdOfLine) the list kind does not
// hold yet becomes a row with the trimmed line as its address; the other texts are stored
// empty. Lines without an item id and ids met before are left out. `changed` counts the rows
// added, `left` the lines left out. Refused, with ChooseGroupMessage(), when `groupKey` is not a
// group of the kind; a database failure rolls back and gives its text.
ListResult StoreAddressLines(const QSqlDatabase &db, ListKind kind, qint64 groupKey,
                             const QStringList &lines, const HarvestAddresses &addresses);

} // namespace sp
