#include "core/codec/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace sp {

namespace {

// One iconv descriptor per thread and direction: a descriptor carries shift state and must not
// be shared between threads.
class Converter final
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; onBad(input position) is told of each byte sequence iconv refuses and
    // returns how many input bytes to skip and what to write in their place.
    template <typename OnBad> QByteArray run(const QByteArray &in, OnBad onBad)
    {
        QByteArray out;
        if (in.isEmpty())
            return out;
        if (!valid())
            return fallback(in, onBad);
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 2 + 16);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        qsizetype written = 0;
        while (srcLeft > 0) {
            char *dst = out.data() + written;
            size_t dstLeft = static_cast<size_t>(out.size() - written);
            const size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            written = dst - out.data();
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (cut off at the end): replace and go on after the bad bytes.
            const qsizetype at = src - in.constData();
            const auto [skip, replacement] = onBad(at);
            const qsizetype step = qBound<qsizetype>(1, skip, static_cast<qsizetype>(srcLeft));
            src += step;
            srcLeft -= static_cast<size_t>(step);
            if (out.size() - written < replacement.size())
                out.resize(out.size() * 2 + replacement.size());
            memcpy(out.data() + written, replacement.constData(),
                   static_cast<size_t>(replacement.size()));
            written += replacement.size();
        }
        // Flush any shift state (none for these encodings, but cheap and correct).
        for (;;) {
            char *dst = out.data() + written;
            size_t dstLeft = static_cast<size_t>(out.size() - written);
            const size_t rc = iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
            written = dst - out.data();
            if (rc != static_cast<size_t>(-1) || errno != E2BIG)
                break;
            out.resize(out.size() * 2);
        }
        out.truncate(written);
        return out;
    }

private:
    // Without the GBK module (a stripped C library) ASCII still passes and everything else is
    // replaced, so no text vanishes.
    template <typename OnBad> static QByteArray fallback(const QByteArray &in, OnBad onBad)
    {
        QByteArray out;
        for (qsizetype at = 0; at < in.size();) {
            if (static_cast<unsigned char>(in.at(at)) < 0x80) {
                out += in.at(at++);
                continue;
            }
            const auto [skip, replacement] = onBad(at);
            out += replacement;
            at += qBound<qsizetype>(1, skip, in.size() - at);
        }
        return out;
    }

    iconv_t m_cd;
};

struct BadSequence
{
    qsizetype skip;
    QByteArray replacement;
};

// Length of the UTF-8 sequence that starts with lead (Qt only hands us well-formed UTF-8).
qsizetype utf8Length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

QByteArray Gbk::encode(const QString &text)
{
    thread_local Converter converter("GBK", "UTF-8");
    const QByteArray utf8 = text.toUtf8();
    return converter.run(utf8, [&utf8](qsizetype at) {
        return BadSequence{utf8Length(static_cast<unsigned char>(utf8.at(at))),
                           QByteArrayLiteral("?")};
    });
}

QString Gbk::decode(const QByteArray &bytes)
{
    thread_local Converter converter("UTF-8", "GBK");
    // U+FFFD in UTF-8, one per refused byte.
    const QByteArray replacement = QByteArrayLiteral("\xEF\xBF\xBD");
    return QString::fromUtf8(converter.run(bytes, [&replacement](qsizetype) {
        return BadSequence{1, replacement};
    }));
}

} // namespace sp
