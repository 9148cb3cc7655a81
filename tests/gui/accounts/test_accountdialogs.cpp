#include "core/accounts/accountstore.h"
#include "core/accounts/appkeystore.h"
#include "core/db/database.h"
#include "core/base/appconfig.h"
#include "core/shell/processstate.h"
#include "scriptedprompter.h"
#include "gui/accounts/accountadmindialog.h"
#include "gui/accounts/accountmodidialog.h"
#include "gui/accounts/appkeydialog.h"
#include "gui/lists/listview.h"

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

namespace {

template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

void fill(AccountModiDialog &d, const QString &name, const QString &password)
{
    child<QLineEdit>(&d, "_UserName")->setText(name);
    child<QLineEdit>(&d, "_Password")->setText(password);
}

} // namespace

class TestAccountDialogs final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;

private slots:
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
        auto *name = child<QLineEdit>(&d, "_UserName");
        auto *password = child<QLineEdit>(&d, "_Password");
        QCOMPARE(d.windowTitle(), QStringLiteral("添加店铺帐号"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        fill(d, QStringLiteral("   "), QStringLiteral("p"));
        child<QPushButton>(&d, "_OK")->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("请输入淘宝会员名."));
        QCOMPARE(d.focusWidget(), name);

        fill(d, QStringLiteral("shop"), QString());
        child<QPushButton>(&d, "_OK")->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("请输入密码."));
        QCOMPARE(d.focusWidget(), password);

        fill(d, QStringLiteral("shop"), QStringLiteral("pw1"));
        child<QPushButton>(&d, "_OK")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));

        d.show();
        d.prepareNew();
        fill(d, QStringLiteral(" shop "), QStringLiteral("pw2"));
        child<QPushButton>(&d, "_OK")->click();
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
        QCOMPARE(child<QLabel>(&admin, "_StatusBar")->text(), QStringLiteral(" 共 1 项"));
        QCOMPARE(admin.list()->listModel()->row(0).cell(0), QStringLiteral("********"));

        admin.modifyAccount();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("请选择要修改的店铺帐号."));

        admin.list()->selectAllRows();
        // The edit dialog is modal: answer it once it is up.
        QTimer::singleShot(0, this, [&admin] {
            AccountModiDialog *d = admin.editDialog();
            QCOMPARE(child<QLineEdit>(d, "_Password")->text(), MaskedPassword());
            child<QLineEdit>(d, "_UserName")->setText(QStringLiteral("new"));
            child<QPushButton>(d, "_OK")->click();
        });
        admin.modifyAccount();
        QCOMPARE(admin.list()->listModel()->row(0).caption, QStringLiteral("new"));
        const Account a = LoadAccounts(Database::connection()).first();
        QCOMPARE(DecipherPassword(a.storedPassword, a.userName), QStringLiteral("secret"));
    }

    void deleteAsksAndRemoves()
    {
        for (const char *n : {"a", "b", "c"})
            QVERIFY(SaveAccount(Database::connection(),
                                {0, QString::fromLatin1(n), QStringLiteral("p"), {}, {}})
                        .ok);
        AccountAdminDialog admin(m_prompter);
        admin.show();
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
        QCOMPARE(child<QLabel>(&admin, "_StatusBar")->text(), QStringLiteral(" 共 0 项"));
    }

    void appKeyDialog()
    {
        AppKeyDialog d(m_prompter);
        d.load();
        d.show();
        auto *check = child<QCheckBox>(&d, "_chkAppKey");
        auto *key = child<QLineEdit>(&d, "_AppKey");
        auto *secret = child<QLineEdit>(&d, "_AppSecret");
        QVERIFY(!check->isChecked() && !key->isEnabled() && !secret->isEnabled());
        check->setChecked(true);
        QVERIFY(key->isEnabled() && secret->isEnabled());

        key->setText(QStringLiteral("12ab"));
        secret->setText(QStringLiteral("s"));
        child<QPushButton>(&d, "_OK")->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("输入的 App Key 值,格式不正确."));
        QCOMPARE(d.focusWidget(), key);

        key->setText(QStringLiteral("12345678"));
        child<QPushButton>(&d, "_OK")->click();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("配置完成,请确认"));
        QCOMPARE(processState().appKey, QStringLiteral("12345678"));
        QCOMPARE(processState().appSecret, QStringLiteral("s"));

        // Unticked: the values stay stored, the built-in pair is in force.
        d.load();
        QVERIFY(check->isChecked());
        QCOMPARE(secret->text(), QStringLiteral("s"));
        check->setChecked(false);
        child<QPushButton>(&d, "_OK")->click();
        QCOMPARE(processState().appKey, appConfig().defaultAppKey);
        QCOMPARE(LoadAppKeyRow(Database::connection()).appKey, QStringLiteral("12345678"));
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "test_accountdialogs.moc"
