#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace sp {

// The tips file ("QXKTips.txt", GBK text) and the tips thread's log ("Error.log"), both in
// the data folder. The main window reads the file at start and again once the thread has
// rewritten it.
class TipsFile final
{
public:
    struct Content
    {
        QString caption; // first line
        QString hint;    // the further lines run together, "<BR>" turned into CR LF
    };

    TipsFile() = delete;

    static QString tipsFileName() { return QStringLiteral("QXKTips.txt"); }
    static QString logFileName() { return QStringLiteral("Error.log"); }

    static Content parse(const QByteArray &bytes);
    // Empty content when the file is missing or unreadable.
    static Content read(const QString &path);

    // Replaces the tips file with the page text and a line break in one step; false when it
    // cannot (the old file is then left as it was).
    static bool write(const QString &path, const QString &pageText);
    // Appends "<date> <time> <text>" in the system's short date and long time format.
    static bool appendLog(const QString &path, const QString &text,
                          const QDateTime &when = QDateTime::currentDateTime());
};

} // namespace sp
