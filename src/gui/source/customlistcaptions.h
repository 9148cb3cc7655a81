#pragma once

#include "core/lists/customlist.h"

#include <QList>
#include <QString>

namespace sp {

// The menu entries, button and dialog captions and column widths of the two custom list tabs.
class CustomListCaptions final
{
public:
    CustomListCaptions() = delete;

    // Widths in pixels of CustomList::columnCaptions(), in the same order.
    static QList<int> columnWidths(CustomListKind kind);

    // The popup entries per sub-item: "复制商家编码" / "复制主商家编码" ... and "修改主商家编码"
    // ...; empty for a sub-item that has none.
    static QString copyEntry(CustomListKind kind, int subItem);
    static QString editEntry(CustomListKind kind, int subItem);
    // The edit's input box: its caption (the entry's text followed by the current value in
    // double quotes) and its label "请输入新值:".
    static QString editCaption(CustomListKind kind, int subItem, const QString &currentValue);
    static QString editLabel();

    // "清空自定义商品价格表" / "清空自定义商品库存列表" in the advanced menu.
    static QString clearEntry(CustomListKind kind);
    // The stock tab's "合并重复行" button.
    static QString mergeButton();

    // The import's open-file dialog: title and filter (Qt form of "*.csv(csv格式)|*.csv;*.txt").
    static QString importTitle(CustomListKind kind);
    static QString importFilter();
};

} // namespace sp
