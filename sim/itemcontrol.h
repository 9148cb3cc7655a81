#pragma once

#include "world.h"

#include <QList>
#include <QPair>
#include <QString>

namespace sp::sim {

// Changes an item of the world while topsim runs, as a seller would in the shop between two
// downloads (POST /__sim/item). Parameters: num_iid, then remove=1, or any of title, outer_id,
// price, num, approve_status, props_name, property_alias, is_fenxiao ("" leaves it out of
// answers), list_time, list_planned (1: a planned listing at list_time), violation (1: taken
// off sale by the platform), and per SKU sku.<sku_id>.quantity / .price / .properties_name /
// .outer_id. Values are taken as written, so a test can also give the client a malformed one.
class ItemControl final
{
public:
    // Returns an empty text on success; otherwise why, with the HTTP status in *status.
    static QString apply(World &world, const QList<QPair<QString, QString>> &params, int *status);
};

} // namespace sp::sim
