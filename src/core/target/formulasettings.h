#pragma once

#include "core/target/customformula.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace sp {

// Both formulas as stored in their two settings, fields joined by ";":
// quantity "on;M;S;nearest;drop fraction", price "on;M;S;cent;nearest;drop fraction".
struct FormulaSettings final
{
    QuantityFormula quantity;
    PriceFormula price;

    static QString quantityText(const QuantityFormula &formula);
    static QString priceText(const PriceFormula &formula);
    // Nothing for a text the program never writes: wrong field count, a flag other than 0/1,
    // not exactly one rounding flag, or a number outside the formula language.
    static std::optional<QuantityFormula> parseQuantity(const QString &stored);
    static std::optional<PriceFormula> parsePrice(const QString &stored);

    bool operator==(const FormulaSettings &) const = default;
};

struct FormulaLoad final
{
    FormulaSettings settings;
    // Empty, or the one warning to show when a stored formula could not be read; that formula
    // then loads switched off with its defaults, so a broken row never drives an upload.
    QString warning;
};

// A missing row leaves that formula at its defaults.
FormulaLoad LoadFormulaSettings(const QSqlDatabase &db);
// Creates either row with its creation value and description when missing, then writes both.
// False when the database refused a statement.
bool SaveFormulaSettings(const QSqlDatabase &db, const FormulaSettings &settings);

// Said before a price upload while the price formula is off.
inline QString PriceFormulaOffText()
{
    return QStringLiteral("注意: 价格公式未启用,源店铺(供货商)的价格将原样成为目标店铺的售价.");
}

inline constexpr const char16_t *FormulaUnreadableMessage =
    u"自定义公式设置无法读取,已停用,请重新设置并保存.";

} // namespace sp
