#include "gui/sync/safetysettingsdialog.h"

#include "core/base/prompter.h"
#include "core/db/database.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace sp {

SafetySettingsDialog::SafetySettingsDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_prompter(prompter)
{
    setObjectName(QStringLiteral("TfrmSafetySettings"));
    setWindowTitle(QStringLiteral("安全设置"));

    auto *group = new QGroupBox(QStringLiteral("上传前检查 (任一项超出时暂停上传)"), this);
    auto *grid = new QGridLayout(group);
    m_zero = addLimit(QStringLiteral("ZeroShare"), QStringLiteral("将被清零的已配对宝贝超过"),
                      QStringLiteral("%"), true, grid, 0);
    m_source = addLimit(QStringLiteral("SourceShare"), QStringLiteral("源宝贝数少于上次完整下载的"),
                        QStringLiteral("%"), true, grid, 1);
    m_price = addLimit(QStringLiteral("PriceDrop"), QStringLiteral("价格降幅超过"),
                       QStringLiteral("% (或降为 0)"), true, grid, 2);
    m_rows = addLimit(QStringLiteral("RowLimit"), QStringLiteral("一次修改的行数超过"),
                      QStringLiteral("行"), false, grid, 3);
    m_zeroRows = addLimit(QStringLiteral("ZeroShareMinRows"), QStringLiteral("且被清零的行数至少"),
                          QStringLiteral("行"), false, grid, 4);
    // One rule: the minimum goes with the share's switch.
    m_zeroRows.on->setVisible(false);
    grid->addWidget(new QLabel(m_zeroRows.on->text(), this), 4, 0);
    connect(m_zero.on, &QCheckBox::toggled, m_zeroRows.on, &QCheckBox::setChecked);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("_OK"));
    cancel->setObjectName(QStringLiteral("_Cancel"));
    // Enter in a field must not close the dialog past the field's own check.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &SafetySettingsDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

SafetySettingsDialog::Limit SafetySettingsDialog::addLimit(const QString &name,
                                                           const QString &caption,
                                                           const QString &unit, bool percent,
                                                           QGridLayout *grid, int row)
{
    Limit limit;
    limit.percent = percent;
    limit.on = new QCheckBox(caption, this);
    limit.on->setObjectName(QStringLiteral("_chk") + name);
    limit.value = new QLineEdit(this);
    limit.value->setObjectName(QStringLiteral("_edt") + name);
    limit.value->setMaximumWidth(80);
    grid->addWidget(limit.on, row, 0);
    grid->addWidget(limit.value, row, 1);
    grid->addWidget(new QLabel(unit, this), row, 2);
    QLineEdit *edit = limit.value;
    QCheckBox *box = limit.on;
    connect(box, &QCheckBox::toggled, edit,
            [edit, box](bool on) { edit->setEnabled(on && box->isEnabled()); });
    // Checked when the field is left, so a wrong value never stands in the dialog.
    connect(edit, &QLineEdit::textEdited, this, [this] { m_refused = false; });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        for (Limit *l : {&m_zero, &m_source, &m_price, &m_rows, &m_zeroRows})
            if (l->value == edit)
                check(*l);
    });
    return limit;
}

void SafetySettingsDialog::showEvent(QShowEvent *event)
{
    load();
    QDialog::showEvent(event);
}

void SafetySettingsDialog::setLimit(Limit &limit, bool on, int value, bool pinned)
{
    limit.good = QString::number(value);
    limit.value->setText(limit.good);
    limit.on->setEnabled(!pinned);
    limit.on->setChecked(on);
    limit.value->setEnabled(on && !pinned);
    const QString tip = pinned ? iniText() : QString();
    limit.on->setToolTip(tip);
    limit.value->setToolTip(tip);
}

void SafetySettingsDialog::load()
{
    const GuardSettings s = LoadGuardSettings(Database::connection());
    const GuardIniPins pins = GuardIniPinned();
    setLimit(m_zero, s.zeroShareOn, s.zeroSharePercent, pins.zeroShare);
    setLimit(m_source, s.sourceShareOn, s.sourceSharePercent, pins.sourceShare);
    setLimit(m_price, s.priceDropOn, s.priceDropPercent, pins.priceDrop);
    setLimit(m_rows, s.rowLimitOn, s.rowLimit, pins.rowLimit);
    setLimit(m_zeroRows, s.zeroShareOn, s.zeroShareMinRows, pins.zeroShare);
}

std::optional<int> SafetySettingsDialog::check(Limit &limit)
{
    QString message;
    const std::optional<int> value = limit.percent
                                         ? ParseGuardPercent(limit.value->text(), &message)
                                         : ParseGuardRowLimit(limit.value->text(), &message);
    if (!value) {
        const QString typed = limit.value->text();
        // Back first: the box below takes the focus and leaves the field once more.
        limit.value->setText(limit.good);
        m_refused = true;
        m_prompter.warn(QStringLiteral("\"%1\" 不能用作限额: %2").arg(typed, message));
        limit.value->setFocus();
        return std::nullopt;
    }
    limit.good = QString::number(*value);
    limit.value->setText(limit.good);
    return value;
}

std::optional<GuardSettings> SafetySettingsDialog::entered()
{
    GuardSettings s;
    const std::optional<int> zero = check(m_zero);
    const std::optional<int> source = zero ? check(m_source) : std::nullopt;
    const std::optional<int> price = source ? check(m_price) : std::nullopt;
    const std::optional<int> rows = price ? check(m_rows) : std::nullopt;
    const std::optional<int> zeroRows = rows ? check(m_zeroRows) : std::nullopt;
    if (!zeroRows)
        return std::nullopt;
    s.zeroShareOn = m_zero.on->isChecked();
    s.zeroSharePercent = *zero;
    s.sourceShareOn = m_source.on->isChecked();
    s.sourceSharePercent = *source;
    s.priceDropOn = m_price.on->isChecked();
    s.priceDropPercent = *price;
    s.rowLimitOn = m_rows.on->isChecked();
    s.rowLimit = *rows;
    s.zeroShareMinRows = *zeroRows;
    return s;
}

bool SafetySettingsDialog::confirm()
{
    if (std::exchange(m_refused, false))
        return false;
    const std::optional<GuardSettings> s = entered();
    if (!s) {
        // Said and put back just now: the next click may save.
        m_refused = false;
        return false;
    }
    if (const QString complaint = ValidateGuardSettings(*s); !complaint.isEmpty()) {
        m_prompter.warn(complaint);
        return false;
    }
    if (!SaveGuardSettings(Database::connection(), *s)) {
        m_prompter.error(QStringLiteral("保存安全设置失败,请稍候重试."));
        return false;
    }
    m_prompter.info(savedText());
    accept();
    return true;
}

} // namespace sp
