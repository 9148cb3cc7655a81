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
