#pragma once

#include <QByteArray>
#include <QString>

namespace sp {

// Base64-style text of our own alphabet order, used for enciphered passwords and the built-in
// constants. The order may never change while stored values have to be read.
inline constexpr char kCustomBase64Alphabet[] =
    "E50r2X6zpLs1AFZM4tHOV3B9SlYiRGP+/7WI8vbCUakTgdxqmDQnKefuyohjwNcJ";

// Six bits per symbol, most significant bit first; a final group of 1 to 5 bits is filled with
// zero bits. No padding symbol: n bytes give ceil(8n / 6) symbols.
QString CustomBase64Encode(const QByteArray &bytes);

// Stops at the first character outside the alphabet ("=", a line break, ...) and ignores the
// rest; leftover bits (fewer than 8) are dropped: s symbols give floor(6s / 8) bytes.
QByteArray CustomBase64Decode(const QString &text);

} // namespace sp
