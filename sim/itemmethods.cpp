#include "itemmethods.h"

#include "topxml.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <variant>

namespace sp::sim {

namespace {

// Argument errors use the published codes 40 "Missing Required Arguments" and 41 "Invalid
// Arguments", with the parameter named in the sub_code as isv.missing-parameter:<name> and
// isv.invalid-parameter:<name>. An empty value counts as missing.
MethodResult missing(const QString &name)
{
    return {TopXml::error(40, QStringLiteral("Missing Required Arguments"),
                          QStringLiteral("isv.missing-parameter:") + name,
                          QStringLiteral("缺少必选参数:") + name),
            40};
}

MethodResult invalid(const QString &name, const QString &why)
{
    return {TopXml::error(41, QStringLiteral("Invalid Arguments"),
                          QStringLiteral("isv.invalid-parameter:") + name, why),
            41};
}

// Business failures come back as code 15 "Remote Service Error" with an isv.* sub_code.
MethodResult business(const QString &subCode, const QString &subMsg)
{
    return {TopXml::error(15, QStringLiteral("Remote service error"), subCode, subMsg), 15};
}

std::optional<qint64> number(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString now(const Call &c)
{
    return c.now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QStringList fields(const Call &c)
{
    return c.args.value(QStringLiteral("fields")).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The item a write names, or the error for an unknown id or an item of another seller.
std::variant<Item *, MethodResult> ownItem(Call &c)
{
    const QString raw = c.args.value(QStringLiteral("num_iid"));
    if (raw.isEmpty())
        return missing(QStringLiteral("num_iid"));
    const auto id = number(raw);
    if (!id)
        return invalid(QStringLiteral("num_iid"), QStringLiteral("num_iid必须是数字"));
    Item *it = c.world.item(*id);
    if (!it || it->nick != c.session->nick)
        return business(QStringLiteral("isv.item-not-exist:invalid-numIid"),
                        QStringLiteral("商品不存在或不属于当前卖家"));
    return it;
}

MethodResult itemWritten(const char *root, Item &it, const Call &c,
                         const QString &extra = QString())
{
    it.modified = now(c);
    return {TopXml::success(QString::fromLatin1(root),
                            QStringLiteral("<item>") + extra + QStringLiteral("<modified>") +
                                it.modified + QStringLiteral("</modified><num_iid>") +
                                QString::number(it.numIid) + QStringLiteral("</num_iid></item>")),
            0};
}

// Price changes are high-risk calls: they need the session obtained with the scope
// item,usergrade (the short authorisation). Those rights are the session's w2 level, which
// lapses on its own (w2_expires_in of top_parameters), earlier than the session itself. The
// published table lists code 42 with the text "Insufficient session permissions" for a call
// without them, whether they were never granted or have lapsed.
std::optional<MethodResult> needPriceRights(const Call &c)
{
    const Session &s = *c.session;
    if (s.priceRights &&
        (!s.priceRightsUntil.isValid() || QDateTime::currentDateTimeUtc() < s.priceRightsUntil))
        return std::nullopt;
    return MethodResult{TopXml::error(42, QStringLiteral("Insufficient session permissions"),
                                      QStringLiteral("isv.permission-session-insufficient"),
                                      QStringLiteral("需要短授权才能调用此接口")),
                        42};
}

MethodResult itemsListGet(Call &c)
{
    // num_iids: at most 20 ids per call. Unknown ids and items the caller may not see are left
    // out silently, not reported (the platform's documentation says so for this method).
    // The session is optional: without one only items on sale are returned. fields names item
    // fields and sku.<field> for the SKUs' (TopXml::item). As documented for the item: props_name
    // is "pid:vid:property name:value name" entries joined by ";" (a ":" inside a name is sent
    // as "#cln#", a ";" as "#scln#": world texts are kept in that sent form), property_alias is
    // "pid:vid:alias" entries joined by ";", a SKU's properties_name has the form of props_name
    // for its sales properties, and is_fenxiao is 0 (own), 1 (consigned) or 2 (distributed).
    // Another seller's items come without their merchant codes unless that shop shares them
    // (World::codesVisible).
    if (c.args.value(QStringLiteral("fields")).isEmpty())
        return missing(QStringLiteral("fields"));
    const QString raw = c.args.value(QStringLiteral("num_iids"));
    if (raw.isEmpty())
        return missing(QStringLiteral("num_iids"));
    const QStringList ids = raw.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (ids.size() > 20)
        return invalid(QStringLiteral("num_iids"), QStringLiteral("num_iids最多20个"));
    QString body;
    for (const QString &idText : ids) {
        const auto id = number(idText);
        if (!id)
            return invalid(QStringLiteral("num_iids"), QStringLiteral("num_iids必须是数字"));
        const Item *it = c.world.item(*id);
        // Items in the warehouse are visible to their own seller only.
        if (!it || (it->approveStatus != u"onsale" && (!c.session || c.session->nick != it->nick)))
            continue;
        body += TopXml::item(*it, fields(c), c.world.codesVisible(*it, c.session));
    }
    if (!body.isEmpty())
        body = QStringLiteral("<items>") + body + QStringLiteral("</items>");
    return {TopXml::success(QStringLiteral("items_list_get_response"), body), 0};
}

MethodResult itemsCustomGet(Call &c)
{
    // outer_id: one or more merchant codes joined by commas, at most 40. As the platform
    // documents this method, it finds the session seller's items by the item's own merchant
    // code (the item's outer_id) only: a SKU's merchant code finds nothing here (that is
    // taobao.skus.custom.get). Codes match exactly.
    if (c.args.value(QStringLiteral("fields")).isEmpty())
        return missing(QStringLiteral("fields"));
    const QString raw = c.args.value(QStringLiteral("outer_id"));
    if (raw.isEmpty())
        return missing(QStringLiteral("outer_id"));
    const QStringList codes = raw.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (codes.size() > 40)
        return invalid(QStringLiteral("outer_id"), QStringLiteral("outer_id最多40个"));
    const QSet<QString> wanted(codes.begin(), codes.end());
    QString body;
    if (const Shop *shop = c.world.shopOfNick(c.session->nick)) {
        for (const Item &it : shop->items)
            if (!it.outerId.isEmpty() && wanted.contains(it.outerId))
                body += TopXml::item(it, fields(c));
    }
    if (!body.isEmpty())
        body = QStringLiteral("<items>") + body + QStringLiteral("</items>");
    return {TopXml::success(QStringLiteral("items_custom_get_response"), body), 0};
}

MethodResult skusCustomGet(Call &c)
{
    // Method page taobao.skus.custom.get (根据外部ID取商品SKU): finds the SKUs of the session's
    // seller whose merchant code (the SKU's outer_id) is outer_id, one code per call, and answers
    // every SKU that has it with the requested SKU fields; num_iid names the SKU's item.
    if (c.args.value(QStringLiteral("fields")).isEmpty())
        return missing(QStringLiteral("fields"));
    const QString code = c.args.value(QStringLiteral("outer_id"));
    if (code.isEmpty())
        return missing(QStringLiteral("outer_id"));
    QString body;
    if (const Shop *shop = c.world.shopOfNick(c.session->nick)) {
        for (const Item &it : shop->items)
            for (const Sku &s : it.skus)
                if (s.outerId == code)
                    body += TopXml::sku(s, it, fields(c));
    }
    // The method page's error table: isv.item-skus-custom-get-service-error:ITEM_NOT_FOUND,
    // "没有找到宝贝", when no SKU has the code (an error answer, not an empty list).
    if (body.isEmpty())
        return business(QStringLiteral("isv.item-skus-custom-get-service-error:ITEM_NOT_FOUND"),
                        QStringLiteral("没有找到宝贝"));
    body = QStringLiteral("<skus>") + body + QStringLiteral("</skus>");
    return {TopXml::success(QStringLiteral("skus_custom_get_response"), body), 0};
}

// The warehouse category of an instock item (taobao.items.inventory.get's banner values).
QString bannerOf(const Item &it)
{
    // The flags follow the listing methods; the stored category only tells an item never
    // listed from one taken off sale.
    if (it.num == 0)
        return QStringLiteral("sold_out");
    if (it.violation)
        return QStringLiteral("violation_off_shelf");
    if (it.listPlanned)
        return QStringLiteral("regular_shelved");
    return it.shelf == u"never_on_shelf" ? it.shelf : QStringLiteral("off_shelf");
}

// banner as documented: regular_shelved (定时上架), never_on_shelf (从未上架), off_shelf
// (我下架的), for_shelved (等待所有上架 = the first three together; the default), sold_out
// (全部卖完), violation_off_shelf (违规下架). Several values may be given, comma-separated.
std::optional<QStringList> bannerFilter(const QString &text)
{
    static const QStringList known = {
        QStringLiteral("regular_shelved"), QStringLiteral("never_on_shelf"),
        QStringLiteral("off_shelf"),       QStringLiteral("for_shelved"),
        QStringLiteral("sold_out"),        QStringLiteral("violation_off_shelf")};
    QStringList wanted;
    const QStringList given = text.isEmpty() ? QStringList{QStringLiteral("for_shelved")}
                                             : text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : given) {
        const QString b = raw.trimmed();
        if (!known.contains(b))
            return std::nullopt;
        if (b == u"for_shelved")
            wanted << QStringLiteral("regular_shelved") << QStringLiteral("never_on_shelf")
                   << QStringLiteral("off_shelf");
        else
            wanted << b;
    }
    return wanted;
}

// order_by as documented: column:asc or column:desc, column one of list_time, delist_time,
// num, modified, sold_quantity; default list_time:desc (newest listing first). Ties go by item
// id (the sandbox's own: the pages name no second key).
std::optional<std::function<bool(const Item *, const Item *)>> itemOrder(const QString &text)
{
    const QString order = text.isEmpty() ? QStringLiteral("list_time:desc") : text.trimmed();
    const QStringList parts = order.split(QLatin1Char(':'));
    if (parts.size() != 2 || (parts[1] != u"asc" && parts[1] != u"desc"))
        return std::nullopt;
    const bool desc = parts[1] == u"desc";
    std::function<int(const Item *, const Item *)> cmp;
    if (parts[0] == u"list_time")
        cmp = [](const Item *a, const Item *b) { return a->listTime.compare(b->listTime); };
    else if (parts[0] == u"delist_time")
        cmp = [](const Item *a, const Item *b) { return a->delistTime.compare(b->delistTime); };
    else if (parts[0] == u"modified")
        cmp = [](const Item *a, const Item *b) { return a->modified.compare(b->modified); };
    else if (parts[0] == u"num")
        cmp = [](const Item *a, const Item *b) { return a->num < b->num ? -1 : a->num > b->num; };
    else if (parts[0] == u"sold_quantity")
        cmp = [](const Item *a, const Item *b) {
            return a->soldQuantity < b->soldQuantity ? -1 : a->soldQuantity > b->soldQuantity;
        };
    else
        return std::nullopt;
    return [cmp, desc](const Item *a, const Item *b) {
        const int c = cmp(a, b);
        if (c != 0)
            return desc ? c > 0 : c < 0;
        return a->numIid < b->numIid;
    };
}

// The method pages of taobao.items.onsale.get (获取当前会话用户出售中的商品列表) and
// taobao.items.inventory.get (得到当前会话用户库存中的商品列表): fields is a closed list of Item
// fields, "不支持其他字段"; page_no a whole number above zero (default 1); page_size 1..200
// (default 40); a page reaching past page_no*page_size = 20000 items ("超过2万 ... 接口将报错").
// The error answers (41 isv.invalid-parameter:<name>) are the sandbox's own choice: the pages
// say that the call fails, not with which code.
const QStringList &pagedFields()
{
    static const QStringList known = {
        QStringLiteral("approve_status"), QStringLiteral("num_iid"),
        QStringLiteral("title"),          QStringLiteral("nick"),
        QStringLiteral("type"),           QStringLiteral("cid"),
        QStringLiteral("pic_url"),        QStringLiteral("num"),
        QStringLiteral("props"),          QStringLiteral("valid_thru"),
        QStringLiteral("list_time"),      QStringLiteral("price"),
        QStringLiteral("has_discount"),   QStringLiteral("has_invoice"),
        QStringLiteral("has_warranty"),   QStringLiteral("has_showcase"),
        QStringLiteral("modified"),       QStringLiteral("delist_time"),
        QStringLiteral("postage_id"),     QStringLiteral("seller_cids"),
        QStringLiteral("outer_id"),       QStringLiteral("sold_quantity")};
    return known;
}

constexpr qint64 kPagedItemsReach = 20000;

// The session seller's items on sale or in the warehouse; q filters the titles, order_by as
// above, the warehouse also by banner.
MethodResult pagedItems(Call &c, const char *root, bool onsale)
{
    if (c.args.value(QStringLiteral("fields")).isEmpty())
        return missing(QStringLiteral("fields"));
    for (const QString &f : fields(c))
        if (!pagedFields().contains(f.trimmed()))
            return invalid(QStringLiteral("fields"),
                           QStringLiteral("不支持的字段: ") + f.trimmed());
    qint64 pageNo = 1;
    qint64 pageSize = 40;
    if (const QString t = c.args.value(QStringLiteral("page_no")); !t.isEmpty()) {
        const auto n = number(t);
        if (!n || *n < 1)
            return invalid(QStringLiteral("page_no"), QStringLiteral("page_no必须是大于零的整数"));
        pageNo = *n;
    }
    if (const QString t = c.args.value(QStringLiteral("page_size")); !t.isEmpty()) {
        const auto n = number(t);
        if (!n || *n < 1 || *n > 200)
            return invalid(QStringLiteral("page_size"),
                           QStringLiteral("page_size必须是1到200之间的整数"));
        pageSize = *n;
    }
    if (pageNo > kPagedItemsReach / pageSize)
        return invalid(QStringLiteral("page_no"),
                       QStringLiteral("翻页获取的条数(page_no*page_size)不能超过20000"));
    const auto order = itemOrder(c.args.value(QStringLiteral("order_by")));
    if (!order)
        return invalid(QStringLiteral("order_by"), QStringLiteral("order_by格式不正确"));
    std::optional<QStringList> banners;
    if (!onsale) {
        banners = bannerFilter(c.args.value(QStringLiteral("banner")));
        if (!banners)
            return invalid(QStringLiteral("banner"), QStringLiteral("banner取值不正确"));
    }
    // q is a keyword search: every word of it must occur in the title.
    const QStringList words =
        c.args.value(QStringLiteral("q")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    auto matches = [&words](const Item &it) {
        return std::all_of(words.begin(), words.end(), [&it](const QString &w) {
            return it.title.contains(w, Qt::CaseInsensitive);
        });
    };
    QList<const Item *> hits;
    if (const Shop *shop = c.world.shopOfNick(c.session->nick))
        for (const Item &it : shop->items)
            if ((it.approveStatus == u"onsale") == onsale && matches(it) &&
                (onsale || banners->contains(bannerOf(it))))
                hits.append(&it);
    std::stable_sort(hits.begin(), hits.end(), *order);
    QString items;
    for (qint64 i = (pageNo - 1) * pageSize; i < qMin<qint64>(hits.size(), pageNo * pageSize); ++i)
        items += TopXml::item(*hits.at(i), fields(c));
    QString body;
    if (!items.isEmpty())
        body = QStringLiteral("<items>") + items + QStringLiteral("</items>");
    body += QStringLiteral("<total_results>") + QString::number(hits.size()) +
            QStringLiteral("</total_results>");
    return {TopXml::success(QString::fromLatin1(root), body), 0};
}

MethodResult itemsOnsaleGet(Call &c)
{
    return pagedItems(c, "items_onsale_get_response", true);
}

MethodResult itemsInventoryGet(Call &c)
{
    return pagedItems(c, "items_inventory_get_response", false);
}

// The answer of taobao.item.quantity.update as documented: an Item with num_iid, num (the
// item's quantity after the call), modified and, when a SKU was written, skus holding that Sku
// with sku_id, quantity and modified.
MethodResult quantityWritten(Item &it, const Sku *sku, const Call &c)
{
    QString extra = QStringLiteral("<num>") + QString::number(it.num) + QStringLiteral("</num>");
    if (sku)
        extra += QStringLiteral("<skus><sku><sku_id>") + QString::number(sku->skuId) +
                 QStringLiteral("</sku_id><quantity>") + QString::number(sku->quantity) +
                 QStringLiteral("</quantity><modified>") + now(c) +
                 QStringLiteral("</modified></sku></skus>");
    return itemWritten("item_quantity_update_response", it, c, extra);
}

MethodResult itemQuantityUpdate(Call &c)
{
    // As documented: num_iid and quantity are required; type 1 replaces the quantity (the
    // default when type is left out), type 2 adds to it. A full quantity is a whole number
    // >= 0; an increment is a whole number that may be negative, but the sum may not fall below
    // 0. sku_id names one SKU of the item: its quantity changes and the item's num stays the
    // sum of its SKUs. The method documents no upper bound of its own. An item that does not
    // exist (never did, or was deleted) and another seller's item give the same error; a
    // sku_id that is not one of this item's SKUs (another item's, or none) is refused.
    auto found = ownItem(c);
    if (auto *err = std::get_if<MethodResult>(&found))
        return *err;
    Item &it = *std::get<Item *>(found);
    const QString qText = c.args.value(QStringLiteral("quantity"));
    if (qText.isEmpty())
        return missing(QStringLiteral("quantity"));
    const auto quantity = number(qText);
    if (!quantity)
        return invalid(QStringLiteral("quantity"), QStringLiteral("quantity必须是整数"));
    const QString typeText = c.args.value(QStringLiteral("type"), QStringLiteral("1"));
    if (typeText != u"1" && typeText != u"2")
        return invalid(QStringLiteral("type"), QStringLiteral("type只能是1或2"));
    const bool full = typeText == u"1";
    if (full && *quantity < 0)
        return invalid(QStringLiteral("quantity"), QStringLiteral("全量更新时quantity不能小于0"));

    qint64 *target = &it.num;
    Sku *sku = nullptr;
    const QString skuText = c.args.value(QStringLiteral("sku_id"));
    if (!skuText.isEmpty()) {
        const auto skuId = number(skuText);
        for (Sku &s : it.skus)
            if (skuId && s.skuId == *skuId)
                sku = &s;
        if (!sku)
            return business(QStringLiteral("isv.item-sku-not-exist:invalid-skuId"),
                            QStringLiteral("SKU不存在"));
        target = &sku->quantity;
    } else if (!it.skus.isEmpty()) {
        return business(QStringLiteral("isv.item-quantity-update-error:sku-required"),
                        QStringLiteral("商品有SKU时必须指定sku_id"));
    }
    const qint64 result = full ? *quantity : *target + *quantity;
    if (result < 0)
        return business(QStringLiteral("isv.item-quantity-update-error:negative"),
                        QStringLiteral("库存不能小于0"));
    *target = result;
    it.recountNum();
    return quantityWritten(it, sku, c);
}

MethodResult itemSkuGet(Call &c)
{
    // As documented: one SKU by sku_id (required) with the fields asked for (required, e.g.
    // sku_id,num_iid,quantity); num_iid, when given, must be the SKU's item. The session is
    // optional: without it, or for another seller, only a SKU of an item on sale is shown. A SKU
    // that is not found gives an answer without <sku>.
    if (c.args.value(QStringLiteral("fields")).isEmpty())
        return missing(QStringLiteral("fields"));
    const QString skuText = c.args.value(QStringLiteral("sku_id"));
    if (skuText.isEmpty())
        return missing(QStringLiteral("sku_id"));
    const auto skuId = number(skuText);
    if (!skuId)
        return invalid(QStringLiteral("sku_id"), QStringLiteral("sku_id必须是数字"));
    const QString itemText = c.args.value(QStringLiteral("num_iid"));
    const auto numIid = number(itemText);
    if (!itemText.isEmpty() && !numIid)
        return invalid(QStringLiteral("num_iid"), QStringLiteral("num_iid必须是数字"));
    QString body;
    for (const Shop &shop : c.world.shops) {
        for (const Item &it : shop.items) {
            if (numIid && it.numIid != *numIid)
                continue;
            if (it.approveStatus != u"onsale" && (!c.session || c.session->nick != it.nick))
                continue;
            for (const Sku &s : it.skus)
                if (s.skuId == *skuId)
                    body = TopXml::sku(s, it, fields(c), c.world.codesVisible(it, c.session));
        }
    }
    return {TopXml::success(QStringLiteral("item_sku_get_response"), body), 0};
}

QString sortedProperties(const QString &props)
{
    QStringList parts = props.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : parts)
        p = p.trimmed();
    parts.sort();
    return parts.join(QLatin1Char(';'));
}

// A price as the platform documents it for these methods: yuan "精确到2位小数" (200.07 is 200
// yuan 7 fen), within 0-100000000; the sandbox keeps it in cents. More than two decimals
// written, a sign, an exponent or anything but digits and one point is no price.
std::optional<qint64> priceCents(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() || whole.size() > 9 || fraction.size() > 2)
        return std::nullopt;
    for (const QChar ch : QString(whole + fraction))
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
    while (fraction.size() < 2)
        fraction += QLatin1Char('0');
    const qint64 cents = whole.toLongLong() * 100 + fraction.toLongLong();
    if (cents > qint64(100000000) * 100)
        return std::nullopt;
    return cents;
}

QString centsText(qint64 cents)
{
    return QString::number(cents / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// A price parameter: nothing when it is not given, else its cents or the error.
std::variant<std::optional<qint64>, MethodResult> priceArg(const Call &c, const QString &name)
{
    const QString text = c.args.value(name);
    if (text.isEmpty())
        return std::optional<qint64>();
    const auto cents = priceCents(text);
    if (!cents)
        return invalid(name, name + QStringLiteral("必须是不超过两位小数的金额"));
    if (*cents <= 0)
        return invalid(name, QStringLiteral("价格必须大于0"));
    return cents;
}

MethodResult itemSkuPriceUpdate(Call &c)
{
    // num_iid and properties name the SKU ("pid:vid;pid:vid", the pairs in any order); price
    // and item_price are optional. As documented, the item's price must stay inside the range
    // the prices of all its SKUs form after the change; item_price moves the item's price so
    // that the SKU's change can pass. The answer's sku holds num_iid and modified only.
    auto found = ownItem(c);
    if (auto *err = std::get_if<MethodResult>(&found))
        return *err;
    Item &it = *std::get<Item *>(found);
    const QString props = c.args.value(QStringLiteral("properties"));
    if (props.isEmpty())
        return missing(QStringLiteral("properties"));
    if (auto err = needPriceRights(c))
        return *err;
    Sku *sku = nullptr;
    for (Sku &s : it.skus)
        if (sortedProperties(s.properties) == sortedProperties(props))
            sku = &s;
    if (!sku)
        return business(QStringLiteral("isv.item-sku-not-exist:invalid-properties"),
                        QStringLiteral("SKU不存在"));
    const auto price = priceArg(c, QStringLiteral("price"));
    if (auto *err = std::get_if<MethodResult>(&price))
        return *err;
    const auto itemPrice = priceArg(c, QStringLiteral("item_price"));
    if (auto *err = std::get_if<MethodResult>(&itemPrice))
        return *err;
    const std::optional<qint64> newPrice = std::get<std::optional<qint64>>(price);
    const std::optional<qint64> newItemPrice = std::get<std::optional<qint64>>(itemPrice);
    const auto itemCents = newItemPrice ? newItemPrice : priceCents(it.price);
    qint64 low = std::numeric_limits<qint64>::max();
    qint64 high = 0;
    for (const Sku &s : it.skus) {
        const auto cents = &s == sku && newPrice ? newPrice : priceCents(s.price);
        if (!cents)
            continue;
        low = qMin(low, *cents);
        high = qMax(high, *cents);
    }
    if (itemCents && low <= high && (*itemCents < low || *itemCents > high))
        return business(QStringLiteral("isv.item-sku-price-update-error:price-out-of-range"),
                        QStringLiteral("商品价格必须在SKU价格区间内"));
    if (newPrice)
        sku->price = centsText(*newPrice);
    if (newItemPrice)
        it.price = centsText(*newItemPrice);
    it.modified = now(c);
    return {TopXml::success(QStringLiteral("item_sku_price_update_response"),
                            QStringLiteral("<sku><modified>") + it.modified +
                                QStringLiteral("</modified><num_iid>") +
                                QString::number(it.numIid) + QStringLiteral("</num_iid></sku>")),
            0};
}

MethodResult itemPriceUpdate(Call &c)
{
    // The item's own price; the answer's item holds num_iid and modified.
    auto found = ownItem(c);
    if (auto *err = std::get_if<MethodResult>(&found))
        return *err;
    Item &it = *std::get<Item *>(found);
    if (c.args.value(QStringLiteral("price")).isEmpty())
        return missing(QStringLiteral("price"));
    if (auto err = needPriceRights(c))
        return *err;
    const auto price = priceArg(c, QStringLiteral("price"));
    if (auto *err = std::get_if<MethodResult>(&price))
        return *err;
    it.price = centsText(*std::get<std::optional<qint64>>(price));
    return itemWritten("item_price_update_response", it, c);
}

// taobao.item.update.delisting takes an item on sale into the warehouse (approve_status
// instock). An item already in the warehouse is refused: there is nothing to take off sale.
MethodResult itemUpdateDelisting(Call &c)
{
    auto found = ownItem(c);
    if (auto *err = std::get_if<MethodResult>(&found))
        return *err;
    Item &it = *std::get<Item *>(found);
    if (it.approveStatus != u"onsale")
        return business(QStringLiteral("isv.item-delisting-error:item-not-onsale"),
                        QStringLiteral("商品不在出售中,不能下架"));
    it.approveStatus = QStringLiteral("instock");
    it.listPlanned = false;
    it.delistTime = now(c);
    return itemWritten("item_update_delisting_response", it, c);
}

// taobao.item.update.listing puts a warehouse item on sale now. num is required and must be
// above zero; for an item with SKUs it is ignored and the item keeps the sum of its SKU
// quantities. An item already on sale, or taken off sale for a violation, is refused; a
// planned listing time gives way to the listing now.
MethodResult itemUpdateListing(Call &c)
{
    auto found = ownItem(c);
    if (auto *err = std::get_if<MethodResult>(&found))
        return *err;
    Item &it = *std::get<Item *>(found);
    const QString numText = c.args.value(QStringLiteral("num"));
    if (numText.isEmpty())
        return missing(QStringLiteral("num"));
    const auto num = number(numText);
    if (!num || *num <= 0)
        return invalid(QStringLiteral("num"), QStringLiteral("num必须是大于0的整数"));
    if (it.violation)
        return business(QStringLiteral("isv.item-listing-error:item-violation"),
                        QStringLiteral("商品因违规被下架,不能上架"));
    if (it.approveStatus == u"onsale")
        return business(QStringLiteral("isv.item-listing-error:item-already-onsale"),
                        QStringLiteral("商品已在出售中"));
    if (it.skus.isEmpty())
        it.num = *num;
    it.approveStatus = QStringLiteral("onsale");
    it.listPlanned = false;
    it.listTime = now(c);
    it.delistTime = c.now.addDays(it.validThru).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return itemWritten("item_update_listing_response", it, c);
}

// Method page taobao.item.update (更新商品信息), parameter list_time ("yyyy-MM-dd HH:mm:ss", the
// shop's time): a time earlier than now lists the item at once; a later one puts the item into
// planned listing (定时上架), and an item on sale is taken off sale for it. Neither a past time
// nor an item on sale is refused. The page names no limit on how far ahead the time may lie,
// so the sandbox sets none. An item taken off sale for a violation is refused (the sandbox's
// own rule: the seller cannot list such an item by any method).
MethodResult itemUpdate(Call &c)
{
    auto found = ownItem(c);
    if (auto *err = std::get_if<MethodResult>(&found))
        return *err;
    Item &it = *std::get<Item *>(found);
    const QString listTime = c.args.value(QStringLiteral("list_time"));
    if (!listTime.isEmpty()) {
        QDateTime t = QDateTime::fromString(listTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!t.isValid())
            return invalid(QStringLiteral("list_time"),
                           QStringLiteral("list_time格式必须是yyyy-MM-dd HH:mm:ss"));
        t.setTimeZone(c.now.timeZone());
        if (it.violation)
            return business(QStringLiteral("isv.item-update-error:item-violation"),
                            QStringLiteral("商品因违规被下架,不能设置上架时间"));
        if (t <= c.now) {
            // Listed at once, from now.
            it.approveStatus = QStringLiteral("onsale");
            it.listPlanned = false;
            it.shelf.clear();
            it.listTime = now(c);
            it.delistTime =
                c.now.addDays(it.validThru).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        } else {
            if (it.approveStatus == u"onsale")
                it.delistTime = now(c);
            it.approveStatus = QStringLiteral("instock");
            it.setShelf(QStringLiteral("regular_shelved"));
            it.listTime = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
    }
    return itemWritten("item_update_response", it, c);
}

const ItemMethods::MethodDef kMethods[] = {
    {"taobao.items.list.get", false, itemsListGet},
    {"taobao.items.custom.get", true, itemsCustomGet},
    {"taobao.skus.custom.get", true, skusCustomGet},
    {"taobao.items.onsale.get", true, itemsOnsaleGet},
    {"taobao.items.inventory.get", true, itemsInventoryGet},
    {"taobao.item.quantity.update", true, itemQuantityUpdate},
    {"taobao.item.sku.get", false, itemSkuGet},
    {"taobao.item.sku.price.update", true, itemSkuPriceUpdate},
    {"taobao.item.price.update", true, itemPriceUpdate},
    {"taobao.item.update.delisting", true, itemUpdateDelisting},
    {"taobao.item.update.listing", true, itemUpdateListing},
    {"taobao.item.update", true, itemUpdate},
};

} // namespace

const ItemMethods::MethodDef *ItemMethods::find(const QString &method)
{
    for (const MethodDef &s : kMethods)
        if (method == QLatin1String(s.name))
            return &s;
    return nullptr;
}

} // namespace sp::sim
