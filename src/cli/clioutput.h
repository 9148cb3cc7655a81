#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace sp::cli {

// Writes text as UTF-8 to one standard stream, whatever the locale says.
class Writer final
{
public:
    // timestamps: every line() that is not empty begins with the local time, "[yyyy-MM-dd
    // hh:mm:ss] ", so that a log kept by cron tells when each message came.
    explicit Writer(std::FILE *stream, bool timestamps = false)
        : m_stream(stream), m_timestamps(timestamps)
    {
    }
    void write(const QString &text) const;
    void line(const QString &text) const;
    void flush() const;
    bool isTerminal() const;
    // The "[yyyy-MM-dd hh:mm:ss] " that begins a stamped line.
    static QString stamp(const QDateTime &at);

private:
    std::FILE *m_stream;
    bool m_timestamps;
};

// Columns on a terminal: a CJK character takes two cells.
int DisplayWidth(const QString &text);

// A row list in the three forms: a human table, CSV, or one JSON array of objects.
struct RowTable
{
    QStringList keys;    // JSON keys and CSV header
    QStringList headers; // column titles of the human table; the keys where empty
    QList<QStringList> rows;

    // Aligned columns, one header line; CJK aware.
    QString humanText() const;
    // RFC 4180 as the lists export it: CRLF line ends, a field with a comma, quote or line
    // break quoted, a field a spreadsheet would take for a formula kept as text.
    QString csvText() const;
};

// One JSON document, indented, ending in a line break.
QString JsonText(const QJsonObject &object);

// A message of the program made one line: its line breaks become spaces.
QString OneLine(const QString &text);

// Every time in a JSON document has one form: ISO 8601 in UTC ("2026-12-17T09:30:00Z").
QString JsonTime(const QDateTime &at);
// The same for a time the database keeps as local text ("yyyy/MM/dd hh:mm:ss", the form of the
// download and upload times); empty stays empty, another text is given as it is.
QString JsonTime(const QString &localText);

} // namespace sp::cli
