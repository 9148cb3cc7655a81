#pragma once

#include <QLineEdit>

namespace sp {

// An edit of the formula tab. It takes only the formula language ("." whatever the locale, at
// most two decimals, or whole numbers) and always holds the last value written in it, so a
// half-typed text ("-", "1.") never reaches the stored settings; leaving the edit shows that
// value in its displayed form ("1.50", "0").
class FormulaEdit final : public QLineEdit
{
    Q_OBJECT
public:
    enum class Kind { Hundredths, Whole };

    FormulaEdit(const QString &objectName, Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Hundredths, or whole units for Kind::Whole.
    qint64 value() const { return m_value; }
    void setValue(qint64 value);
    // The displayed form of a value of this edit.
    QString valueText(qint64 value) const;

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    void takeText(const QString &text);

    Kind m_kind;
    qint64 m_value = 0;
};

} // namespace sp
