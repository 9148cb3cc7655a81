#include "core/base/texthelpers.h"

namespace sp {

QString Trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QStringList SplitText(const QString &text, QChar delimiter)
{
    return text.split(delimiter, Qt::KeepEmptyParts);
}

bool IsPlainNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    qsizetype dot = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('.')) {
            if (dot >= 0)
                return false;
            dot = i;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    if (dot < 0)
        return true;
    if (dot == 0 || dot == text.size() - 1)
        return false;
    return text.left(dot).count(QLatin1Char('0')) <= 1;
}

int CountOccurrences(const QString &part, const QString &text)
{
    if (part.isEmpty())
        return 0;
    int count = 0;
    for (qsizetype at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + 1))
        ++count;
    return count;
}

int NthCharPosition(int n, QChar ch, const QString &text)
{
    if (n < 1)
        return 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == ch && --n == 0)
            return int(i + 1);
    }
    return 0;
}

} // namespace sp
