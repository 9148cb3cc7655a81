#pragma once

#include <QByteArray>
#include <QString>

namespace sp {

// Form-style encoding of bytes (GBK for text) for search addresses, up to the first NUL byte:
// A-Z a-z 0-9 ! $ ' ( ) * - . @ _ stay as they are, the blank becomes "+", every other byte
// (each byte of a two-byte GBK character too) becomes %XX with upper-case hex digits.
QString UrlEncode(const QByteArray &bytes);

} // namespace sp
