#include "gui/target/formulatab.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "gui/target/formulaedit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sp {

namespace {

// "源数量 ×               +": the multiplier's edit sits in the blank run between "×" and "+",
// so the label reads as the formula around it.
class FormulaLabel final : public QLabel
{
public:
    FormulaLabel(const QString &name, const QString &text, FormulaEdit *edit)
        : QLabel(text), m_edit(edit)
    {
        setObjectName(name);
        edit->setParent(this);
        place();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            place();
    }

private:
    void place()
    {
        const QString all = text();
        const qsizetype blankStart = all.indexOf(QLatin1Char(' '), all.indexOf(u'×'));
        const qsizetype plus = all.lastIndexOf(QLatin1Char('+'));
        const QFontMetrics fm = fontMetrics();
        const int left = fm.horizontalAdvance(all.left(blankStart + 1));
        const int right = fm.horizontalAdvance(all.left(plus)) - 2;
        const int height = m_edit->sizeHint().height();
        m_edit->setGeometry(left, 0, std::max(right - left, 40), height);
        setFixedSize(std::max(fm.horizontalAdvance(all), left + 40 + fm.horizontalAdvance(u'+')) +
                         4,
                     height);
    }

    FormulaEdit *m_edit;
};

QRadioButton *radio(const QString &name, const QString &caption, QButtonGroup *group)
{
    auto *r = new QRadioButton(caption);
    r->setObjectName(name);
    group->addButton(r);
    return r;
}

} // namespace

FormulaTab::FormulaTab(QTabWidget *page, int tabIndex, QWidget *parent)
    : QWidget(parent), m_page(page), m_tabIndex(tabIndex)
{
    setObjectName(QStringLiteral("_FormulaPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    buildQuantityRow(grid);
    buildPriceRow(grid);
    grid->setColumnStretch(7, 1);
    outer->addLayout(grid);
    m_save = new QPushButton(QStringLiteral("保存设置"));
    m_save->setObjectName(QStringLiteral("RzBitBtn1"));
    m_save->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &FormulaTab::saveClicked);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_save);
    buttonRow->addStretch(1);
    outer->addLayout(buttonRow);
    outer->addStretch(1);

    for (QCheckBox *on : {m_quantityOn, m_priceOn}) {
        connect(on, &QCheckBox::toggled, this, [this] {
            follow();
            ShowFormulaTag();
        });
        connect(on, &QCheckBox::clicked, this, &FormulaTab::markDirty);
    }
    for (FormulaEdit *edit : {m_quantityM, m_quantityS, m_priceM, m_priceS})
        connect(edit, &QLineEdit::textChanged, this, &FormulaTab::markDirty);
    for (QRadioButton *r :
         {m_quantityNearest, m_quantityDrop, m_priceCent, m_priceNearest, m_priceDrop})
        connect(r, &QRadioButton::clicked, this, &FormulaTab::markDirty);
    setSettings({});
}

void FormulaTab::buildQuantityRow(QGridLayout *grid)
{
    m_quantityOn = new QCheckBox(QStringLiteral("源数量  ="));
    m_quantityOn->setObjectName(QStringLiteral("_ChkFormulaDigit"));
    m_quantityM = new FormulaEdit(QStringLiteral("_Digit_MValue"), FormulaEdit::Kind::Hundredths);
    m_quantityLabel = new FormulaLabel(QStringLiteral("lblformulaDigit"),
                                       QStringLiteral("源数量 ×               +"), m_quantityM);
    m_quantityS = new FormulaEdit(QStringLiteral("_Digit_SValue"), FormulaEdit::Kind::Whole);
    m_quantityS->setFixedWidth(80);
    auto *group = new QButtonGroup(this);
    m_quantityNearest =
        radio(QStringLiteral("chkDigit01"), QStringLiteral("取整(四舍五入)"), group);
    m_quantityDrop = radio(QStringLiteral("chkdigit02"), QStringLiteral("抹零"), group);
    grid->addWidget(m_quantityOn, 0, 0);
    grid->addWidget(m_quantityLabel, 0, 1);
    grid->addWidget(m_quantityS, 0, 2);
    grid->addWidget(m_quantityNearest, 0, 3);
    grid->addWidget(m_quantityDrop, 0, 4);
}

