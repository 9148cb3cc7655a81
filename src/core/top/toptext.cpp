#include "core/top/toptext.h"

#include "core/codec/gbk.h"

#include <QXmlStreamReader>

namespace sp {

QString DecodeTopAnswer(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Pure ASCII needs no trip through the code page.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    return ascii ? text : Gbk::decode(Gbk::encode(text));
}

bool IsErrorAnswer(const QString &text)
{
    static const QString marker = QStringLiteral("<error_response>");
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return xml.name() == u"error_response";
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

QString ErrorText(const QString &text)
{
    const QStringList names{QStringLiteral("msg"), QStringLiteral("sub_code"),
                            QStringLiteral("sub_msg")};
    QStringList values(names.size());
    QList<bool> found(names.size(), false);
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const qsizetype i = names.indexOf(xml.name().toString());
        if (i < 0 || found[i])
            continue;
        found[i] = true;
        values[i] = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    if (xml.hasError()) {
        for (qsizetype i = 0; i < names.size(); ++i)
            values[i] = ExtractBetween(text, QLatin1Char('<') + names[i] + QLatin1Char('>'),
                                       QStringLiteral("</") + names[i] + QLatin1Char('>'));
    }
    return values.join(QLatin1Char(','));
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
