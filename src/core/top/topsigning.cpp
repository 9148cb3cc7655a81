#include "core/top/topsigning.h"

#include "core/codec/md5.h"
#include "core/codec/urlencode.h"

#include <QTimeZone>

#include <algorithm>

namespace sp {

namespace {

// Name and value of one line; a line without '=' is a name with an empty value.
std::pair<QStringView, QStringView> splitLine(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {QStringView(line), QStringView()};
    return {QStringView(line).left(eq), QStringView(line).mid(eq + 1)};
}

// The platform's signing code takes a value of nothing but white space (Java's
// Character.isWhitespace: the ASCII controls \t to \r and 0x1C to 0x1F, and the Unicode
// separators other than the no-break spaces) for no value.
bool IsBlank(QStringView value)
{
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool control = (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F);
        const bool separator =
            (c.category() == QChar::Separator_Space || c.category() == QChar::Separator_Line ||
             c.category() == QChar::Separator_Paragraph) &&
            u != 0x00A0 && u != 0x2007 && u != 0x202F;
        if (!control && !separator)
            return false;
    }
    return true;
}

} // namespace

void SortTopRequestLines(QStringList &lines)
{
    // The platform's signing rule (签名算法 page of open.taobao.com, and its SDKs' SortedDictionary
    // with an ordinal comparer / TreeMap of String): parameters sorted by name in the order of
    // the names' bytes, capitals before small letters; a name that is the start of another comes
    // first. Names are compared alone, never with their value.
    std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        return splitLine(a).first.toUtf8() < splitLine(b).first.toUtf8();
    });
}

QString SignTopRequest(const QStringList &sortedLines, const QString &secret)
{
    QString text = secret;
    for (const QString &line : sortedLines) {
        const auto [name, value] = splitLine(line);
        if (IsBlank(value))
            continue;
        text += name;
        text += value;
    }
    text += secret;
    return Md5Hex(text.toUtf8());
}

QByteArray BuildTopRequestBody(QStringList lines, const QString &secret)
{
    SortTopRequestLines(lines);
    const QString signature = SignTopRequest(lines, secret);
    QByteArray body;
    for (const QString &line : std::as_const(lines)) {
        const auto [name, value] = splitLine(line);
        if (IsBlank(value))
            continue;
        if (!body.isEmpty())
            body += '&';
        body += name.toUtf8();
        body += '=';
        // UrlEncode stops at a NUL byte; a NUL inside a value is sent encoded as well.
        const QByteArray raw = value.toUtf8();
        qsizetype from = 0;
        while (from <= raw.size()) {
            const qsizetype nul = raw.indexOf('\0', from);
            const qsizetype end = nul < 0 ? raw.size() : nul;
            body += UrlEncode(raw.mid(from, end - from)).toLatin1();
            if (nul < 0)
                break;
            body += "%00";
            from = nul + 1;
        }
    }
    body += "&sign=";
    body += signature.toLatin1();
    return body;
}

QString TopTimestamp(const QDateTime &now)
{
    return now.toTimeZone(QTimeZone(8 * 3600)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace sp
