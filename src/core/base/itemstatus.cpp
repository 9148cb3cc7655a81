#include "core/base/itemstatus.h"

#include "core/base/texthelpers.h"

namespace sp {

bool IsOnSale(const QString &approveStatus)
{
    return Trim(approveStatus).compare(QLatin1String("onsale"), Qt::CaseInsensitive) == 0;
}

QString ApproveStatusText(const QString &approveStatus)
{
    return OnSaleText(IsOnSale(approveStatus));
}

QString OnSaleText(bool onSale)
{
    return onSale ? QStringLiteral("销售中") : QStringLiteral("已下架");
}

} // namespace sp
