#include "core/db/dberror.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace sp {

DbErrorKind DbErrorKindOf(const QString &nativeCode)
{
    bool ok = false;
    const int code = nativeCode.toInt(&ok);
    if (!ok)
        return DbErrorKind::Other;
    // The primary code is the low byte of an extended one.
    switch (code & 0xff) {
    case 13: // SQLITE_FULL
        return DbErrorKind::Full;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return DbErrorKind::Damaged;
    default:
        return DbErrorKind::Other;
    }
}

QString DiskFullText()
{
    return QStringLiteral("磁盘已满 (或数据库文件已达到大小上限), 无法写入本机数据库");
}

QString DamagedDatabaseText(const QString &path, const QString &detail)
{
    return QStringLiteral("本机数据库文件 %1 已损坏 (%2).\r\n请运行\"工具\"菜单的\"对本机数据库进行"
                          "优化...\": 它检查数据库, 并可把能读出的数据复制到新文件 (损坏的文件"
                          "保留在旁边).")
        .arg(QDir::toNativeSeparators(path), detail);
}

QString DbErrorText(const QSqlError &error, const QString &path)
{
    switch (DbErrorKindOf(error)) {
    case DbErrorKind::Damaged:
        return DamagedDatabaseText(path, error.text());
    case DbErrorKind::Full:
        return DiskFullText() + QStringLiteral(" (") + error.text() + QLatin1Char(')');
    case DbErrorKind::Other:
        break;
    }
    return error.text();
}

bool NamesDamage(const QString &message)
{
    static const QStringList words = {QStringLiteral("database disk image is malformed"),
                                      QStringLiteral("file is not a database")};
    return std::any_of(words.begin(), words.end(), [&message](const QString &w) {
        return message.contains(w, Qt::CaseInsensitive);
    });
}

QString SayDamage(const QString &message, const QString &path)
{
    // Said once: a message that already is the one for a damaged file stays as it is.
    if (!NamesDamage(message) || message.contains(QStringLiteral("已损坏")))
        return message;
    return DamagedDatabaseText(path, message);
}

} // namespace sp
