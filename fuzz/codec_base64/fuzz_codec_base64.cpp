// The custom base64 of stored passwords and built-in constants: any text decodes, and any
// bytes come back unchanged from their encoding.
#include "fuzzsupport.h"

#include "core/codec/builtinkey.h"
#include "core/codec/custombase64.h"

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size);
    for (const QString &text : {QString::fromLatin1(raw), fuzz::utf8(data, size)}) {
        const QByteArray decoded = CustomBase64Decode(text);
        fuzz::check(decoded.size() <= text.size() * 6 / 8, "decoding made more bytes than bits");
    }
    fuzz::check(CustomBase64Decode(CustomBase64Encode(raw)) == raw, "round trip changed bytes");

    // The stored constants come from settings, so they are outside input too.
    const QString text = QString::fromLatin1(raw);
    const KeyPieces pieces{text.split(QLatin1Char(',')), text.section(QLatin1Char(','), -1)};
    (void)DatabasePassword(pieces);
    (void)AccountCipherKey(raw.left(16), pieces);
    return 0;
}
