#include "formdata.h"

namespace sp::sim {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray FormData::percentDecode(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < in.size() && hexValue(in.at(i + 1)) >= 0 &&
                   hexValue(in.at(i + 2)) >= 0) {
            out += char(hexValue(in.at(i + 1)) * 16 + hexValue(in.at(i + 2)));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

FormData::RawPairs FormData::parse(const QByteArray &text)
{
    RawPairs pairs;
    for (const QByteArray &part : text.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        pairs.append({percentDecode(name), percentDecode(value)});
    }
    return pairs;
}

QList<QPair<QString, QString>> FormData::parseUtf8(const QByteArray &text)
{
    QList<QPair<QString, QString>> out;
    for (const auto &p : parse(text))
        out.append({QString::fromUtf8(p.first), QString::fromUtf8(p.second)});
    return out;
}

QByteArray FormData::value(const RawPairs &pairs, const QByteArray &name)
{
    for (const auto &p : pairs)
        if (p.first == name)
            return p.second;
    return {};
}

} // namespace sp::sim
