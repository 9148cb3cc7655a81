#include "core/top/toptext.h"

#include <QXmlStreamReader>

namespace sp {

QString DecodeTopAnswer(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    while (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

bool IsErrorAnswer(const QString &text)
{
    static const QString marker = QStringLiteral("<error_response>");
    // The gateway's own answers are XML with the answer as root element: its name decides,
    // and a marker inside the text of a success answer (a CDATA title) is only text. Anything
    // else, a web page of a proxy or a filter among them, is an error answer when it holds
    // the marker, as the gateway's error may reach us wrapped in such a page.
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView root = xml.name();
        if (root == u"error_response")
            return true;
        if (root.endsWith(u"_response"))
            return false;
        break;
    }
    return text.contains(marker);
}

QString ExtractBetween(const QString &text, const QString &startTag, const QString &endTag)
{
    const qsizetype start = text.indexOf(startTag);
    if (start < 0)
        return {};
    const qsizetype from = start + startTag.size();
    const qsizetype end = text.indexOf(endTag, from);
    if (end < 0)
        return {};
    return text.mid(from, end - from);
}

namespace {

// The text of the first element of each name, children's text included, as the answer
// readers take it: iteratively and no deeper than they go, so a hostile answer can neither
// exhaust the stack nor hide behind endless nesting. Empty when the text cannot be read.
enum class ReadResult { Ok, Broken, TooDeep };

ReadResult readFirstTexts(const QString &text, const QStringList &names, QStringList &values)
{
    values = QStringList(names.size());
    QList<bool> found(names.size(), false);
    int collecting = -1; // index of the name being read
    int collectDepth = 0;
    int depth = 0;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (++depth > kMaxAnswerDepth)
                return ReadResult::TooDeep;
            if (collecting >= 0)
                break;
            const qsizetype i = names.indexOf(xml.name().toString());
            if (i >= 0 && !found[i]) {
                found[i] = true;
                collecting = int(i);
                collectDepth = depth;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (collecting >= 0)
                values[collecting] += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (collecting >= 0 && depth == collectDepth)
                collecting = -1;
            --depth;
            break;
        default:
            break;
        }
    }
    return xml.hasError() ? ReadResult::Broken : ReadResult::Ok;
}

const QStringList &errorNames()
{
    static const QStringList names{QStringLiteral("msg"), QStringLiteral("sub_code"),
                                   QStringLiteral("sub_msg")};
    return names;
}

} // namespace

QString ErrorText(const QString &text)
{
    const QStringList &names = errorNames();
    QStringList values;
    switch (readFirstTexts(text, names, values)) {
    case ReadResult::Ok:
        break;
    case ReadResult::TooDeep:
        // Whatever stands there is no message of the gateway's.
        return QStringLiteral("应答数据层次过深,,");
    case ReadResult::Broken:
        for (qsizetype i = 0; i < names.size(); ++i)
            values[i] = ExtractBetween(text, QLatin1Char('<') + names[i] + QLatin1Char('>'),
                                       QStringLiteral("</") + names[i] + QLatin1Char('>'));
        break;
    }
    return values.join(QLatin1Char(','));
}

int ErrorCode(const QString &text)
{
    QStringList values;
    const QStringList names{QStringLiteral("code")};
    if (readFirstTexts(text, names, values) == ReadResult::Broken)
        values[0] = ExtractBetween(text, QStringLiteral("<code>"), QStringLiteral("</code>"));
    bool ok = false;
    const int code = values.value(0).trimmed().toInt(&ok);
    return ok ? code : 0;
}

QString ErrorSubCode(const QString &text)
{
    QStringList values;
    const QStringList names{QStringLiteral("sub_code")};
    if (readFirstTexts(text, names, values) == ReadResult::Broken)
        values[0] =
            ExtractBetween(text, QStringLiteral("<sub_code>"), QStringLiteral("</sub_code>"));
    return values.value(0).trimmed();
}

bool IsRemoteServiceFailure(const QString &subCode)
{
    return subCode.startsWith(QLatin1String("isp."));
}

QStringList SplitTextLimited(const QString &text, const QString &delimiter, int limit,
                             const std::function<void()> &perPiece)
{
    QStringList pieces;
    qsizetype from = 0;
    int splits = 0;
    if (!delimiter.isEmpty()) {
        while (splits < limit) {
            const qsizetype at = text.indexOf(delimiter, from);
            if (at < 0)
                break;
            pieces.append(text.mid(from, at - from));
            if (perPiece)
                perPiece();
            from = at + delimiter.size();
            ++splits;
        }
    }
    pieces.append(text.mid(from));
    if (perPiece)
        perPiece();
    return pieces;
}

} // namespace sp
