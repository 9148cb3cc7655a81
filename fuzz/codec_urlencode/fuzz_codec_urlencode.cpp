// URL encoding of search texts: only the safe characters, '+' and %XX come out, and decoding
// gives the bytes back up to the first NUL.
#include "fuzzsupport.h"

#include "core/codec/urlencode.h"

using namespace sp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size);
    const QString encoded = UrlEncode(raw);
    for (const QChar c : encoded)
        fuzz::check(c.unicode() > 0x20 && c.unicode() < 0x7F && c != QLatin1Char(' '),
                    "encoded text holds a character that is not plain ASCII");
    QByteArray back = encoded.toLatin1();
    back.replace('+', ' ');
    const qsizetype nul = raw.indexOf('\0');
    fuzz::check(QByteArray::fromPercentEncoding(back) == (nul < 0 ? raw : raw.left(nul)),
                "decoding does not give the bytes back");
    return 0;
}