void FormulaTab::buildPriceRow(QGridLayout *grid)
{
    m_priceOn = new QCheckBox(QStringLiteral("源价格  ="));
    m_priceOn->setObjectName(QStringLiteral("_ChkFormulaPrice"));
    m_priceM = new FormulaEdit(QStringLiteral("_Price_MValue"), FormulaEdit::Kind::Hundredths);
    m_priceLabel = new FormulaLabel(QStringLiteral("lblformualPrice"),
                                    QStringLiteral("源价格 ×               +"), m_priceM);
    m_priceS = new FormulaEdit(QStringLiteral("_Price_SValue"), FormulaEdit::Kind::Hundredths);
    m_priceS->setFixedWidth(80);
    auto *group = new QButtonGroup(this);
    m_priceCent = radio(QStringLiteral("chkPrice01"), QStringLiteral("无"), group);
    m_priceNearest = radio(QStringLiteral("chkPrice02"), QStringLiteral("取整(四舍五入)"), group);
    m_priceDrop = radio(QStringLiteral("chkPrice03"), QStringLiteral("抹零"), group);
    grid->addWidget(m_priceOn, 1, 0);
    grid->addWidget(m_priceLabel, 1, 1);
    grid->addWidget(m_priceS, 1, 2);
    grid->addWidget(m_priceCent, 1, 3);
    grid->addWidget(m_priceNearest, 1, 4);
    grid->addWidget(m_priceDrop, 1, 5);
}

QString FormulaTab::captionText(bool on)
{
    return on ? QStringLiteral("自定义公式(已启用)") : QStringLiteral("自定义公式(未启用)");
}

FormulaSettings FormulaTab::settings() const
{
    FormulaSettings s;
    s.quantity.on = m_quantityOn->isChecked();
    s.quantity.multiplier = m_quantityM->value();
    s.quantity.addend = m_quantityS->value();
    s.quantity.rounding =
        m_quantityNearest->isChecked() ? QuantityRounding::Nearest : QuantityRounding::DropFraction;
    s.price.on = m_priceOn->isChecked();
    s.price.multiplier = m_priceM->value();
    s.price.addend = m_priceS->value();
    s.price.rounding = m_priceCent->isChecked()      ? PriceRounding::Cent
                       : m_priceNearest->isChecked() ? PriceRounding::Nearest
                                                     : PriceRounding::DropFraction;
    return s;
}

void FormulaTab::setSettings(const FormulaSettings &s)
{
    m_quantityOn->setChecked(s.quantity.on);
    m_quantityM->setValue(s.quantity.multiplier);
    m_quantityS->setValue(s.quantity.addend);
    (s.quantity.rounding == QuantityRounding::Nearest ? m_quantityNearest : m_quantityDrop)
        ->setChecked(true);
    m_priceOn->setChecked(s.price.on);
    m_priceM->setValue(s.price.multiplier);
    m_priceS->setValue(s.price.addend);
    QRadioButton *rounding = s.price.rounding == PriceRounding::Cent      ? m_priceCent
                             : s.price.rounding == PriceRounding::Nearest ? m_priceNearest
                                                                          : m_priceDrop;
    rounding->setChecked(true);
    follow();
    ShowFormulaTag();
    m_dirty = false;
}

void FormulaTab::GetFormula()
{
    const FormulaLoad load = LoadFormulaSettings(Database::connection());
    setSettings(load.settings);
    if (!load.warning.isEmpty() && !m_warned) {
        m_warned = true;
        prompter().warn(load.warning);
    }
}

bool FormulaTab::SetFormula()
{
    const FormulaSettings s = settings();
    // What is stored is what the edits show, half-typed texts included.
    setSettings(s);
    if (!SaveFormulaSettings(Database::connection(), s)) {
        m_dirty = true;
        prompter().error(QStringLiteral("保存自定义公式失败,请重试."));
        return false;
    }
    m_dirty = false;
    return true;
}

void FormulaTab::ShowFormulaTag()
{
    if (m_page)
        m_page->setTabText(m_tabIndex,
                           captionText(m_quantityOn->isChecked() || m_priceOn->isChecked()));
}

void FormulaTab::follow()
{
    const bool quantity = m_quantityOn->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_quantityLabel, m_quantityM, m_quantityS,
                                                       m_quantityNearest, m_quantityDrop})
        w->setEnabled(quantity);
    const bool price = m_priceOn->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_priceLabel, m_priceM, m_priceS,
                                                       m_priceCent, m_priceNearest, m_priceDrop})
        w->setEnabled(price);
}

void FormulaTab::markDirty()
{
    m_dirty = true;
}

void FormulaTab::saveClicked()
{
    if (!SetFormula())
        return;
    prompter().info(QStringLiteral("保存完成，请确认."));
    emit saved();
}

} // namespace sp
