#pragma once

#include <QString>
#include <QStringList>

namespace sp {

// One row of a list view: the caption (column 0), the sub-items (column k shows sub-item k-1;
// sub-items past the last column are hidden, such as the row's Uniqid), the tick and the image.
struct ListRow
{
    QString caption;
    QStringList subItems;
    bool checked = false;
    int imageIndex = -1;

    // Column -1 is the caption, k >= 0 sub-item k; missing cells read as empty.
    QString cell(int subItem) const
    {
        if (subItem < 0)
            return caption;
        return subItem < subItems.size() ? subItems.at(subItem) : QString();
    }
    void setCell(int subItem, const QString &text);
};

} // namespace sp
