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

    // The export text: the optional header line, then per row the caption and sub-items
    // 0..lastSubItem joined by commas, every line ended by CRLF. A cell holding a comma, a
    // quote or a line break is quoted with its quotes doubled; other cells are written bare.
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
