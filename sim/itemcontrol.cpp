#include "itemcontrol.h"

namespace sp::sim {

namespace {

QString fail(int *status, int code, const QString &why)
{
    *status = code;
    return why;
}

} // namespace

QString ItemControl::apply(World &world, const QList<QPair<QString, QString>> &params, int *status)
{
    *status = 200;
    qint64 numIid = 0;
    for (const auto &p : params)
        if (p.first == u"num_iid")
            numIid = p.second.toLongLong();
    for (Shop &shop : world.shops) {
        for (qsizetype i = 0; i < shop.items.size(); ++i) {
            if (shop.items.at(i).numIid != numIid)
                continue;
            Item &it = shop.items[i];
            for (const auto &[name, value] : params) {
                if (name == u"num_iid") {
                    continue;
                } else if (name == u"remove") {
                    if (value == u"1") {
                        shop.items.removeAt(i);
                        return {};
                    }
                } else if (name == u"title") {
                    it.title = value;
                } else if (name == u"outer_id") {
                    it.outerId = value;
                } else if (name == u"price") {
                    it.price = value;
                } else if (name == u"num") {
                    it.num = value.toLongLong();
                } else if (name == u"approve_status") {
                    it.approveStatus = value;
                } else if (name == u"shelf") {
                    it.setShelf(value);
                } else if (name == u"list_time") {
                    it.listTime = value;
                } else if (name == u"delist_time") {
                    it.delistTime = value;
                } else if (name == u"valid_thru") {
                    it.validThru = value.toInt();
                } else if (name == u"has_showcase") {
                    it.hasShowcase = value == u"true";
                } else if (name == u"list_planned") {
                    it.listPlanned = value == u"1";
                } else if (name == u"violation") {
                    it.violation = value == u"1";
                } else if (name == u"props_name") {
                    it.propsName = value;
                } else if (name == u"property_alias") {
                    it.propertyAlias = value;
                } else if (name == u"is_fenxiao") {
                    it.isFenxiao = value.isEmpty() ? -1 : value.toInt();
                } else if (name.startsWith(QStringLiteral("sku."))) {
                    const qint64 skuId = name.section(QLatin1Char('.'), 1, 1).toLongLong();
                    const QString field = name.section(QLatin1Char('.'), 2);
                    Sku *sku = nullptr;
                    for (Sku &s : it.skus)
                        if (s.skuId == skuId)
                            sku = &s;
                    if (!sku)
                        return fail(status, 404, QStringLiteral("unknown sku ") + name);
                    if (field == u"quantity")
                        sku->quantity = value.toLongLong();
                    else if (field == u"price")
                        sku->price = value;
                    else if (field == u"properties_name")
                        sku->propertiesName = value;
                    else if (field == u"outer_id")
                        sku->outerId = value;
                    else
                        return fail(status, 400, QStringLiteral("unknown SKU field ") + name);
                } else {
                    return fail(status, 400, QStringLiteral("unknown field ") + name);
                }
            }
            it.recountNum();
            return {};
        }
    }
    return fail(status, 404, QStringLiteral("unknown num_iid"));
}

} // namespace sp::sim
