#include "core/lists/listrow.h"

namespace sp {

void ListRow::setCell(int subItem, const QString &text)
{
    if (subItem < 0) {
        caption = text;
        return;
    }
    while (subItems.size() <= subItem)
        subItems.append(QString());
    subItems[subItem] = text;
}

} // namespace sp

namespace sp {

quint32 SetFillColor(int rowIndex)
{
    static constexpr quint32 kStripe[6] = {0xF0FFF0, 0xFFFFF0, 0xFFF0F0,
                                           0xF0FFFF, 0xF0F0FF, 0xFFF0FF};
    const int i = rowIndex % 6;
    return kStripe[i < 0 ? i + 6 : i];
}

} // namespace sp
