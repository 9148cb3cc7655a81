#include "topxml.h"

#include <QRandomGenerator>

namespace sp::sim {

namespace {

QString element(const QString &name, const QString &value)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + TopXml::escape(value) +
           QStringLiteral("</") + name + QLatin1Char('>');
}

QString itemField(const Item &it, const QString &name, bool &known)
{
    known = true;
    if (name == u"num_iid")
        return QString::number(it.numIid);
    if (name == u"nick")
        return it.nick;
    if (name == u"title")
        return it.title;
    if (name == u"outer_id")
        return it.outerId;
    if (name == u"price")
        return it.price;
    if (name == u"num")
        return QString::number(it.num);
    if (name == u"sold_quantity")
        return QString::number(it.soldQuantity);
    if (name == u"approve_status")
        return it.approveStatus;
    if (name == u"list_time")
        return it.listTime;
    if (name == u"delist_time")
        return it.delistTime;
    if (name == u"props_name")
        return it.propsName;
    if (name == u"property_alias")
        return it.propertyAlias;
    // is_fenxiao: 0 an item of the seller's own, 1 consigned, 2 distributed; an item without
    // the value gets no element.
    if (name == u"is_fenxiao") {
        known = it.isFenxiao >= 0;
        return QString::number(it.isFenxiao);
    }
    if (name == u"valid_thru")
        return QString::number(it.validThru);
    if (name == u"has_showcase")
        return it.hasShowcase ? QStringLiteral("true") : QStringLiteral("false");
    if (name == u"seller_cids")
        return it.sellerCids;
    if (name == u"modified")
        return it.modified;
    known = false;
    return {};
}

QString skuField(const Sku &s, const Item &it, const QString &name, bool &known)
{
    known = true;
    if (name == u"sku_id")
        return QString::number(s.skuId);
    if (name == u"properties")
        return s.properties;
    if (name == u"properties_name")
        return s.propertiesName;
    if (name == u"quantity")
        return QString::number(s.quantity);
    if (name == u"price")
        return s.price;
    if (name == u"outer_id")
        return s.outerId;
    if (name == u"num_iid")
        return QString::number(it.numIid);
    known = false;
    return {};
}

const QStringList &allSkuFields()
{
    static const QStringList all{QStringLiteral("sku_id"),     QStringLiteral("num_iid"),
                                 QStringLiteral("properties"), QStringLiteral("properties_name"),
                                 QStringLiteral("quantity"),   QStringLiteral("price"),
                                 QStringLiteral("outer_id")};
    return all;
}

} // namespace

QString TopXml::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString TopXml::newRequestId()
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString id;
    for (int i = 0; i < 13; ++i)
        id += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return id;
}

static QByteArray finish(const QString &xml)
{
    // The node comment after the root element, as the gateway sends it.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>") + xml +
            QStringLiteral("<!--top010089160221.na61-->"))
        .toUtf8();
}

QByteArray TopXml::error(int code, const QString &msg, const QString &subCode,
                         const QString &subMsg)
{
    QString body = QStringLiteral("<error_response>") +
                   element(QStringLiteral("code"), QString::number(code)) +
                   element(QStringLiteral("msg"), msg);
    if (!subCode.isEmpty())
        body += element(QStringLiteral("sub_code"), subCode);
    if (!subMsg.isEmpty())
        body += element(QStringLiteral("sub_msg"), subMsg);
    body +=
        element(QStringLiteral("request_id"), newRequestId()) + QStringLiteral("</error_response>");
    return finish(body);
}

QByteArray TopXml::success(const QString &root, const QString &body)
{
    return finish(QLatin1Char('<') + root + QLatin1Char('>') + body +
                  element(QStringLiteral("request_id"), newRequestId()) + QStringLiteral("</") +
                  root + QLatin1Char('>'));
}

QString TopXml::item(const Item &it, const QStringList &fields, bool codes)
{
    QString out = QStringLiteral("<item>");
    QStringList skuFields;
    for (const QString &raw : fields) {
        const QString f = raw.trimmed();
        if (f == u"sku" || f == u"skus") {
            skuFields = allSkuFields();
        } else if (f.startsWith(QStringLiteral("sku."))) {
            const QString sub = f.mid(4);
            if (!skuFields.contains(sub))
                skuFields << sub;
        } else if (codes || f != u"outer_id") {
            bool known = false;
            const QString v = itemField(it, f, known);
            // Unknown field names are ignored, as the gateway does.
            if (known)
                out += element(f, v);
        }
    }
    if (!skuFields.isEmpty() && !it.skus.isEmpty()) {
        out += QStringLiteral("<skus>");
        for (const Sku &s : it.skus)
            out += sku(s, it, skuFields, codes);
        out += QStringLiteral("</skus>");
    }
    return out + QStringLiteral("</item>");
}

QString TopXml::sku(const Sku &s, const Item &it, const QStringList &fields, bool codes)
{
    QString out = QStringLiteral("<sku>");
    for (const QString &raw : fields) {
        const QString f = raw.trimmed();
        if (!codes && f == u"outer_id")
            continue;
        bool known = false;
        const QString v = skuField(s, it, f, known);
        // Unknown field names are ignored, as the gateway does.
        if (known)
            out += element(f, v);
    }
    return out + QStringLiteral("</sku>");
}

} // namespace sp::sim
