#pragma once

#include "formdata.h"
#include "pagereply.h"
#include "world.h"

namespace sp::sim {

// The shop sites on 127.0.0.1: a shop's pages live below /shop/<its host name>/ (for example
// /shop/supplier.taobao.com/search.htm), item pages at /item.htm?id= and, for the mall,
// /mall/item.htm?id=. Every page is GBK. Each shop answers its search in its own layout.
class ShopPages final
{
public:
    explicit ShopPages(World &world);

    // params: the query and the form body, raw bytes (GBK). base: scheme and host of this server.
    PageReply search(const QString &host, const FormData::RawPairs &params, const QString &base);
    PageReply itemPage(const QString &idText, bool mall, const QString &base);

    static int pageSize(int layout);

private:
    World &m_world;
};

} // namespace sp::sim
