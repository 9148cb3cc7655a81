#include "core/accounts/accountstore.h"
#include "core/accounts/appkeystore.h"
#include "core/codec/custombase64.h"
#include "core/db/database.h"
#include "core/db/settings.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;
using Focus = AccountSaveResult::Focus;

namespace {

QByteArray databaseBytes(const QTemporaryDir &dir)
{
    // Checkpoint so that the bytes of the main file are what a reader of the disk would see.
    QSqlQuery(Database::connection()).exec(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
    QFile f(dir.filePath(QStringLiteral("TBData/TBData.db")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAccounts final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QSqlDatabase db() const { return Database::connection(); }

private slots:
    void init()
    {
        QVERIFY(Database::open(m_dir.filePath(QStringLiteral("TBData/TBData.db"))).ok());
        QSqlQuery(db()).exec(QStringLiteral("delete from _Account"));
    }
    void cleanup() { Database::close(); }

    void checksOfTheEditDialog_data()
    {
        QTest::addColumn<qint64>("editing"); // 0 new, 1 the first existing account
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        QTest::newRow("empty name") << qint64(0) << QStringLiteral("") << QStringLiteral("p")
                                    << QStringLiteral("请输入淘宝会员名.") << int(Focus::UserName);
        QTest::newRow("blank name") << qint64(0) << QStringLiteral(" \t ") << QStringLiteral("p")
                                    << QStringLiteral("请输入淘宝会员名.") << int(Focus::UserName);
        QTest::newRow("empty password") << qint64(0) << QStringLiteral("x") << QString()
                                        << QStringLiteral("请输入密码.") << int(Focus::Password);
        QTest::newRow("duplicate after trimming")
            << qint64(0) << QStringLiteral("  shopA ") << QStringLiteral("p")
            << QStringLiteral("淘宝会员名:\"shopA\" 已存在,请重新输入.") << int(Focus::UserName);
        QTest::newRow("duplicate other case")
            << qint64(0) << QStringLiteral("SHOPA") << QStringLiteral("p")
            << QStringLiteral("淘宝会员名:\"SHOPA\" 已存在,请重新输入.") << int(Focus::UserName);
        QTest::newRow("rename onto another")
            << qint64(1) << QStringLiteral("shopB") << QStringLiteral("p")
            << QStringLiteral("淘宝会员名:\"shopB\" 已存在,请重新输入.") << int(Focus::UserName);
        QTest::newRow("not in GBK")
            << qint64(0) << QStringLiteral("new") << QStringLiteral("pässwort😀")
            << QStringLiteral("密码中有无法保存的字符,请重新输入.") << int(Focus::Password);
        QTest::newRow("ends in NUL")
            << qint64(0) << QStringLiteral("new") << QStringLiteral("pw") + QChar(0)
            << QStringLiteral("Error: the last char is NULL char.") << int(Focus::Password);
    }

    void checksOfTheEditDialog()
    {
        QFETCH(qint64, editing);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(int, focus);
        QVERIFY(SaveAccount(db(), {0, QStringLiteral("shopA"), QStringLiteral("a"), {}, {}}).ok);
        QVERIFY(SaveAccount(db(), {0, QStringLiteral("shopB"), QStringLiteral("b"), {}, {}}).ok);
        const qint64 id = editing ? LoadAccounts(db()).first().uniqid : 0;
        const AccountSaveResult r = SaveAccount(db(), {id, name, password, {}, {}});
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QCOMPARE(int(r.focus), focus);
        QCOMPARE(LoadAccounts(db()).size(), 2);
    }

    void passwordIsStoredEncipheredAndReadsBack()
    {
        const QString password = QStringLiteral("p'a\"s\\s</script>密码");
        QVERIFY(
            SaveAccount(db(), {0, QStringLiteral(" 店铺一 "), password, QStringLiteral("备注"), {}})
                .ok);
        const Account a = LoadAccounts(db()).first();
        QCOMPARE(a.userName, QStringLiteral("店铺一"));
        QCOMPARE(a.remark, QStringLiteral("备注"));
        QVERIFY(a.storedPassword != password);
        for (QChar c : a.storedPassword)
            QVERIFY(QByteArray(kCustomBase64Alphabet).contains(char(c.unicode())));
        QCOMPARE(DecipherPassword(a.storedPassword, a.userName), password);
        QVERIFY(!databaseBytes(m_dir).contains("</script>"));
    }

    // Renaming with the placeholder untouched keeps the password; so does typing the
    // placeholder itself.
    void renameKeepsThePassword()
    {
        QVERIFY(
            SaveAccount(db(), {0, QStringLiteral("old"), QStringLiteral("secret1"), {}, {}}).ok);
        Account a = LoadAccounts(db()).first();
        QVERIFY(SaveAccount(db(), {a.uniqid, QStringLiteral("new"), MaskedPassword(),
                                   QStringLiteral("r"), a.storedPassword})
                    .ok);
        a = LoadAccounts(db()).first();
        QCOMPARE(a.userName, QStringLiteral("new"));
        QCOMPARE(DecipherPassword(a.storedPassword, a.userName), QStringLiteral("secret1"));

        QVERIFY(
            SaveAccount(
                db(),
                {a.uniqid, QStringLiteral("new"), QStringLiteral("changed"), {}, a.storedPassword})
                .ok);
        a = LoadAccounts(db()).first();
        QCOMPARE(DecipherPassword(a.storedPassword, a.userName), QStringLiteral("changed"));
        // A new account whose password is the placeholder text takes it literally.
        QVERIFY(SaveAccount(db(), {0, QStringLiteral("third"), MaskedPassword(), {}, {}}).ok);
        a = LoadAccounts(db()).last();
        QCOMPARE(DecipherPassword(a.storedPassword, a.userName), MaskedPassword());
    }

    void accountBoxFollowsTheLastChoice()
    {
        for (const char *n : {"alpha", "Beta", "gamma"})
            QVERIFY(SaveAccount(db(), {0, QString::fromLatin1(n), QStringLiteral("p"), {}, {}}).ok);
        QVERIFY(Settings(db()).setText(Setting::LastAccount, QStringLiteral("beta")));
        AccountBox box = GetUserList(db());
        QCOMPARE(box.names, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"),
                                         QStringLiteral("gamma")}));
        QCOMPARE(box.selected, 1);
        QCOMPARE(box.currentAccount(), QStringLiteral("Beta"));
        QCOMPARE(DecipherPassword(box.currentPassword(), box.currentAccount()),
                 QStringLiteral("p"));

        const qint64 beta = LoadAccounts(db()).at(1).uniqid;
        QVERIFY(DeleteAccounts(db(), {beta}));
        box = GetUserList(db());
        QCOMPARE(box.names.size(), 2);
        QCOMPARE(box.selected, -1);
        QCOMPARE(box.currentAccount(), QString());
        QCOMPARE(box.currentPassword(), QString());
    }

    void deleteQuestion()
    {
        QCOMPARE(DeleteAccountsQuestion(1, QStringLiteral("shop")),
                 QStringLiteral("是否要删除: shop"));
        QCOMPARE(DeleteAccountsQuestion(3, QStringLiteral("shop")),
                 QStringLiteral("是否要删除选中的 3 个项?"));
    }

    void appKeyChecks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty key") << QStringLiteral(" ") << QStringLiteral("s")
                                   << QStringLiteral("请输入淘宝 App Key 值.");
        QTest::newRow("letters") << QStringLiteral("12a4") << QStringLiteral("s")
                                 << QStringLiteral("输入的 App Key 值,格式不正确.");
        QTest::newRow("two points") << QStringLiteral("1.2.3") << QStringLiteral("s")
                                    << QStringLiteral("输入的 App Key 值,格式不正确.");
        QTest::newRow("secret not in GBK")
            << QStringLiteral("12345678") << QStringLiteral("s😀")
            << QStringLiteral("App Secret 中有无法保存的字符,请重新输入.");
        QTest::newRow("empty secret") << QStringLiteral("12345678") << QStringLiteral("  ")
                                      << QStringLiteral("请输入淘宝 App Secret 值.");
    }

    void appKeyChecks()
    {
        QFETCH(QString, key);
        QFETCH(QString, secret);
        QFETCH(QString, message);
        const AppKeySaveResult r = SaveAppKey(db(), true, key, secret);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QVERIFY(!LoadAppKeyRow(db()).useOwn);
    }

    void appKeyStoredAndSwitched()
    {
        const QString secret = QStringLiteral("0123456789abcdef0123456789abcdef");
        QVERIFY(SaveAppKey(db(), true, QStringLiteral(" 12345678 "), secret + QLatin1Char(' ')).ok);
        AppKeyRow row = LoadAppKeyRow(db());
        QVERIFY(row.useOwn);
        QCOMPARE(row.appKey, QStringLiteral("12345678"));
        QCOMPARE(row.appSecret, secret);
        QCOMPARE(EffectiveAppKey(row, QStringLiteral("d"), QStringLiteral("s")).appSecret, secret);
        QVERIFY(!databaseBytes(m_dir).contains(secret.toLatin1()));

        // A secret an earlier program stored in the clear is read as it stands.
        QSqlQuery(db()).exec(QStringLiteral("update _AppKey set AppSecret='clear-secret'"));
        QCOMPARE(LoadAppKeyRow(db()).appSecret, QStringLiteral("clear-secret"));

        // Unticked: the entered values stay in the table, the defaults are in force.
        QVERIFY(SaveAppKey(db(), false, QStringLiteral("not checked"), secret).ok);
        row = LoadAppKeyRow(db());
        QVERIFY(!row.useOwn);
        QCOMPARE(row.appKey, QStringLiteral("not checked"));
        QCOMPARE(row.appSecret, secret);
        const AppCredentials c = EffectiveAppKey(row, QStringLiteral("d"), QStringLiteral("s"));
        QCOMPARE(c.appKey, QStringLiteral("d"));
        QCOMPARE(c.appSecret, QStringLiteral("s"));
    }
};

QTEST_GUILESS_MAIN(TestAccounts)
#include "test_accounts.moc"
