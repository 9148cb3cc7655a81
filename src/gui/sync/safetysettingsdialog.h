#pragma once

#include "core/sync/uploadguards.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QGridLayout;
class QLineEdit;

namespace sp {

class Prompter;

// "安全设置": the limits the stock and price uploads are checked against, each with its
// switch. A limit is typed as text; one that is no whole number, negative or above 100 % is
// refused as soon as the field is left, with the reason, and the field gets its last good
// value back. A limit fixed by StockPilot.ini is shown but cannot be changed here.
class SafetySettingsDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit SafetySettingsDialog(Prompter &prompter, QWidget *parent = nullptr);

    // The stored limits into the fields.
    void load();
    // "确定": every field checked, then stored.
    bool confirm();
    // The limits as the fields hold them; nothing when a field holds a refused value (the
    // user has been told which).
    std::optional<GuardSettings> entered();

    static QString savedText() { return QStringLiteral("安全设置已保存."); }
    static QString iniText() { return QStringLiteral("此项由 StockPilot.ini 固定, 不能在此修改."); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Limit
    {
        QCheckBox *on = nullptr;
        QLineEdit *value = nullptr;
        bool percent = true;
        QString good; // the last value that passed the check
    };
    Limit addLimit(const QString &name, const QString &caption, const QString &unit, bool percent,
                   QGridLayout *grid, int row);
    // The field's value when it passes; else the reason shown and the last good value back.
    std::optional<int> check(Limit &limit);
    void setLimit(Limit &limit, bool on, int value, bool pinned);

    Prompter &m_prompter;
    Limit m_zero;
    Limit m_source;
    Limit m_price;
    Limit m_rows;
    Limit m_zeroRows; // the zero share's minimum of rows; its switch is the zero share's
    // A value was refused since the last edit: the click that left the field does not save.
    bool m_refused = false;
};

} // namespace sp
