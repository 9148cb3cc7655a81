#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace sp {

// Money as the platform sends it: yuan with at most two decimal places, kept as integer cents
// so that nothing on the way rounds in binary floating point.
class Money final
{
public:
    Money() = delete;

    // "12.5", "9.99", "100", "0.50" (surrounding blanks allowed): the amount in cents. Nothing
    // for an empty text, a sign, an exponent, more than two significant decimal places or an
    // amount past what 64 bits hold.
    static std::optional<qint64> parseCents(const QString &text);
    // The shortest decimal text of an amount: 1250 gives "12.5", 999 "9.99", 10000 "100".
    // Bound into a money column it reads back as the same decimal.
    static QString text(qint64 cents);
};

// A count as the platform sends it: decimal digits only (surrounding blanks allowed), within
// 64 bits. Nothing for anything else, a sign included.
std::optional<qint64> ParseCount(const QString &text);

// The pieces the number readers share: the text without the characters 0-32 around it, and a
// run of decimal digits (at least one) read without overflow.
QStringView BlanksTrimmed(const QString &text);
std::optional<qint64> ParseDigits(QStringView digits);

} // namespace sp
