#include "core/codec/gb18030.h"

#include <QList>

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace sp {

QByteArray Gb18030::encode(const QString &text)
{
    // toUcs4 turns a lone surrogate into U+FFFD, which GB18030 holds like every other code point.
    const QList<uint> codes = text.toUcs4();
    QByteArray in(codes.size() * 4, Qt::Uninitialized);
    std::memcpy(in.data(), codes.constData(), size_t(in.size()));
    iconv_t cd = iconv_open("GB18030", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    QByteArray buffer(16384, Qt::Uninitialized);
    char *src = in.data();
    size_t srcLeft = size_t(in.size());
    while (srcLeft > 0) {
        char *dst = buffer.data();
        size_t dstLeft = size_t(buffer.size());
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer.constData(), buffer.size() - qsizetype(dstLeft));
        if (r == size_t(-1) && errno != E2BIG) {
            // Not expected for any code point; skipped rather than looping.
            out += '?';
            const size_t skip = qMin<size_t>(4, srcLeft);
            src += skip;
            srcLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace sp
