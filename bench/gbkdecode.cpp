// Decodes gateway answers full of characters GBK cannot hold (emoji in titles) and prints how
// long it takes, next to the iconv-per-text converter the program used before (kept here only,
// to compare speed and to prove both give the same results). An answer is decoded off the
// window's thread, but the user still waits for it: 20 MB should take well under a second.
//
//   bench_gbkdecode [MEGABYTES=20] [--old-full]
//
// --old-full also runs the old converter over the whole large answer (about 100 s for 20 MB).
#include "core/codec/gbk.h"
#include "core/top/topanswerreader.h"
#include "core/top/toptext.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

using namespace sp;

namespace old {

// The converter as it was: glibc iconv over the whole text, restarted after each refused
// sequence.
class Converter final
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    template <typename OnBad> QByteArray run(const QByteArray &in, OnBad onBad)
    {
        QByteArray out;
        if (in.isEmpty())
            return out;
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
        out.truncate(written);
        return out;
    }

private:
    iconv_t m_cd;
};

struct BadSequence
{
    qsizetype skip;
    QByteArray replacement;
};

qsizetype utf8Length(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

QByteArray encode(const QString &text)
{
    static Converter converter("GBK", "UTF-8");
    const QByteArray utf8 = text.toUtf8();
    return converter.run(utf8, [&utf8](qsizetype at) {
        return BadSequence{utf8Length(static_cast<unsigned char>(utf8.at(at))),
                           QByteArrayLiteral("?")};
    });
}

QString decode(const QByteArray &bytes)
{
    static Converter converter("UTF-8", "GBK");
    const QByteArray replacement = QByteArrayLiteral("\xEF\xBF\xBD");
    return QString::fromUtf8(converter.run(bytes, [&replacement](qsizetype) {
        return BadSequence{1, replacement};
    }));
}

QString decodeTopAnswer(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return decode(encode(text));
    return text;
}

} // namespace old

namespace {

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// An item list answer of about `bytes` bytes whose titles carry emoji, Chinese and ASCII.
QByteArray emojiAnswer(qsizetype bytes, qsizetype *emoji)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><items_list_get_response><items>";
    *emoji = 0;
    for (int i = 0; out.size() < bytes; ++i) {
        QByteArray title = "纯棉T恤 " + QByteArray::number(i) + " ";
        for (int k = 0; k < 20; ++k) {
            title += "\xF0\x9F\x94\xA5"; // U+1F525
            title += (k % 3 == 0) ? "爆款" : "x";
            title += "\xE2\x9C\xA8"; // U+2728, in the BMP but not in GBK
        }
        *emoji += 40;
        out += "<item><num_iid>" + QByteArray::number(1000000 + i) + "</num_iid><title>" + title +
               "</title><num>5</num><skus><sku><sku_id>" + QByteArray::number(i) +
               "</sku_id><properties_name>1627207:28320:颜色分类:红色\xF0\x9F\x8C\xB8"
               "</properties_name><quantity>3</quantity></sku></skus></item>";
        ++*emoji;
    }
    out += "</items></items_list_get_response>";
    return out;
}

// Every BMP character, every byte pair and random texts: the new converter must give exactly
// what the old one gave. Returns the number of differences.
qsizetype differences()
{
    qsizetype diffs = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        const QString s = QString(QChar(char16_t(c))) + QLatin1Char('a');
        if (Gbk::encode(s) != old::encode(s) || Gbk::fit(s) != old::decode(old::encode(s)))
            ++diffs;
    }
    for (int b = 0x80; b < 0x100; ++b) {
        const QByteArray alone(1, char(b));
        if (Gbk::decode(alone) != old::decode(alone))
            ++diffs;
        for (int next = 0; next < 0x100; ++next) {
            QByteArray pair;
            pair += char(b);
            pair += char(next);
            if (Gbk::decode(pair) != old::decode(pair))
                ++diffs;
        }
    }
    std::mt19937 rng(20261217);
    for (int round = 0; round < 200; ++round) {
        QString text;
        QByteArray bytes;
        for (int i = 0; i < 2000; ++i) {
            const auto r = rng();
            switch (r % 4) {
            case 0:
                text += QChar(char16_t(r >> 16)); // anything, lone surrogates included
                break;
            case 1: {
                const char32_t beyond = 0x10000 + (r >> 12) % 0xFFFF; // emoji and the like
                text += QString::fromUcs4(&beyond, 1);
                break;
            }
            case 2:
                text += QChar(char16_t(r % 2 ? 0x20AC : 0x4E00 + (r >> 8) % 0x5000)); // € is 0x80
                break;
            default:
                text +=
                    QChar(char16_t(r % 2 ? 0x20 + (r >> 8) % 0x60 : 0x4E00 + (r >> 8) % 0x5000));
                break;
            }
            bytes += char(r >> 24);
        }
        if (Gbk::encode(text) != old::encode(text) ||
            Gbk::fit(text) != old::decode(old::encode(text)))
            ++diffs;
        if (Gbk::decode(bytes) != old::decode(bytes))
            ++diffs;
    }
    return diffs;
}

} // namespace

