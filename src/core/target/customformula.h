#pragma once

#include <QString>

#include <optional>

namespace sp {

// The user's formulas "source × M + S" for the comparison list's source quantity and price.
// Every number is an integer of hundredths (or whole units for the quantity addend), so 0.1 × 3
// is 0.3 and 0.29 × 100 is 29: no binary floating point anywhere on the way.
enum class QuantityRounding { Nearest, DropFraction };
enum class PriceRounding { Cent, Nearest, DropFraction };

// The formula language's numbers. Surrounding characters 0-32 are trimmed, as everywhere in
// the program; inside, only an optional "-", digits and "." with one or two decimals (whatever
// the locale). No "+", exponent, comma, blank or expression. Nothing when the value does not fit.
std::optional<qint64> ParseFormulaHundredths(const QString &text);
std::optional<qint64> ParseFormulaWhole(const QString &text);
// Hundredths as the edits show them: "1.50", "-0.25", "0.00".
QString FormulaHundredthsText(qint64 hundredths);

struct QuantityFormula final
{
    bool on = false;
    qint64 multiplier = 100; // hundredths
    qint64 addend = 0;       // whole pieces
    QuantityRounding rounding = QuantityRounding::Nearest;

    // The new quantity, never below 0; nothing when the result does not fit in 64 bits.
    std::optional<qint64> apply(qint64 quantity) const;
    // For a source quantity text: the text as it stands while the formula is off, nothing for a
    // text that is no count or a result that does not fit.
    std::optional<QString> applyText(const QString &sourceQuantity) const;

    bool operator==(const QuantityFormula &) const = default;
};

struct PriceFormula final
{
    bool on = false;
    qint64 multiplier = 100; // hundredths
    qint64 addend = 0;       // cents
    PriceRounding rounding = PriceRounding::Cent;

    // The new price in cents, never below 0; nothing when the result does not fit.
    std::optional<qint64> applyCents(qint64 cents) const;
    // For a source price text: the shortest text of the result ("12", "12.5", "9.99", "0"),
    // the text as it stands while the formula is off, nothing for no amount or no fit.
    std::optional<QString> applyText(const QString &sourcePrice) const;

    bool operator==(const PriceFormula &) const = default;
};

} // namespace sp
