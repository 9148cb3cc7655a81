#include "core/lists/listexport.h"

#include "core/codec/gb18030.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSaveFile>

namespace sp {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// A plain number, signed or not: a spreadsheet reads it as the number it is.
bool isPlainNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[-+]?([0-9]+([.][0-9]*)?|[.][0-9]+)([eE][-+]?[0-9]+)?$"));
    return number.match(text).hasMatch();
}

// A first character a spreadsheet takes as the start of a formula (or, for a tab or a
// carriage return, strips before it looks).
bool startsFormula(const QString &text)
{
    static const QString leads = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && leads.contains(text.front()) && !isPlainNumber(text);
}
} // namespace

QString ListExport::csvCell(const QString &text)
{
    // Text a spreadsheet would run as a formula keeps a leading apostrophe, inside quotes, so
    // Excel and LibreOffice show it as the text it is.
    const bool formula = startsFormula(text);
    if (!formula && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + (formula ? QStringLiteral("'") : QString()) + quoted +
           QLatin1Char('"');
}

QString ListExport::csvLine(const QStringList &cells)
{
    QStringList out;
    out.reserve(cells.size());
    for (const QString &c : cells)
        out.append(csvCell(c));
    return out.join(QLatin1Char(',')) + kCrLf;
}

QString ListExport::joinColumn(const std::vector<const ListRow *> &rows, int subItem)
{
    return joinMapped(rows, [subItem](const ListRow &r) { return r.cell(subItem); });
}

QString ListExport::joinMapped(const std::vector<const ListRow *> &rows,
                               const std::function<QString(const ListRow &)> &cellOf)
{
    QStringList parts;
    parts.reserve(qsizetype(rows.size()));
    for (const ListRow *r : rows)
        parts.append(cellOf(*r));
    return parts.join(kCrLf);
}

QString ListExport::csvText(const std::vector<const ListRow *> &rows, int lastSubItem,
                            const QStringList &header, bool withHeader)
{
    QString out;
    if (withHeader)
        out += csvLine(header);
    for (const ListRow *r : rows) {
        QStringList cells;
        cells.reserve(lastSubItem + 2);
        for (int i = -1; i <= lastSubItem; ++i)
            cells.append(r->cell(i));
        out += csvLine(cells);
    }
    return out;
}

ListExport::Result ListExport::saveCsv(const QString &path,
                                       const std::vector<const ListRow *> &rows, int lastSubItem,
                                       const QStringList &header, bool withHeader)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {false, f.errorString()};
    // GB18030: read like GBK by spreadsheets, and it holds every character a shop sends.
    const QByteArray bytes = Gb18030::encode(csvText(rows, lastSubItem, header, withHeader));
    if (f.write(bytes) != bytes.size() || !f.commit())
        return {false, f.errorString()};
    return {true, {}};
}

QString ListExport::suggestedName(const QString &prefix)
{
    return prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace sp
