#pragma once

#include "world.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sp::sim {

// The gateway's XML answers. Every answer starts with the prolog; the gateway appends an XML
// comment naming the serving node after the root element (e.g. <!--top010089160221.na61-->),
// which clients must tolerate.
class TopXml final
{
public:
    static QString escape(const QString &text);
    static QString newRequestId();

    // <error_response> with code, msg, sub_code and sub_msg (the last two only when not empty),
    // then request_id.
    static QByteArray error(int code, const QString &msg, const QString &subCode = QString(),
                            const QString &subMsg = QString());
    // <root>body<request_id/></root> for a successful call.
    static QByteArray success(const QString &root, const QString &body);

    // One <item> element with only the requested fields. Field names are the item's own
    // (num_iid, title, ...); "sku" (or "skus") asks for whole SKUs and "sku.<name>" for single
    // SKU fields, as the gateway's fields parameter reads.
    // Without `codes` the merchant codes (the item's and the SKUs' outer_id) are left out.
    static QString item(const Item &it, const QStringList &fields, bool codes = true);
    // One <sku> element of an item with only the requested SKU fields (sku_id, num_iid, ...).
    static QString sku(const Sku &s, const Item &it, const QStringList &fields, bool codes = true);
};

} // namespace sp::sim
