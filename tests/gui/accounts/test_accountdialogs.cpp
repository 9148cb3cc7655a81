#include "core/accounts/accountstore.h"
#include "core/accounts/appkeystore.h"
#include "core/accounts/secretstore.h"
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/shell/processstate.h"
#include "gui/accounts/accountadmindialog.h"
#include "gui/accounts/accountmodidialog.h"
#include "gui/accounts/appkeydialog.h"
#include "gui/lists/listview.h"
#include "keyringsession.h"
#include "scriptedprompter.h"
#include "testhelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace sp;
using sp::test::requireChild;

namespace {

// The edit dialog's fields and button, found by name.
struct EditFields
{
    QLineEdit *name;
    QLineEdit *password;
    QPushButton *ok;
    bool found() const { return name && password && ok; }
    void fill(const QString &n, const QString &p) const
    {
        name->setText(n);
        password->setText(p);
    }
};

EditFields editFields(QWidget *d)
{
    return {requireChild<QLineEdit>(d, "_UserName"), requireChild<QLineEdit>(d, "_Password"),
            requireChild<QPushButton>(d, "_OK")};
}

} // namespace

class TestAccountDialogs final : public QObject
{
    Q_OBJECT

    test::KeyringSession m_keyring;
    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;

private slots:
    void initTestCase() { QVERIFY2(m_keyring.start(), qPrintable(m_keyring.errorString())); }

    void init()
    {
        QVERIFY(Database::open(m_dir.filePath(QStringLiteral("TBData/TBData.db"))).ok());
        QSqlQuery(Database::connection()).exec(QStringLiteral("delete from _Account"));
        m_prompter.clear();
    }
    void cleanup() { Database::close(); }

