#pragma once

#include <QString>

namespace sp {

// The marketplace page of an item: the configured prefix (ItemPageUrl) and the item's id.
QString ItemPageUrl(const QString &numIid);

} // namespace sp
