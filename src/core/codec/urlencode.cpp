#include "core/codec/urlencode.h"

namespace sp {

namespace {

bool isSafe(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '_':
        return true;
    default:
        return false;
    }
}

} // namespace

QString UrlEncode(const QByteArray &bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0)
            break;
        if (isSafe(c)) {
            text += QLatin1Char(static_cast<char>(c));
        } else if (c == ' ') {
            text += QLatin1Char('+');
        } else {
            text += QLatin1Char('%');
            text += QLatin1Char(kHex[c >> 4]);
            text += QLatin1Char(kHex[c & 0x0F]);
        }
    }
    return text;
}

} // namespace sp
