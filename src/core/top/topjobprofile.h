#pragma once

#include "core/top/topretry.h"
#include "core/top/toptransport.h"

#include <QString>

namespace sp {

// The kinds of network job; each has its own transport instance and its own rules.
enum class TopJobKind {
    SourceDownload,    // items of the supplier's shop by id (taobao.items.list.get)
    OnSaleDownload,    // on-sale items of the logged-in shop (taobao.items.onsale.get)
    TargetBySource,    // own items by the supplier's merchant codes (taobao.items.custom.get)
    TargetByTarget,    // own items by id (taobao.items.list.get with session)
    WarehouseDownload, // own items not on sale (taobao.items.inventory.get)
    StockUpload,       // taobao.item.quantity.update
    PriceUpload,       // taobao.item.sku.price.update / taobao.item.price.update
    Delisting,         // taobao.item.update.delisting
    Listing,           // taobao.item.update.listing
    WarehouseListing,  // taobao.item.update.listing of warehouse items
    PlannedListing,    // taobao.item.update with list_time
    PageHarvest,       // shop and search pages (no gateway call)
    ReadBack,          // own items read again after an upload (taobao.items.list.get)
};

struct TopJobProfile
{
    // Put before ErrorText of an error answer, and before the reason of an unreadable one.
    QString errorPrefix;
    TopRetry::Policy retry = TopRetry::Policy::None;
    TopTransport::Profile transport;
    // A fresh network manager before every request, not only after a failure.
    bool replaceBeforeEachRequest = false;
    // The request body goes to the debug log before sending (uploads of quantities and prices).
    bool logsRequestBody = false;
};

TopJobProfile topJobProfile(TopJobKind kind);

} // namespace sp
