#pragma once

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
    explicit Writer(std::FILE *stream) : m_stream(stream) {}
    void write(const QString &text) const;
    void line(const QString &text) const { write(text + QLatin1Char('\n')); }
    void flush() const;
    bool isTerminal() const;

private:
    std::FILE *m_stream;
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

} // namespace sp::cli
