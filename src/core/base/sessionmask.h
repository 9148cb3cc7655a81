#pragma once

#include <QString>

namespace sp {

// Replaces every value that follows "session=" (which covers "top_session=") up to the next
// '&', line break or the end of the text by asterisks, so the debug log never shows a session
// key. Letter case of the key names is ignored, so no spelling slips through.
QString MaskSessionKeys(const QString &text);

} // namespace sp
