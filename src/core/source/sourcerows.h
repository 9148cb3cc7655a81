#pragma once

#include "core/top/topanswerreader.h"

#include <QHash>
#include <QList>
#include <QString>

namespace sp {

// One row of the downloaded item tables: an item's SKU, or the item itself when it has none.
// Texts are never null ('' when the answer has nothing); money is exact, in cents.
struct ItemRow
{
    QString title;
    QString oldcode; // the article number (货号) from props_name
    int isFenxiao = 0;
    QString nick;
    QString approveStatus;
    QString outerId; // the item's main merchant code
    qint64 num = 0;  // the item's num, or the SKU's quantity
    qint64 priceCents = 0;
    QString numIid;
    QString skuProperties; // pid:vid;pid:vid of the SKU
    QString outerIdSku;
    QString color;
    QString sku; // the size text
    QString skuId;
};

// Why an item of an answer gave no rows.
enum class ItemSkip {
    BadNumIid, // num_iid missing or not digits
    BadNum,    // num (no SKUs) or a SKU's quantity missing or not a number
    BadPrice,  // price of the item (no SKUs) or of a SKU missing or not a number
};

struct SkippedItem
{
    QString numIid; // as the answer gave it
    ItemSkip reason = ItemSkip::BadNum;
};

struct ItemRows
{
    QList<ItemRow> rows;
    QList<SkippedItem> skipped;
};

// Turns the items of a taobao.items.list.get answer (or any answer with the same item and SKU
// fields) into rows, in answer order: one per SKU, one per item without SKUs. easySku: the
// size is the last property's "name:value" instead of the whole properties_name. An item
// whose count or price cannot be stored exactly gives no row at all, never a 0 or a text in a
// number column; the caller reports it.
ItemRows ReadItemRows(const TopItemList &list, bool easySku);

// The pieces, each as the rows use it.
// property_alias "pid:vid:alias;..." as key pid:vid (trimmed) to alias; the first alias of a
// key wins; entries without two colons name nothing.
QHash<QString, QString> PropertyAliases(const QString &propertyAlias);
// The value of the first entry of a "pid:vid:name:value;..." text whose name is exactly
// `name` ("货号" never matches "供应商货号"); empty when there is none.
QString PropertyValue(const QString &properties, const QString &name);
// The colour of a SKU: the alias of its first property, else that property's pid:vid; line
// breaks removed; when that still holds a colon (no usable alias), the value of 颜色分类, else
// of 颜色, else empty.
QString SkuColour(const QString &propertiesName, const QHash<QString, QString> &aliases);
// The size text: with easySku the last property's "name:value", else the whole text.
QString SkuSize(const QString &propertiesName, bool easySku);

// "数量缺失或不是数字" and the like, for messages and the debug log.
QString ItemSkipText(ItemSkip reason);

} // namespace sp
