#include "cli/clioutput.h"

#include "core/lists/listexport.h"

#include <QJsonDocument>

#include <algorithm>

#include <unistd.h>

namespace sp::cli {

void Writer::write(const QString &text) const
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_stream);
}

void Writer::line(const QString &text) const
{
    write((m_timestamps && !text.isEmpty() ? stamp(QDateTime::currentDateTime()) : QString()) +
          text + QLatin1Char('\n'));
}

QString Writer::stamp(const QDateTime &at)
{
    return QLatin1Char('[') + at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
           QStringLiteral("] ");
}

void Writer::flush() const
{
    std::fflush(m_stream);
}

bool Writer::isTerminal() const
{
    return ::isatty(::fileno(m_stream)) == 1;
}

namespace {

bool isWide(char32_t c)
{
    // East Asian Wide and Fullwidth blocks: what a terminal draws two cells wide.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

QString padded(const QString &text, int width)
{
    return text + QString(std::max(0, width - DisplayWidth(text)), QLatin1Char(' '));
}

} // namespace

int DisplayWidth(const QString &text)
{
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x300 && c <= 0x36F) || c == 0x200B)
            continue;
        width += isWide(c) ? 2 : 1;
    }
    return width;
}

QString RowTable::humanText() const
{
    const QStringList titles = headers.isEmpty() ? keys : headers;
    QList<int> widths;
    for (const QString &t : titles)
        widths.append(DisplayWidth(t));
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(OneLine(row.at(i))));
    auto lineOf = [&widths](const QStringList &cells) -> QString {
        QString line;
        for (int i = 0; i < widths.size(); ++i) {
            const QString cell = i < cells.size() ? OneLine(cells.at(i)) : QString();
            line +=
                i + 1 < widths.size() ? padded(cell, widths.at(i)) + QStringLiteral("  ") : cell;
        }
        return line + QLatin1Char('\n');
    };
    QString text = lineOf(titles);
    for (const QStringList &row : rows)
        text += lineOf(row);
    return text;
}

QString RowTable::csvText() const
{
    QString text = ListExport::csvLine(keys);
    for (const QStringList &row : rows)
        text += ListExport::csvLine(row);
    return text;
}

QString JsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString OneLine(const QString &text)
{
    QString one = text;
    one.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    one.replace(QLatin1Char('\n'), QLatin1Char(' '));
    one.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return one.trimmed();
}

QString JsonTime(const QDateTime &at)
{
    return at.isValid() ? at.toUTC().toString(Qt::ISODate) : QString();
}

QString JsonTime(const QString &localText)
{
    const QDateTime at =
        QDateTime::fromString(localText.trimmed(), QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    return at.isValid() ? JsonTime(at) : localText;
}

} // namespace sp::cli
