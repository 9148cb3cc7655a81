#include "core/codec/gbk.h"

#include <iconv.h>

#include <array>
#include <memory>

namespace sp {

namespace {

// glibc's GBK converter, asked once per character and byte pair when the tables are built.
// Converting through iconv text by text costs some microseconds for every character it
// refuses (it restarts its internal steps each time), which made an answer full of emoji
// take seconds; a table lookup per character costs the same whatever the text holds.
class Iconv final
{
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts in[0, inLength) as far as it goes; returns the input bytes taken and the output
    // bytes written (up to outSize).
    std::pair<size_t, size_t> convert(const char *in, size_t inLength, char *out, size_t outSize)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char *src = const_cast<char *>(in);
        size_t srcLeft = inLength;
        char *dst = out;
        size_t dstLeft = outSize;
        iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
        return {inLength - srcLeft, outSize - dstLeft};
    }

private:
    iconv_t m_cd;
};

// What decoding makes of a byte of 0x80 or more, given the byte after it: a character and the
// bytes it takes (one or two), or length 0 for a byte that starts no valid sequence.
struct DecodeStep
{
    char16_t code = 0;
    quint8 length = 0;
};

struct Tables
{
    // BMP character -> its GBK form: 0 for none, below 0x100 one byte, else lead << 8 | trail.
    // Characters below 0x80 are ASCII in GBK and never looked up.
    std::array<quint16, 0x10000> toGbk{};
    // [(byte - 0x80) * 256 + next byte] and, for a byte at the very end, [byte - 0x80].
    std::array<DecodeStep, 0x80 * 0x100> steps{};
    std::array<DecodeStep, 0x80> atEnd{};
    // BMP character -> what a trip through GBK makes of it (0 before the tables are built).
    std::array<char16_t, 0x10000> fitted{};
    // Whether decoding a text's GBK form gives back fitted[] character by character: each
    // character's bytes decode as one step of their own, whatever follows them.
    bool fitsPerCharacter = false;
};

char16_t readUtf16(const char *bytes)
{
    return char16_t(quint8(bytes[0]) | quint8(bytes[1]) << 8);
}

// Without the GBK module (a stripped C library) the tables stay empty: ASCII still passes,
// every other character becomes '?' and every byte of 0x80 or more U+FFFD, so no text
// vanishes.
void buildEncode(Tables &t)
{
    Iconv conv("GBK", "UTF-16LE");
    if (!conv.valid())
        return;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue; // lone surrogates have no form anywhere
        const char in[2] = {char(c & 0xFF), char(c >> 8)};
        char out[8];
        const auto [taken, written] = conv.convert(in, 2, out, sizeof out);
        if (taken != 2)
            continue;
        if (written == 1)
            t.toGbk[c] = quint8(out[0]);
        else if (written == 2)
            t.toGbk[c] = quint16(quint8(out[0]) << 8 | quint8(out[1]));
        // GBK has no longer forms; anything else is treated as none.
    }
}

void buildDecode(Tables &t)
{
    Iconv conv("UTF-16LE", "GBK");
    if (!conv.valid())
        return;
    for (int b = 0x80; b < 0x100; ++b) {
        char out[8];
        const char alone[1] = {char(b)};
        const auto [takenAlone, writtenAlone] = conv.convert(alone, 1, out, sizeof out);
        if (takenAlone == 1 && writtenAlone == 2)
            t.atEnd[b - 0x80] = DecodeStep{readUtf16(out), 1};
        for (int next = 0; next < 0x100; ++next) {
            const char in[2] = {char(b), char(next)};
            const auto [taken, written] = conv.convert(in, 2, out, sizeof out);
            DecodeStep &step = t.steps[(b - 0x80) * 0x100 + next];
            if (taken == 2 && written == 2)
                step = DecodeStep{readUtf16(out), 2}; // one character of both bytes
            else if (taken >= 1 && written >= 2)
                step = DecodeStep{readUtf16(out), 1}; // a character of its own, then the next
        }
    }
}

