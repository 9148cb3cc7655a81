#include "core/accounts/accountstore.h"
#include "core/accounts/appkeystore.h"
#include "core/accounts/secretstore.h"
#include "core/accounts/sessionstore.h"
#include "core/base/appconfig.h"
#include "core/codec/builtinkey.h"
#include "core/codec/custombase64.h"
#include "core/codec/des.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/shell/processstate.h"
#include "keyringsession.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;
using Focus = AccountSaveResult::Focus;

namespace {

// Every byte of the database's files as they lie on the disk now.
QByteArray databaseBytes(const QTemporaryDir &dir)
{
    QByteArray all;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile f(dir.filePath(QStringLiteral("TBData/TBData.db") + QLatin1String(suffix)));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

// The hex of the first form in which the secret shows in the bytes: UTF-8, GBK, UTF-16 or the
// enciphered form earlier versions stored. Empty when none does.
QString foundIn(const QByteArray &bytes, const QString &secret, const QString &userName)
{
    QList<QByteArray> forms{
        secret.toUtf8(), Gbk::encode(secret),
        QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)};
    const StoredPassword old = EncipherPassword(secret, userName);
    if (old.ok)
        forms.append(old.stored.toLatin1());
    for (const QByteArray &form : forms)
        if (bytes.contains(form))
            return QString::fromLatin1(form.toHex());
    return {};
}

QString passwordOf(const Account &a)
{
    const PasswordRead r = ReadStoredPassword(a.storedPassword, a.userName);
    return r.ok ? r.password : QStringLiteral("<unreadable: ") + r.error + QLatin1Char('>');
}

// A row as a version before the keyring wrote it.
void writeOldRow(const QSqlDatabase &db, const QString &name, const QString &password)
{
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("insert into _Account (UserName, Password, remark) values (?, ?, '')"));
    q.addBindValue(name);
    q.addBindValue(EncipherPassword(password, name).stored);
    QVERIFY(q.exec());
}

} // namespace

class TestAccounts final : public QObject
{
    Q_OBJECT

    test::KeyringSession m_keyring;
    QTemporaryDir m_dir;
    QSqlDatabase db() const { return Database::connection(); }

private slots:
    void initTestCase() { QVERIFY2(m_keyring.start(), qPrintable(m_keyring.errorString())); }

