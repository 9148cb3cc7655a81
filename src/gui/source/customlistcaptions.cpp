#include "gui/source/customlistcaptions.h"

namespace sp {

namespace {

// The visible sub-items' captions (without "序号"); empty past the last one.
QString columnCaption(CustomListKind kind, int subItem)
{
    return subItem < 0 ? QString() : CustomList::columnCaptions(kind).value(subItem + 1);
}

} // namespace

QList<int> CustomListCaptions::columnWidths(CustomListKind kind)
{
    if (kind == CustomListKind::Price)
        return {60, 150, 794};
    return {60, 150, 150, 150, 150, 80, 264};
}

QString CustomListCaptions::copyEntry(CustomListKind kind, int subItem)
{
    if (kind == CustomListKind::Price && subItem == CustomList::kPriceOuterId)
        return QStringLiteral("复制商家编码");
    const QString caption = columnCaption(kind, subItem);
    if (caption.isEmpty() || (kind == CustomListKind::Stock && subItem == CustomList::kNum))
        return QString();
    return QStringLiteral("复制") + caption;
}

QString CustomListCaptions::editEntry(CustomListKind kind, int subItem)
{
    const QString caption = columnCaption(kind, subItem);
    return caption.isEmpty() ? QString() : QStringLiteral("修改") + caption;
}

QString CustomListCaptions::editCaption(CustomListKind kind, int subItem,
                                        const QString &currentValue)
{
    return editEntry(kind, subItem) + QStringLiteral(":\"") + currentValue + QLatin1Char('"');
}

QString CustomListCaptions::editLabel()
{
    return QStringLiteral("请输入新值:");
}

QString CustomListCaptions::clearEntry(CustomListKind kind)
{
    return kind == CustomListKind::Price ? QStringLiteral("清空自定义商品价格表")
                                         : QStringLiteral("清空自定义商品库存列表");
}

QString CustomListCaptions::mergeButton()
{
    return QStringLiteral("合并重复行");
}

QString CustomListCaptions::importTitle(CustomListKind kind)
{
    return kind == CustomListKind::Price
               ? QStringLiteral("导入商品价格列表-csv格式: 主商家编码,价格")
               : QStringLiteral(
                     "导入商品库存列表-csv格式: 主商家编码,颜色,SKU(尺码),SKU商家编码,货号,数量");
}

QString CustomListCaptions::importFilter()
{
    return QStringLiteral("*.csv(csv格式) (*.csv *.txt)");
}

} // namespace sp
