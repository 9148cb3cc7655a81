#pragma once

#include "core/lists/listrow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace sp {

// Copy and "save as" of list rows, shared by every list view.
class ListExport final
{
public:
    ListExport() = delete;

    // One cell per row (-1 = caption), joined with CRLF; what the copy commands put on the
    // clipboard (nothing when the result is empty).
    static QString joinColumn(const std::vector<const ListRow *> &rows, int subItem);
    static QString joinMapped(const std::vector<const ListRow *> &rows,
                              const std::function<QString(const ListRow &)> &cellOf);

    // One cell of an export: a cell holding a comma, a quote or a line break is quoted with
    // its quotes doubled; a cell a spreadsheet would take for a formula (a leading =, +, -, @,
    // tab or carriage return, unless it is a plain number such as -2) is quoted with a leading
    // apostrophe; other cells are written bare.
    static QString csvCell(const QString &text);
    // The cells joined by commas, ended by CRLF.
    static QString csvLine(const QStringList &cells);

    // The export text: the optional header line, then per row the caption and sub-items
    // 0..lastSubItem as csvLine writes them.
    static QString csvText(const std::vector<const ListRow *> &rows, int lastSubItem,
                           const QStringList &header = {}, bool withHeader = false);

    struct Result
    {
        bool ok = false;
        QString message;
    };
    // Writes csvText as GB18030 (GBK for every character GBK holds); the file is replaced only
    // when all of it was written.
    static Result saveCsv(const QString &path, const std::vector<const ListRow *> &rows,
                          int lastSubItem, const QStringList &header = {}, bool withHeader = false);

    // The proposed file name: prefix + local time as yyyyMMddhhmmss.
    static QString suggestedName(const QString &prefix);
};

} // namespace sp
