#include "gui/accounts/accountmodidialog.h"

#include "core/accounts/accountstore.h"
#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "gui/accounts/enterastab.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace sp {

AccountModiDialog::AccountModiDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_prompter(prompter), m_userName(new QLineEdit(this)),
      m_password(new QLineEdit(this)), m_remark(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TfrmAccountModi"));
    m_userName->setObjectName(QStringLiteral("_UserName"));
    m_password->setObjectName(QStringLiteral("_Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_remark->setObjectName(QStringLiteral("_Remark"));
    m_remark->setTabChangesFocus(true);

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("淘宝会员名:"), m_userName);
    form->addRow(QStringLiteral("密码"), m_password);
    form->addRow(QStringLiteral("描述:"), m_remark);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确认"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("_OK"));
    cancel->setObjectName(QStringLiteral("_Cancel"));
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &AccountModiDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterAsTab::install({m_userName, m_password, m_remark}, this);
}

void AccountModiDialog::prepareNew()
{
    setWindowTitle(QStringLiteral("添加店铺帐号"));
    m_uniqid = 0;
    m_storedHint.clear();
    m_userName->clear();
    m_password->clear();
    m_remark->clear();
}

void AccountModiDialog::prepareEdit(qint64 uniqid, const QString &userName,
                                    const QString &storedPassword, const QString &remark)
{
    setWindowTitle(QStringLiteral("修改店铺帐号"));
    m_uniqid = uniqid;
    m_storedHint = storedPassword;
    m_userName->setText(userName);
    m_password->setText(MaskedPassword());
    m_remark->setPlainText(remark);
}

void AccountModiDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_userName->setFocus();
}

QString AccountModiDialog::userName() const
{
    return Trim(m_userName->text());
}

void AccountModiDialog::confirm()
{
    const AccountSaveResult r =
        SaveAccount(Database::connection(), {m_uniqid, m_userName->text(), m_password->text(),
                                             m_remark->toPlainText(), m_storedHint});
    if (r.ok) {
        // Saved, but not where it should be: the user hears why.
        if (!r.notice.isEmpty())
            m_prompter.warn(r.notice);
        accept();
        return;
    }
    if (r.focus == AccountSaveResult::Focus::None)
        m_prompter.message(Prompter::errorCaption(), r.message, PromptIcon::Error);
    else
        m_prompter.warn(r.message);
    if (r.focus == AccountSaveResult::Focus::UserName) {
        m_userName->setFocus();
        if (r.selectName)
            m_userName->selectAll();
    } else if (r.focus == AccountSaveResult::Focus::Password) {
        m_password->setFocus();
    }
}

} // namespace sp