void buildFit(Tables &t)
{
    bool perCharacter = true;
    for (char32_t c = 0; c < 0x10000; ++c) {
        const quint16 g = c < 0x80 ? quint16(c) : t.toGbk[c];
        if (c < 0x80) {
            t.fitted[c] = char16_t(c);
        } else if (g == 0) {
            t.fitted[c] = u'?';
        } else if (g < 0x80) {
            t.fitted[c] = char16_t(g); // ASCII bytes always decode alone
        } else if (g < 0x100) {
            // A one-byte form must not reach into the next character's bytes.
            const DecodeStep alone = t.atEnd[g - 0x80];
            for (int next = 0; next < 0x100; ++next) {
                const DecodeStep step = t.steps[(g - 0x80) * 0x100 + next];
                if (step.length != 1 || step.code != alone.code)
                    perCharacter = false;
            }
            perCharacter = perCharacter && alone.length == 1;
            t.fitted[c] = alone.code;
        } else if ((g >> 8) < 0x80) {
            perCharacter = false; // an ASCII lead byte: GBK has none
        } else {
            const DecodeStep step = t.steps[((g >> 8) - 0x80) * 0x100 + (g & 0xFF)];
            perCharacter = perCharacter && step.length == 2;
            t.fitted[c] = step.code;
        }
    }
    t.fitsPerCharacter = perCharacter;
}

const Tables &tables()
{
    // Built once, on first use, by whichever thread comes first (a few milliseconds).
    static const std::unique_ptr<const Tables> built = [] {
        auto t = std::make_unique<Tables>();
        buildEncode(*t);
        buildDecode(*t);
        buildFit(*t);
        return t;
    }();
    return *built;
}

} // namespace

QString Gbk::fit(QString text)
{
    const Tables &t = tables();
    if (!t.fitsPerCharacter)
        return decode(encode(text));
    // In place: the caller's text is usually its own alone, so nothing is copied. A pair of
    // surrogates shrinks to one '?', so the text is written behind where it is read.
    QChar *const begin = text.data();
    const QChar *src = begin;
    const QChar *const end = begin + text.size();
    QChar *dst = begin;
    while (src < end) {
        const char16_t c = (src++)->unicode();
        if (QChar::isSurrogate(c)) {
            if (QChar::isHighSurrogate(c) && src < end && src->isLowSurrogate())
                ++src;
            *dst++ = QLatin1Char('?');
            continue;
        }
        *dst++ = QChar(t.fitted[c]);
    }
    text.truncate(dst - begin);
    return text;
}

QByteArray Gbk::encode(const QString &text)
{
    QByteArray out;
    if (text.isEmpty())
        return out;
    const Tables &t = tables();
    out.resize(text.size() * 2);
    char *dst = out.data();
    const auto *src = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = src + text.size();
    while (src < end) {
        const char16_t c = *src++;
        if (c < 0x80) {
            *dst++ = char(c);
            continue;
        }
        if (QChar::isSurrogate(c)) {
            // GBK holds nothing beyond the BMP: a pair is one character and one '?', and so is
            // a lone half.
            if (QChar::isHighSurrogate(c) && src < end && QChar::isLowSurrogate(*src))
                ++src;
            *dst++ = '?';
            continue;
        }
        const quint16 g = t.toGbk[c];
        if (g == 0) {
            *dst++ = '?';
        } else if (g < 0x100) {
            *dst++ = char(g);
        } else {
            *dst++ = char(g >> 8);
            *dst++ = char(g & 0xFF);
        }
    }
    out.truncate(dst - out.constData());
    return out;
}

QString Gbk::decode(const QByteArray &bytes)
{
    QString out;
    if (bytes.isEmpty())
        return out;
    const Tables &t = tables();
    out.resize(bytes.size());
    QChar *dst = out.data();
    const auto *src = reinterpret_cast<const quint8 *>(bytes.constData());
    const quint8 *const end = src + bytes.size();
    while (src < end) {
        const quint8 b = *src;
        if (b < 0x80) {
            *dst++ = QChar(char16_t(b));
            ++src;
            continue;
        }
        const DecodeStep step =
            src + 1 < end ? t.steps[(b - 0x80) * 0x100 + src[1]] : t.atEnd[b - 0x80];
        if (step.length == 0) {
            // One U+FFFD for the byte, and the next byte starts afresh.
            *dst++ = QChar(QChar::ReplacementCharacter);
            ++src;
        } else {
            *dst++ = QChar(step.code);
            src += step.length;
        }
    }
    out.truncate(dst - out.constData());
    return out;
}

} // namespace sp
