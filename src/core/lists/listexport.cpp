#include "core/lists/listexport.h"

#include "core/codec/gbk.h"

#include <QDateTime>
#include <QSaveFile>

#include <algorithm>

namespace sp {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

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

QString ListExport::csvCell(const QString &cell)
{
    // A comma, quote or line break inside a cell would shift or split the columns on reading
    // the file back: such a cell is quoted, its quotes doubled. Every other cell stays as is.
    static const QString special = QStringLiteral(",\"\r\n");
    const bool needsQuotes =
        std::any_of(cell.cbegin(), cell.cend(), [](QChar c) { return special.contains(c); });
    if (!needsQuotes)
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString ListExport::csvText(const std::vector<const ListRow *> &rows, int lastSubItem,
                            const QStringList &header, bool withHeader)
{
    QString out;
    if (withHeader) {
        QStringList cells;
        for (const QString &h : header)
            cells.append(csvCell(h));
        out += cells.join(QLatin1Char(',')) + kCrLf;
    }
    for (const ListRow *r : rows) {
        QStringList cells;
        cells.reserve(lastSubItem + 2);
        for (int i = -1; i <= lastSubItem; ++i)
            cells.append(csvCell(r->cell(i)));
        out += cells.join(QLatin1Char(',')) + kCrLf;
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
    const QByteArray bytes = Gbk::encode(csvText(rows, lastSubItem, header, withHeader));
    if (f.write(bytes) != bytes.size() || !f.commit())
        return {false, f.errorString()};
    return {true, {}};
}

QString ListExport::suggestedName(const QString &prefix)
{
    return prefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace sp
