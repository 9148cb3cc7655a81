#include "core/base/money.h"

#include <limits>

namespace sp {

QStringView BlanksTrimmed(const QString &text)
{
    QStringView v(text);
    while (!v.isEmpty() && v.front().unicode() <= 32)
        v = v.mid(1);
    while (!v.isEmpty() && v.back().unicode() <= 32)
        v.chop(1);
    return v;
}

std::optional<qint64> ParseDigits(QStringView v)
{
    if (v.isEmpty())
        return std::nullopt;
    qint64 n = 0;
    for (const QChar c : v) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        const int d = c.unicode() - '0';
        if (n > (std::numeric_limits<qint64>::max() - d) / 10)
            return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::optional<qint64> Money::parseCents(const QString &text)
{
    const QStringView v = BlanksTrimmed(text);
    const qsizetype dot = v.indexOf(QLatin1Char('.'));
    QStringView whole = dot < 0 ? v : v.left(dot);
    QStringView fraction = dot < 0 ? QStringView() : v.mid(dot + 1);
    if (dot >= 0 && fraction.isEmpty())
        return std::nullopt; // "12." is no number the platform writes
    while (fraction.size() > 2 && fraction.back() == QLatin1Char('0'))
        fraction.chop(1);
    if (fraction.size() > 2)
        return std::nullopt;
    const auto yuan = ParseDigits(whole);
    if (!yuan)
        return std::nullopt;
    qint64 cents = 0;
    if (!fraction.isEmpty()) {
        const auto f = ParseDigits(fraction);
        if (!f)
            return std::nullopt;
        cents = fraction.size() == 1 ? *f * 10 : *f;
    }
    if (*yuan > (std::numeric_limits<qint64>::max() - cents) / 100)
        return std::nullopt;
    return *yuan * 100 + cents;
}

QString Money::text(qint64 cents)
{
    const bool negative = cents < 0;
    // Two's complement: the most negative amount has no positive twin; go through unsigned.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    QString out = QString::number(magnitude / 100);
    const quint64 rest = magnitude % 100;
    if (rest != 0) {
        out += QLatin1Char('.') + QString::number(rest / 10);
        if (rest % 10 != 0)
            out += QString::number(rest % 10);
    }
    return negative ? QLatin1Char('-') + out : out;
}

std::optional<qint64> ParseCount(const QString &text)
{
    return ParseDigits(BlanksTrimmed(text));
}

} // namespace sp
