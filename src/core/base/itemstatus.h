#pragma once

#include <QString>

namespace sp {

// An item's state as every list shows it ("状态" / "宝贝状态"), from the platform's
// approve_status. One rule for all lists: on sale when the text, trimmed of codes 0 to 32, is
// "onsale" in any letter case; anything else (instock, empty, an unknown value) is not.
bool IsOnSale(const QString &approveStatus);

// "销售中" when IsOnSale(), else "已下架".
QString ApproveStatusText(const QString &approveStatus);

// The same two texts for a state already known: what a row shows after a listing job.
QString OnSaleText(bool onSale);

} // namespace sp
