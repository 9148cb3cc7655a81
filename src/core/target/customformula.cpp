#include "core/target/customformula.h"

#include "core/base/money.h"

#include <limits>

namespace sp {

namespace {

std::optional<qint64> mul(qint64 a, qint64 b)
{
    qint64 r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

std::optional<qint64> add(qint64 a, qint64 b)
{
    qint64 r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return std::nullopt;
    return r;
}

// Division rounding towards minus infinity, so that adding half the unit first rounds halves up.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// value / unit to the nearest integer, halves up; nothing when value + unit/2 does not fit.
std::optional<qint64> nearest(qint64 value, qint64 unit)
{
    const auto shifted = add(value, unit / 2);
    if (!shifted)
        return std::nullopt;
    return floorDiv(*shifted, unit);
}

} // namespace

std::optional<qint64> ParseFormulaHundredths(const QString &text)
{
    QStringView v = BlanksTrimmed(text);
    const bool negative = v.startsWith(QLatin1Char('-'));
    if (negative)
        v = v.mid(1);
    const qsizetype dot = v.indexOf(QLatin1Char('.'));
    const QStringView whole = dot < 0 ? v : v.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : v.mid(dot + 1);
    if (dot >= 0 && (fraction.isEmpty() || fraction.size() > 2))
        return std::nullopt;
    const auto units = ParseDigits(whole);
    if (!units)
        return std::nullopt;
    qint64 rest = 0;
    if (!fraction.isEmpty()) {
        const auto f = ParseDigits(fraction);
        if (!f)
            return std::nullopt;
        rest = fraction.size() == 1 ? *f * 10 : *f;
    }
    const auto scaled = mul(*units, 100);
    if (!scaled)
        return std::nullopt;
    const auto magnitude = add(*scaled, rest);
    if (!magnitude)
        return std::nullopt;
    return negative ? -*magnitude : *magnitude;
}

std::optional<qint64> ParseFormulaWhole(const QString &text)
{
    QStringView v = BlanksTrimmed(text);
    const bool negative = v.startsWith(QLatin1Char('-'));
    if (negative)
        v = v.mid(1);
    const auto n = ParseDigits(v);
    if (!n)
        return std::nullopt;
    return negative ? -*n : *n;
}

QString FormulaHundredthsText(qint64 hundredths)
{
    const bool negative = hundredths < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(hundredths) : quint64(hundredths);
    const quint64 rest = magnitude % 100;
    QString out = QString::number(magnitude / 100) + QLatin1Char('.') + QString::number(rest / 10) +
                  QString::number(rest % 10);
    return negative ? QLatin1Char('-') + out : out;
}

std::optional<qint64> QuantityFormula::apply(qint64 quantity) const
{
    // quantity × M + S, all in hundredths of a piece.
    const auto product = mul(quantity, multiplier);
    const auto shift = mul(addend, 100);
    if (!product || !shift)
        return std::nullopt;
    const auto v = add(*product, *shift);
    if (!v)
        return std::nullopt;
    // Halves go up, as the label "四舍五入" tells the seller.
    const auto n =
        rounding == QuantityRounding::Nearest ? nearest(*v, 100) : std::optional<qint64>(*v / 100);
    if (!n)
        return std::nullopt;
    return *n < 0 ? 0 : *n;
}

std::optional<QString> QuantityFormula::applyText(const QString &sourceQuantity) const
{
    if (!on)
        return sourceQuantity;
    const auto q = ParseCount(sourceQuantity);
    if (!q)
        return std::nullopt;
    const auto n = apply(*q);
    if (!n)
        return std::nullopt;
    return QString::number(*n);
}

std::optional<qint64> PriceFormula::applyCents(qint64 cents) const
{
    // cents × M(hundredths) + S(cents) × 100: ten-thousandths of a yuan.
    const auto product = mul(cents, multiplier);
    const auto shift = mul(addend, 100);
    if (!product || !shift)
        return std::nullopt;
    const auto v = add(*product, *shift);
    if (!v)
        return std::nullopt;
    std::optional<qint64> result;
    switch (rounding) {
    case PriceRounding::Cent:
        result = nearest(*v, 100);
        break;
    case PriceRounding::Nearest:
        if (const auto yuan = nearest(*v, 10000))
            result = mul(*yuan, 100);
        break;
    case PriceRounding::DropFraction:
        result = mul(*v / 10000, 100);
        break;
    }
    if (!result)
        return std::nullopt;
    return *result < 0 ? 0 : *result;
}

std::optional<QString> PriceFormula::applyText(const QString &sourcePrice) const
{
    if (!on)
        return sourcePrice;
    const auto p = Money::parseCents(sourcePrice);
    if (!p)
        return std::nullopt;
    const auto cents = applyCents(*p);
    if (!cents)
        return std::nullopt;
    return Money::text(*cents);
}

} // namespace sp
