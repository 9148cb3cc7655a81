#include "gui/target/formulaedit.h"

#include "core/target/customformula.h"

#include <QValidator>

#include <optional>

namespace sp {

namespace {

std::optional<qint64> parse(FormulaEdit::Kind kind, const QString &text)
{
    return kind == FormulaEdit::Kind::Whole ? ParseFormulaWhole(text)
                                            : ParseFormulaHundredths(text);
}

// Lets through what the formula parser reads, and the texts on the way to it while typing.
class FormulaValidator final : public QValidator
{
public:
    FormulaValidator(FormulaEdit::Kind kind, QObject *parent) : QValidator(parent), m_kind(kind) {}

    State validate(QString &input, int &) const override
    {
        if (parse(m_kind, input))
            return Acceptable;
        return typing(input) ? Intermediate : Invalid;
    }

private:
    // An optional "-", at most twelve digits, and for hundredths a "." with up to two more.
    bool typing(const QString &input) const
    {
        qsizetype i = input.startsWith(QLatin1Char('-')) ? 1 : 0;
        int digits = 0;
        while (i < input.size() && input.at(i).isDigit() && input.at(i).unicode() < 128) {
            ++i;
            ++digits;
        }
        if (digits > 12)
            return false;
        if (i == input.size())
            return true;
        if (m_kind == FormulaEdit::Kind::Whole || input.at(i) != QLatin1Char('.'))
            return false;
        const qsizetype decimals = input.size() - i - 1;
        if (decimals > 2)
            return false;
        for (qsizetype k = i + 1; k < input.size(); ++k) {
            if (!input.at(k).isDigit() || input.at(k).unicode() >= 128)
                return false;
        }
        return true;
    }

    FormulaEdit::Kind m_kind;
};

} // namespace

FormulaEdit::FormulaEdit(const QString &objectName, Kind kind, QWidget *parent)
    : QLineEdit(parent), m_kind(kind)
{
    setObjectName(objectName);
    setValidator(new FormulaValidator(kind, this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::textChanged, this, &FormulaEdit::takeText);
    connect(this, &QLineEdit::editingFinished, this, [this] { setValue(m_value); });
    setValue(0);
}

QString FormulaEdit::valueText(qint64 value) const
{
    return m_kind == Kind::Whole ? QString::number(value) : FormulaHundredthsText(value);
}

void FormulaEdit::setValue(qint64 value)
{
    m_value = value;
    const QString shown = valueText(value);
    if (text() != shown)
        setText(shown);
}

void FormulaEdit::takeText(const QString &text)
{
    if (const auto v = parse(m_kind, text))
        m_value = *v;
}

void FormulaEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A text left half typed shows the value the edit holds.
    if (!parse(m_kind, text()))
        setValue(m_value);
}

} // namespace sp
