// The program's code page: any bytes decode (one character at most per byte), any text
// encodes (one character per code point comes back).
#include "fuzzsupport.h"

#include "core/codec/gbk.h"

using namespace sp;

namespace {

qsizetype codePoints(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

void roundTrip(const QString &text)
{
    const QByteArray encoded = Gbk::encode(text);
    fuzz::check(encoded.size() <= text.size() * 2, "encoding made more than two bytes a unit");
    const QString back = Gbk::decode(encoded);
    fuzz::check(codePoints(back) == codePoints(text), "a character was lost or added");
    fuzz::check(Gbk::encode(back) == encoded, "encoding the decoded text differs");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size);
    const QString decoded = Gbk::decode(raw);
    fuzz::check(decoded.size() <= raw.size(), "decoding made more characters than bytes");
    roundTrip(fuzz::utf8(data, size));
    roundTrip(fuzz::utf16(data, size));
    return 0;
}