    void editDialogChecks()
    {
        AccountModiDialog d(m_prompter);
        d.show();
        d.prepareNew();
        const EditFields f = editFields(&d);
        if (!f.found())
            return;
        QLineEdit *name = f.name;
        QLineEdit *password = f.password;
        QCOMPARE(d.windowTitle(), QStringLiteral("添加店铺帐号"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        f.fill(QStringLiteral("   "), QStringLiteral("p"));
        f.ok->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("请输入淘宝会员名."));
        QCOMPARE(d.focusWidget(), name);

        f.fill(QStringLiteral("shop"), QString());
        f.ok->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("请输入密码."));
        QCOMPARE(d.focusWidget(), password);

        f.fill(QStringLiteral("shop"), QStringLiteral("pw1"));
        f.ok->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));

        d.show();
        d.prepareNew();
        f.fill(QStringLiteral(" shop "), QStringLiteral("pw2"));
        f.ok->click();
        QCOMPARE(m_prompter.texts().last(),
                 QStringLiteral("淘宝会员名:\"shop\" 已存在,请重新输入."));
        QCOMPARE(name->selectedText(), QStringLiteral(" shop "));
        QCOMPARE(LoadAccounts(Database::connection()).size(), 1);
    }

    void renameThroughTheListKeepsThePassword()
    {
        QVERIFY(SaveAccount(Database::connection(),
                            {0, QStringLiteral("old"), QStringLiteral("secret"), {}, {}})
                    .ok);
        AccountAdminDialog admin(m_prompter);
        admin.show();
        auto *status = requireChild<QLabel>(&admin, "_StatusBar");
        if (!status)
            return;
        QCOMPARE(status->text(), QStringLiteral(" 共 1 项"));
        QCOMPARE(admin.list()->listModel()->row(0).cell(0), QStringLiteral("********"));

        admin.modifyAccount();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("请选择要修改的店铺帐号."));

        admin.list()->selectAllRows();
        // The edit dialog is modal: answer it once it is up.
        QTimer::singleShot(0, this, [&admin] {
            AccountModiDialog *d = admin.editDialog();
            const EditFields f = editFields(d);
            if (!f.found()) {
                d->reject();
                return;
            }
            QCOMPARE(f.password->text(), MaskedPassword());
            f.name->setText(QStringLiteral("new"));
            f.ok->click();
        });
        admin.modifyAccount();
        QCOMPARE(admin.list()->listModel()->row(0).caption, QStringLiteral("new"));
        const Account a = LoadAccounts(Database::connection()).first();
        QCOMPARE(ReadStoredPassword(a.storedPassword, a.userName).password,
                 QStringLiteral("secret"));
    }

    void deleteAsksAndRemoves()
    {
        for (const char *n : {"a", "b", "c"})
            QVERIFY(SaveAccount(Database::connection(),
                                {0, QString::fromLatin1(n), QStringLiteral("p"), {}, {}})
                        .ok);
        AccountAdminDialog admin(m_prompter);
        admin.show();
        auto *status = requireChild<QLabel>(&admin, "_StatusBar");
        if (!status)
            return;
        admin.deleteAccounts();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("请选择要删除的项"));

        admin.list()->selectAllRows();
        m_prompter.answerNo();
        admin.deleteAccounts();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("是否要删除选中的 3 个项?"));
        QCOMPARE(LoadAccounts(Database::connection()).size(), 3);

        m_prompter.answerYes();
        admin.deleteAccounts();
        QCOMPARE(LoadAccounts(Database::connection()).size(), 0);
        QCOMPARE(status->text(), QStringLiteral(" 共 0 项"));
    }

    void appKeyDialog()
    {
        AppKeyDialog d(m_prompter);
        d.load();
        d.show();
        auto *check = requireChild<QCheckBox>(&d, "_chkAppKey");
        auto *key = requireChild<QLineEdit>(&d, "_AppKey");
        auto *secret = requireChild<QLineEdit>(&d, "_AppSecret");
        auto *ok = requireChild<QPushButton>(&d, "_OK");
        if (!check || !key || !secret || !ok)
            return;
        QVERIFY(!check->isChecked() && !key->isEnabled() && !secret->isEnabled());
        check->setChecked(true);
        QVERIFY(key->isEnabled() && secret->isEnabled());

        key->setText(QStringLiteral("12ab"));
        secret->setText(QStringLiteral("s"));
        ok->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("输入的 App Key 值,格式不正确."));
        QCOMPARE(d.focusWidget(), key);

        key->setText(QStringLiteral("12345678"));
        ok->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("配置完成,请确认"));
        QCOMPARE(processState().appKey, QStringLiteral("12345678"));
        QCOMPARE(processState().appSecret, QStringLiteral("s"));

        // Unticked: the values stay stored, the built-in pair is in force.
        d.load();
        QVERIFY(check->isChecked());
        QCOMPARE(secret->text(), QStringLiteral("s"));
        check->setChecked(false);
        ok->click();
        QCOMPARE(processState().appKey, appConfig().defaultAppKey);
        QCOMPARE(LoadAppKeyRow(Database::connection()).appKey, QStringLiteral("12345678"));
    }

    // Last: it leaves the keyring locked. The dialogs say what the keyring refused, and a
    // secret it will not give is kept when the user types no other.
    void lockedKeyringIsExplained()
    {
        QVERIFY(SaveAppKey(Database::connection(), true, QStringLiteral("12345678"),
                           QStringLiteral("s3cret"))
                    .ok);
        QVERIFY2(m_keyring.lock(), qPrintable(m_keyring.errorString()));
        secretStore().setTimeoutMs(3000);

        AccountModiDialog edit(m_prompter);
        edit.show();
        edit.prepareNew();
        const EditFields f = editFields(&edit);
        if (!f.found())
            return;
        f.fill(QStringLiteral("shop"), QStringLiteral("pw"));
        f.ok->click();
        QCOMPARE(edit.result(), int(QDialog::Accepted));
        QCOMPARE(m_prompter.texts().size(), 1);
        QVERIFY2(m_prompter.texts().last().startsWith(QStringLiteral("密码未能保存到系统钥匙环(")),
                 qPrintable(m_prompter.texts().last()));
        const Account a = LoadAccounts(Database::connection()).first();
        QCOMPARE(ReadStoredPassword(a.storedPassword, a.userName).password, QStringLiteral("pw"));

        m_prompter.clear();
        AppKeyDialog d(m_prompter);
        d.load();
        d.show();
        auto *secret = requireChild<QLineEdit>(&d, "_AppSecret");
        auto *ok = requireChild<QPushButton>(&d, "_OK");
        if (!secret || !ok)
            return;
        QCOMPARE(m_prompter.texts().size(), 1);
        QVERIFY(m_prompter.texts().first().startsWith(
            QStringLiteral("无法从系统钥匙环读取 App Secret(")));
        QCOMPARE(secret->text(), QString());
        ok->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("配置完成,请确认"));
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("select AppSecret from _AppKey")) && q.next());
        QVERIFY(SecretStore::isReference(q.value(0).toString()));
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "test_accountdialogs.moc"
