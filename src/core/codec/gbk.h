#pragma once

#include <QByteArray>
#include <QString>

namespace sp {

// The program's code page (GBK, code page 936) as glibc iconv defines it. Every place that
// reads or writes GBK bytes goes through here. Both directions take time linear in the text
// whatever it holds (tables made from iconv once, on first use). Safe to call from any thread.
//
// Neither direction fails or stops early:
// - encode: a character GBK cannot hold (an emoji, a lone surrogate) becomes one '?' and the
//   rest of the text is converted;
// - decode: each byte that does not start a valid GBK sequence (0xFF, a lead byte with a bad
//   trail byte, a lead byte cut off at the end) becomes one U+FFFD and decoding goes on with
//   the next byte, so an ASCII byte after a bad lead byte is kept.
// NUL bytes and characters pass through both ways.
class Gbk final
{
public:
    Gbk() = delete;

    static QByteArray encode(const QString &text);
    static QString decode(const QByteArray &bytes);
    // decode(encode(text)) in one pass: what of the text survives being stored in the code
    // page, every character GBK cannot hold a '?'.
    static QString fit(QString text);
};

} // namespace sp
