#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "core/accounts/accountstore.h"
#include "core/accounts/secretstore.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace sp::cli {

namespace {

// One line of stdin, without its line end. On a terminal it asks on stderr and does not echo.
// A password never comes from the command line, where every user of the machine can read it.
bool readPassword(const Context &context, const QString &name, QString *password)
{
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        context.err().write(QStringLiteral("账号 ") + name + QStringLiteral(" 的密码: "));
        context.err().flush();
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    bool gotAny = false;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        gotAny = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        context.err().line(QString());
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *password = QString::fromUtf8(line.data(), qsizetype(line.size()));
    // The bytes of the password do not stay in freed memory.
    std::fill(line.begin(), line.end(), '\0');
    return gotAny;
}

// Reads the password from stdin into `edit` and saves it, the password wiped afterwards.
// Prints `done` (or the JSON {key: name}) on success; the exit code.
int saveWithPassword(Context &context, AccountEdit edit, const QString &usage, const QString &key,
                     const QString &done)
{
    QString password;
    if (!readPassword(context, edit.userName, &password) || password.isEmpty())
        return context.fail(QStringLiteral("请输入密码 (从标准输入读一行, 例如 stockpilot-cli ") +
                                usage + QStringLiteral(" < 密码文件)"),
                            kExitUsage);
    edit.password = password;
    const AccountSaveResult saved = SaveAccount(context.db(), edit);
    password.fill(QLatin1Char('\0'));
    edit.password.fill(QLatin1Char('\0'));
    if (!saved.ok)
        return context.fail(saved.message);
    if (!saved.notice.isEmpty())
        context.note(saved.notice);
    if (context.options().json)
        context.printJson({{key, edit.userName}, {QStringLiteral("notice"), saved.notice}});
    else if (!context.options().quiet)
        context.out().line(done);
    return kExitDone;
}

int addAccount(Context &context, const QStringList &words, const QString &remark)
{
    if (words.size() != 1)
        return context.usageError(words.isEmpty() ? QStringLiteral("缺少账号名")
                                                  : QStringLiteral("只能添加一个账号"));
    const QString name = words.first().trimmed();
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    AccountEdit edit;
    edit.userName = name;
    edit.remark = remark;
    return saveWithPassword(context, edit, QStringLiteral("account add NAME"),
                            QStringLiteral("added"), QStringLiteral("已添加账号 ") + name);
}

// A new password for a stored account, from stdin only, as `add` reads it.
int changePassword(Context &context, const QStringList &words)
{
    if (words.size() != 1)
        return context.usageError(words.isEmpty() ? QStringLiteral("缺少账号名")
                                                  : QStringLiteral("一次只能修改一个账号"));
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    const std::optional<Account> account = context.account(words.first());
    if (!account)
        return kExitUsage;
    AccountEdit edit;
    edit.uniqid = account->uniqid;
    edit.userName = account->userName;
    edit.remark = account->remark;
    edit.storedHint = account->storedPassword;
    return saveWithPassword(
        context, edit, QStringLiteral("account passwd NAME"), QStringLiteral("changed"),
        QStringLiteral("已修改账号 ") + account->userName + QStringLiteral(" 的密码"));
}

int listAccounts(Context &context)
{
    if (!context.openDatabaseForReading())
        return kExitFailed;
    RowTable table;
    table.keys = {QStringLiteral("name"), QStringLiteral("remark"),
                  QStringLiteral("password_store")};
    table.headers = {QStringLiteral("账号"), QStringLiteral("备注"), QStringLiteral("密码保存于")};
    QJsonArray accounts;
    for (const Account &a : LoadAccounts(context.db())) {
        // Where the password is kept, never the password or its stored form.
        const bool keyring = SecretStore::isReference(a.storedPassword);
        const QString store = a.storedPassword.isEmpty() ? QStringLiteral("none")
                              : keyring                  ? QStringLiteral("keyring")
                                                         : QStringLiteral("database");
        table.rows.append({a.userName, a.remark, store});
        accounts.append(QJsonObject{{QStringLiteral("name"), a.userName},
                                    {QStringLiteral("remark"), a.remark},
                                    {QStringLiteral("password_store"), store}});
    }
    // Scripts read the codes; a person reads where that is.
    if (!context.options().csv) {
        for (QStringList &row : table.rows)
            row.last() = row.last() == QLatin1String("keyring") ? QStringLiteral("系统钥匙环")
                         : row.last() == QLatin1String("database") ? QStringLiteral("数据库 (加密)")
                                                                   : QStringLiteral("无");
    }
    context.printRows(table, {{QStringLiteral("accounts"), accounts}});
    return kExitDone;
}

int removeAccount(Context &context, const QStringList &words)
{
    if (words.size() != 1)
        return context.usageError(words.isEmpty() ? QStringLiteral("缺少账号名")
                                                  : QStringLiteral("一次只能删除一个账号"));
    if (!context.lockFolder() || !context.openDatabase())
        return kExitFailed;
    const std::optional<Account> account = context.account(words.first());
    if (!account)
        return kExitUsage;
    const AccountDeleteResult removed = DeleteAccounts(context.db(), {account->uniqid});
    if (!removed.ok)
        return context.fail(QStringLiteral("无法删除账号 ") + account->userName);
    if (!removed.notice.isEmpty())
        context.note(removed.notice);
    if (context.options().json) {
        context.printJson({{QStringLiteral("removed"), account->userName},
                           {QStringLiteral("notice"), removed.notice}});
    } else if (!context.options().quiet) {
        context.out().line(QStringLiteral("已删除账号 ") + account->userName);
    }
    return kExitDone;
}

} // namespace

int RunAccount(Context &context)
{
    QCommandLineParser parser;
    const QCommandLineOption remark(QStringLiteral("remark"), QString(), QStringLiteral("TEXT"));
    parser.addOption(remark);
    if (!context.parse(parser))
        return kExitUsage;
    QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return context.usageError(QStringLiteral("缺少子命令"));
    const QString sub = words.takeFirst();
    if (sub != QLatin1String("list") && context.refuseCsv())
        return kExitUsage;
    if (sub == QLatin1String("add"))
        return addAccount(context, words, parser.value(remark));
    if (sub == QLatin1String("list")) {
        if (!words.isEmpty())
            return context.usageError(QStringLiteral("多余的参数 \"") + words.first() +
                                      QLatin1Char('"'));
        return listAccounts(context);
    }
    if (sub == QLatin1String("remove"))
        return removeAccount(context, words);
    if (sub == QLatin1String("passwd"))
        return changePassword(context, words);
    return context.usageError(QStringLiteral("未知子命令 \"") + sub + QLatin1Char('"'));
}

} // namespace sp::cli
