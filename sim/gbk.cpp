#include "gbk.h"

#include <QList>

#include <iconv.h>

#include <cstring>

#include <cerrno>

namespace sp::sim {

namespace {

// Converts as much as it can; an unconvertible input character is replaced by `replacement`
// (when not empty) and skipped.
QByteArray convert(const char *to, const char *from, const QByteArray &in, int unitSize,
                   const QByteArray &replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    QByteArray buffer(4096, Qt::Uninitialized);
    QByteArray source = in;
    char *src = source.data();
    size_t srcLeft = size_t(source.size());
    while (srcLeft > 0) {
        char *dst = buffer.data();
        size_t dstLeft = size_t(buffer.size());
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer.constData(), buffer.size() - qsizetype(dstLeft));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: skip one unit of the input.
            out += replacement;
            const size_t skip = qMin(size_t(unitSize), srcLeft);
            src += skip;
            srcLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray Gbk::encode(const QString &text)
{
    // Work on UTF-32 so that one unconvertible character is one skipped unit.
    QByteArray utf32;
    const QList<uint> codes = text.toUcs4();
    utf32.resize(codes.size() * 4);
    std::memcpy(utf32.data(), codes.constData(), size_t(utf32.size()));
    return convert("GBK", "UTF-32LE", utf32, 4, "?");
}

QString Gbk::decode(const QByteArray &bytes)
{
    return QString::fromUtf8(convert("UTF-8", "GBK", bytes, 1, QByteArray()));
}

} // namespace sp::sim
