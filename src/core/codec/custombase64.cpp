#include "core/codec/custombase64.h"

#include <array>

namespace sp {

namespace {

constexpr int kSymbols = 64;
static_assert(sizeof(kCustomBase64Alphabet) == kSymbols + 1);

// Value of each Latin-1 character, -1 outside the alphabet.
constexpr std::array<int, 256> makeReverse()
{
    std::array<int, 256> reverse{};
    for (int &v : reverse)
        v = -1;
    for (int i = 0; i < kSymbols; ++i)
        reverse[static_cast<unsigned char>(kCustomBase64Alphabet[i])] = i;
    return reverse;
}

constexpr std::array<int, 256> kReverse = makeReverse();

} // namespace

QString CustomBase64Encode(const QByteArray &bytes)
{
    QString text;
    text.reserve((bytes.size() * 8 + 5) / 6);
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text += QLatin1Char(kCustomBase64Alphabet[(buffer >> bits) & 0x3F]);
        }
        buffer &= (1u << bits) - 1; // keep only the bits not yet emitted
    }
    if (bits > 0)
        text += QLatin1Char(kCustomBase64Alphabet[(buffer << (6 - bits)) & 0x3F]);
    return text;
}

QByteArray CustomBase64Decode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 6 / 8);
    unsigned buffer = 0;
    int bits = 0;
    for (const QChar ch : text) {
        const int value = ch.unicode() < 256 ? kReverse[ch.unicode()] : -1;
        if (value < 0)
            break;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
        buffer &= (1u << bits) - 1;
    }
    return bytes;
}

} // namespace sp
