#pragma once

#include <QSqlError>
#include <QString>

namespace sp {

// What a database error means for the user, by SQLite's result code.
enum class DbErrorKind {
    Other,
    Full,    // the disk (or the file's page limit) is full
    Damaged, // a page is corrupt, or the file is no database
};

DbErrorKind DbErrorKindOf(const QString &nativeCode);
inline DbErrorKind DbErrorKindOf(const QSqlError &error)
{
    return DbErrorKindOf(error.nativeErrorCode());
}

// "The disk is full": the cause, not the data, is what failed.
QString DiskFullText();

// The one message for a damaged database: the file, SQLite's words and the way out.
QString DamagedDatabaseText(const QString &path, const QString &detail);

// The error as the user should read it: a damaged database or a full disk said as such,
// any other error as SQLite words it.
QString DbErrorText(const QSqlError &error, const QString &path);

// Whether a message carries SQLite's words for a damaged file.
bool NamesDamage(const QString &message);

// A message that carries SQLite's words for a damaged file ("database disk image is
// malformed", "file is not a database") becomes the one message for it; any other message
// stays as it is. For the places that only have the text of an error.
QString SayDamage(const QString &message, const QString &path);

} // namespace sp
