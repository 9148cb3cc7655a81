#include "core/target/formulasettings.h"

#include "core/db/settings.h"

#include <QStringList>

namespace sp {

namespace {

QString bit(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

std::optional<bool> readBit(const QString &field)
{
    if (field == QStringLiteral("1"))
        return true;
    if (field == QStringLiteral("0"))
        return false;
    return std::nullopt;
}

} // namespace

QString FormulaSettings::quantityText(const QuantityFormula &f)
{
    return QStringList{bit(f.on), FormulaHundredthsText(f.multiplier), QString::number(f.addend),
                       bit(f.rounding == QuantityRounding::Nearest),
                       bit(f.rounding == QuantityRounding::DropFraction)}
        .join(QLatin1Char(';'));
}

QString FormulaSettings::priceText(const PriceFormula &f)
{
    return QStringList{bit(f.on),
                       FormulaHundredthsText(f.multiplier),
                       FormulaHundredthsText(f.addend),
                       bit(f.rounding == PriceRounding::Cent),
                       bit(f.rounding == PriceRounding::Nearest),
                       bit(f.rounding == PriceRounding::DropFraction)}
        .join(QLatin1Char(';'));
}

std::optional<QuantityFormula> FormulaSettings::parseQuantity(const QString &stored)
{
    const QStringList f = stored.split(QLatin1Char(';'));
    if (f.size() != 5)
        return std::nullopt;
    const auto on = readBit(f[0]);
    const auto m = ParseFormulaHundredths(f[1]);
    const auto s = ParseFormulaWhole(f[2]);
    const auto nearest = readBit(f[3]);
    const auto drop = readBit(f[4]);
    // The radios always leave exactly one rounding chosen.
    if (!on || !m || !s || !nearest || !drop || *nearest == *drop)
        return std::nullopt;
    return QuantityFormula{*on, *m, *s,
                           *nearest ? QuantityRounding::Nearest : QuantityRounding::DropFraction};
}

std::optional<PriceFormula> FormulaSettings::parsePrice(const QString &stored)
{
    const QStringList f = stored.split(QLatin1Char(';'));
    if (f.size() != 6)
        return std::nullopt;
    const auto on = readBit(f[0]);
    const auto m = ParseFormulaHundredths(f[1]);
    const auto s = ParseFormulaHundredths(f[2]);
    const auto cent = readBit(f[3]);
    const auto nearest = readBit(f[4]);
    const auto drop = readBit(f[5]);
    if (!on || !m || !s || !cent || !nearest || !drop || int(*cent) + *nearest + *drop != 1)
        return std::nullopt;
    const PriceRounding rounding = *cent      ? PriceRounding::Cent
                                   : *nearest ? PriceRounding::Nearest
                                              : PriceRounding::DropFraction;
    return PriceFormula{*on, *m, *s, rounding};
}

FormulaLoad LoadFormulaSettings(const QSqlDatabase &db)
{
    const Settings settings(db);
    FormulaLoad load;
    bool unreadable = false;
    if (settings.exists(Setting::QuantityFormula)) {
        if (const auto q = FormulaSettings::parseQuantity(settings.text(Setting::QuantityFormula)))
            load.settings.quantity = *q;
        else
            unreadable = true;
    }
    if (settings.exists(Setting::PriceFormula)) {
        if (const auto p = FormulaSettings::parsePrice(settings.text(Setting::PriceFormula)))
            load.settings.price = *p;
        else
            unreadable = true;
    }
    if (unreadable)
        load.warning = QString::fromUtf16(FormulaUnreadableMessage);
    return load;
}

bool SaveFormulaSettings(const QSqlDatabase &db, const FormulaSettings &formulas)
{
    const Settings settings(db);
    return settings.ensure(Setting::QuantityFormula) &&
           settings.setText(Setting::QuantityFormula,
                            FormulaSettings::quantityText(formulas.quantity)) &&
           settings.ensure(Setting::PriceFormula) &&
           settings.setText(Setting::PriceFormula, FormulaSettings::priceText(formulas.price));
}

} // namespace sp
