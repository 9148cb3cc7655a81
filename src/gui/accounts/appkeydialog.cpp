#include "gui/accounts/appkeydialog.h"

#include "core/accounts/appkeystore.h"
#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/shell/processstate.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sp {

AppKeyDialog::AppKeyDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_prompter(prompter),
      m_useOwn(new QCheckBox(QStringLiteral("自定义淘宝授权应用证书"), this)),
      m_key(new QLineEdit(this)), m_secret(new QLineEdit(this))
{
    setObjectName(QStringLiteral("TfrmAppKey"));
    setWindowTitle(QStringLiteral("配置淘宝授权证书"));
    m_useOwn->setObjectName(QStringLiteral("_chkAppKey"));
    m_key->setObjectName(QStringLiteral("_AppKey"));
    m_secret->setObjectName(QStringLiteral("_AppSecret"));
    // The secret is only shown while it is typed.
    m_secret->setEchoMode(QLineEdit::PasswordEchoOnEdit);

    auto *link = new QLabel(this);
    link->setObjectName(QStringLiteral("_AccessURL"));
    link->setText(QStringLiteral("<a href=\"#\">访问淘宝网开放平台</a>"));
    connect(link, &QLabel::linkActivated, this,
            [this] { m_prompter.openUrl(appConfig().openPlatformUrl); });

    auto *form = new QFormLayout(this);
    form->addRow(m_useOwn);
    form->addRow(QStringLiteral("App Key:"), m_key);
    form->addRow(QStringLiteral("App Secret:"), m_secret);
    form->addRow(link);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("_OK"));
    cancel->setObjectName(QStringLiteral("_Cancel"));
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &AppKeyDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_useOwn, &QCheckBox::toggled, this, &AppKeyDialog::updateEnabled);
    setFixedSize(sizeHint());
}

void AppKeyDialog::load()
{
    const AppKeyRow row = LoadAppKeyRow(Database::connection());
    m_useOwn->setChecked(row.useOwn);
    m_key->setText(row.appKey);
    m_secret->setText(row.appSecret);
    // A secret the keyring holds but will not give stays stored unless the user types another.
    m_secretUnread = !row.secretError.isEmpty();
    updateEnabled();
    if (m_secretUnread)
        m_prompter.warn(row.secretError);
}

void AppKeyDialog::updateEnabled()
{
    m_key->setEnabled(m_useOwn->isChecked());
    m_secret->setEnabled(m_useOwn->isChecked());
}

void AppKeyDialog::confirm()
{
    const AppKeySaveResult r =
        SaveAppKey(Database::connection(), m_useOwn->isChecked(), m_key->text(), m_secret->text(),
                   m_secretUnread && m_secret->text().trimmed().isEmpty());
    if (!r.ok) {
        m_prompter.warn(r.message);
        if (r.focus == AppKeySaveResult::Focus::Key)
            m_key->setFocus();
        else if (r.focus == AppKeySaveResult::Focus::Secret)
            m_secret->setFocus();
        return;
    }
    if (!r.notice.isEmpty())
        m_prompter.warn(r.notice);
    m_prompter.info(QStringLiteral("配置完成,请确认"));
    // The key in force follows the row just stored, the same way the start-up reads it.
    // A secret the keyring withholds was explained when the dialog opened.
    (void)processState().loadAppKey(Database::connection(), appConfig());
    accept();
}

} // namespace sp
