#pragma once

#include <QString>

namespace sp {

// The marketplace page of an item: the configured prefix (ItemPageUrl) and the item's id.
QString ItemPageUrl(const QString &numIid);

// Opens a web page through the prompter. The address is built from downloaded data, so only
// an http or https address with a host is handed to the desktop; anything else, or a desktop
// that will not open it, gets a warning. True when it was handed over.
bool OpenItemPage(const QString &address);

} // namespace sp