    void init()
    {
        QVERIFY(Database::open(m_dir.filePath(QStringLiteral("TBData/TBData.db"))).ok());
        QSqlQuery(db()).exec(QStringLiteral("delete from _Account"));
        QSqlQuery(db()).exec(QStringLiteral("delete from _Session"));
        QSqlQuery(db()).exec(
            QStringLiteral("update _AppKey set bCheck=0, appkey='', AppSecret=''"));
        secretStore().setTimeoutMs(8000);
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

    // With a keyring the database holds a reference only: no form of the password is in its
    // files, and the reference can never pass for an enciphered password.
    void passwordLivesInTheKeyring()
    {
        const QString password = QStringLiteral("p'a\"s\\s</script>密码");
        const AccountSaveResult r = SaveAccount(
            db(), {0, QStringLiteral(" 店铺一 "), password, QStringLiteral("备注"), {}});
        QVERIFY(r.ok);
        QCOMPARE(r.notice, QString());
        const Account a = LoadAccounts(db()).first();
        QCOMPARE(a.userName, QStringLiteral("店铺一"));
        QCOMPARE(a.remark, QStringLiteral("备注"));
        QVERIFY(SecretStore::isReference(a.storedPassword));
        QVERIFY(!QByteArray(kCustomBase64Alphabet).contains(a.storedPassword.at(0).toLatin1()));
        QCOMPARE(passwordOf(a), password);
        QCOMPARE(secretStore().get(a.storedPassword).secret, password);
        QCOMPARE(foundIn(databaseBytes(m_dir), password, a.userName), QString());
    }

    // Renaming with the placeholder untouched keeps the password; so does typing the
    // placeholder itself. A changed password replaces the keyring entry: the old one goes.
    void renameAndChangeKeepKeyringInStep()
    {
        QVERIFY(
            SaveAccount(db(), {0, QStringLiteral("old"), QStringLiteral("secret1"), {}, {}}).ok);
        Account a = LoadAccounts(db()).first();
        const QString firstReference = a.storedPassword;
        QVERIFY(SaveAccount(db(), {a.uniqid, QStringLiteral("new"), MaskedPassword(),
                                   QStringLiteral("r"), a.storedPassword})
                    .ok);
        a = LoadAccounts(db()).first();
        QCOMPARE(a.userName, QStringLiteral("new"));
        QCOMPARE(a.storedPassword, firstReference);
        QCOMPARE(passwordOf(a), QStringLiteral("secret1"));

        QVERIFY(
            SaveAccount(
                db(),
                {a.uniqid, QStringLiteral("new"), QStringLiteral("changed"), {}, a.storedPassword})
                .ok);
        a = LoadAccounts(db()).first();
        QCOMPARE(passwordOf(a), QStringLiteral("changed"));
        QVERIFY(a.storedPassword != firstReference);
        QCOMPARE(secretStore().get(firstReference).status, SecretStore::Result::Status::NotFound);
        // A new account whose password is the placeholder text takes it literally.
        QVERIFY(SaveAccount(db(), {0, QStringLiteral("third"), MaskedPassword(), {}, {}}).ok);
        a = LoadAccounts(db()).last();
        QCOMPARE(passwordOf(a), MaskedPassword());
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
        QCOMPARE(ReadStoredPassword(box.currentPassword(), box.currentAccount()).password,
                 QStringLiteral("p"));

        // Deleting takes the password out of the keyring too, and the stored login with it.
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(1);
        QVERIFY(StoreSession(db(), QStringLiteral("BETA"), QStringLiteral("k1"), later).ok);
        QVERIFY(StoreSession(db(), QStringLiteral("alpha"), QStringLiteral("k2"), later).ok);
        const Account beta = LoadAccounts(db()).at(1);
        const AccountDeleteResult deleted = DeleteAccounts(db(), {beta.uniqid});
        QVERIFY(deleted.ok);
        QCOMPARE(deleted.notice, QString());
        QCOMPARE(secretStore().get(beta.storedPassword).status,
                 SecretStore::Result::Status::NotFound);
        QCOMPARE(int(LoadSession(db(), QStringLiteral("Beta")).state),
                 int(StoredSession::State::None));
        QCOMPARE(LoadSession(db(), QStringLiteral("alpha")).key, QStringLiteral("k2"));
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

    // A data folder of an earlier version is read as it stands and moves into the keyring at
    // the next save, every password and the secret at once.
    void oldDataFolderMovesAtTheNextSave()
    {
        const QString secret = QStringLiteral("0123456789abcdef0123456789abcdef");
        writeOldRow(db(), QStringLiteral("老店"), QStringLiteral("旧密码old1"));
        writeOldRow(db(), QStringLiteral("second"), QStringLiteral("old-two"));
        // The secret as the version before enciphered it.
        const DesEncryptResult des =
            DesEncryptText(Gbk::encode(secret), BuiltInKey(appConfig().keyPieces()));
        QVERIFY(des.ok);
        const QString oldSecret = QStringLiteral("{DES}") + CustomBase64Encode(des.cipher);
        QSqlQuery old(db());
        old.prepare(QStringLiteral("update _AppKey set bCheck=1, appkey='12345678', AppSecret=?"));
        old.addBindValue(oldSecret);
        QVERIFY(old.exec());
        // Closed as the earlier version left it: everything in the main file.
        Database::close();
        QVERIFY(Database::open(m_dir.filePath(QStringLiteral("TBData/TBData.db"))).ok());
        QVERIFY(databaseBytes(m_dir).contains(oldSecret.toLatin1()));

        QList<Account> accounts = LoadAccounts(db());
        QCOMPARE(accounts.size(), 2);
        QVERIFY(!SecretStore::isReference(accounts.at(0).storedPassword));
        QCOMPARE(passwordOf(accounts.at(0)), QStringLiteral("旧密码old1"));
        QCOMPARE(LoadAppKeyRow(db()).appSecret, secret);
        // Reading moves nothing.
        QVERIFY(!SecretStore::isReference(LoadAccounts(db()).at(1).storedPassword));

        QVERIFY(SaveAccount(db(), {0, QStringLiteral("third"), QStringLiteral("p3"), {}, {}}).ok);
        accounts = LoadAccounts(db());
        QCOMPARE(accounts.size(), 3);
        for (const Account &a : accounts)
            QVERIFY2(SecretStore::isReference(a.storedPassword), qPrintable(a.userName));
        QCOMPARE(passwordOf(accounts.at(0)), QStringLiteral("旧密码old1"));
        QCOMPARE(passwordOf(accounts.at(1)), QStringLiteral("old-two"));
        QCOMPARE(LoadAppKeyRow(db()).appSecret, secret);
        const QByteArray bytes = databaseBytes(m_dir);
        QCOMPARE(foundIn(bytes, QStringLiteral("旧密码old1"), QStringLiteral("老店")), QString());
        QCOMPARE(foundIn(bytes, QStringLiteral("old-two"), QStringLiteral("second")), QString());
        QVERIFY(!bytes.contains(secret.toLatin1()));
        QVERIFY(!bytes.contains(oldSecret.toLatin1()));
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
        QCOMPARE(foundIn(databaseBytes(m_dir), secret, QString()), QString());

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

    // A keyring that stops answering costs the bounded wait, then the secret is enciphered in
    // the database as where there is no keyring; nothing is lost and the user is told.
    void hangingKeyringFallsBack()
    {
        QVERIFY(SaveAccount(db(), {0, QStringLiteral("kept"), QStringLiteral("k1"), {}, {}}).ok);
        secretStore().setTimeoutMs(300);
        QVERIFY(m_keyring.pause());
        const AccountSaveResult r =
            SaveAccount(db(), {0, QStringLiteral("hung"), QStringLiteral("h1"), {}, {}});
        const Account hung = LoadAccounts(db()).last();
        // While the keyring owes an answer, other calls do not wait behind it.
        QCOMPARE(secretStore().get(LoadAccounts(db()).first().storedPassword).detail,
                 QStringLiteral("系统钥匙环没有应答"));
        QVERIFY(m_keyring.resume());
        QVERIFY(r.ok);
        QVERIFY2(r.notice.startsWith(QStringLiteral("密码未能保存到系统钥匙环(")),
                 qPrintable(r.notice));
        QVERIFY(!SecretStore::isReference(hung.storedPassword));
        secretStore().setTimeoutMs(8000);
        QCOMPARE(passwordOf(hung), QStringLiteral("h1"));
        // Once the keyring answers again, what it holds is there.
        QTRY_COMPARE(passwordOf(LoadAccounts(db()).first()), QStringLiteral("k1"));
    }

    // Last: it leaves the keyring locked. A locked keyring refuses with a clear message; the
    // password goes to the database enciphered, the ones it holds are not lost, and a
    // delete leaves the row's reference alone until the keyring lets go.
    void lockedKeyringLosesNothing()
    {
        QVERIFY(SaveAccount(db(), {0, QStringLiteral("inside"), QStringLiteral("in1"), {}, {}}).ok);
        QVERIFY(SaveAppKey(db(), true, QStringLiteral("12345678"), QStringLiteral("s3cret")).ok);
        const Account inside = LoadAccounts(db()).first();
        QVERIFY(SecretStore::isReference(inside.storedPassword));
        secretStore().setTimeoutMs(3000);
        QVERIFY2(m_keyring.lock(), qPrintable(m_keyring.errorString()));

        const AccountSaveResult r =
            SaveAccount(db(), {0, QStringLiteral("outside"), QStringLiteral("out1"), {}, {}});
        QVERIFY(r.ok);
        QVERIFY2(r.notice.startsWith(QStringLiteral("密码未能保存到系统钥匙环(")),
                 qPrintable(r.notice));
        const Account outside = LoadAccounts(db()).last();
        QVERIFY(!SecretStore::isReference(outside.storedPassword));
        QCOMPARE(passwordOf(outside), QStringLiteral("out1"));

        // What the keyring holds cannot be read now: a message, and the reference stays.
        const PasswordRead read = ReadStoredPassword(inside.storedPassword, inside.userName);
        QVERIFY(!read.ok);
        QVERIFY2(
            read.error.startsWith(QStringLiteral("无法从系统钥匙环读取帐号 \"inside\" 的密码(")),
            qPrintable(read.error));
        const AccountSaveResult rename =
            SaveAccount(db(), {inside.uniqid, QStringLiteral("renamed"), MaskedPassword(), {}, {}});
        QVERIFY(rename.ok);
        QCOMPARE(LoadAccounts(db()).first().storedPassword, inside.storedPassword);
        const AppKeyRow row = LoadAppKeyRow(db());
        QVERIFY(row.appSecret.isEmpty());
        QVERIFY(row.secretError.startsWith(QStringLiteral("无法从系统钥匙环读取 App Secret(")));
        // The start-up is told, so the user hears why every signed call would fail.
        ProcessState state;
        QCOMPARE(state.loadAppKey(db(), AppConfig::defaults(m_dir.path())), row.secretError);
        QVERIFY(state.appSecret.isEmpty());
        // Saving the key without a new secret keeps the one in the keyring.
        QVERIFY(SaveAppKey(db(), true, QStringLiteral("87654321"), QString(), true).ok);
        QSqlQuery q(db());
        QVERIFY(q.exec(QStringLiteral("select appkey, AppSecret from _AppKey")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("87654321"));
        QVERIFY(SecretStore::isReference(q.value(1).toString()));

        // The row goes; the keyring's refusal to let go of its entry is told.
        const AccountDeleteResult d = DeleteAccounts(db(), {inside.uniqid});
        QVERIFY(d.ok);
        QCOMPARE(
            d.notice,
            QStringLiteral("帐号已删除,但系统钥匙环未能删除其中 1 个密码,可在钥匙环中手动删除."));
        QCOMPARE(LoadAccounts(db()).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAccounts)
#include "test_accounts.moc"