int main(int argc, char **argv)
{
    const int megabytes = argc > 1 && argv[1][0] != '-' ? atoi(argv[1]) : 20;
    bool oldFull = false;
    for (int i = 1; i < argc; ++i)
        oldFull = oldFull || strcmp(argv[i], "--old-full") == 0;

    QElapsedTimer t;
    t.start();
    Gbk::encode(QStringLiteral("表")); // builds the tables
    std::printf("tables built on first use: %.1f ms\n", ms(t));

    t.restart();
    const qsizetype diffs = differences();
    std::printf("same results as the old converter (every BMP character, every byte pair, "
                "random texts): %s (%lld differences, %.0f ms)\n",
                diffs == 0 ? "yes" : "NO", static_cast<long long>(diffs), ms(t));

    qsizetype emoji = 0;
    const QByteArray big = emojiAnswer(qsizetype(megabytes) * 1024 * 1024, &emoji);
    std::printf("answer: %.1f MB, %lld characters GBK cannot hold\n", big.size() / 1048576.0,
                static_cast<long long>(emoji));
    t.restart();
    const QString text = DecodeTopAnswer(big);
    const double decodeMs = ms(t);
    std::printf("  decode (new): %.0f ms\n", decodeMs);
    t.restart();
    const TopReading reading = TopAnswerReader::read(text);
    std::printf("  read the item list (off the window's thread too): %.0f ms, %lld items%s\n",
                ms(t), static_cast<long long>(reading.list.items.size()),
                reading.ok() ? "" : " (unreadable!)");

    // The size of the sample: 0.7 MB with about 100,000 emoji.
    qsizetype smallEmoji = 0;
    const QByteArray small = emojiAnswer(700 * 1024, &smallEmoji);
    t.restart();
    const QString smallNew = DecodeTopAnswer(small);
    const double smallNewMs = ms(t);
    t.restart();
    const QString smallOld = old::decodeTopAnswer(small);
    const double smallOldMs = ms(t);
    std::printf("answer: %.1f MB, %lld characters GBK cannot hold\n", small.size() / 1048576.0,
                static_cast<long long>(smallEmoji));
    std::printf("  decode (new): %.1f ms, (old): %.0f ms, %.0fx faster, same text: %s\n",
                smallNewMs, smallOldMs, smallOldMs / qMax(smallNewMs, 0.001),
                smallNew == smallOld ? "yes" : "NO");
    std::printf("  old, per character GBK cannot hold: %.1f us; projected for the %.0f MB "
                "answer: %.0f s\n",
                smallOldMs * 1000.0 / double(smallEmoji), big.size() / 1048576.0,
                smallOldMs / 1000.0 * double(emoji) / double(smallEmoji));

    bool same = true;
    if (oldFull) {
        t.restart();
        const QString bigOld = old::decodeTopAnswer(big);
        same = bigOld == text;
        std::printf("  old over the whole %.0f MB answer: %.0f ms, same text: %s\n",
                    big.size() / 1048576.0, ms(t), same ? "yes" : "NO");
    }
    return diffs == 0 && reading.ok() && smallNew == smallOld && same ? 0 : 1;
}
