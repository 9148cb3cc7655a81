#include "core/top/topjobprofile.h"

namespace sp {

TopJobProfile topJobProfile(TopJobKind kind)
{
    using Policy = TopRetry::Policy;
    TopJobProfile p;
    p.transport.designedTimeouts = true;
    // Jobs whose failures used to go unreported give up with the network message at the first
    // failure, so their progress panel never waits for an answer that cannot come.
    p.retry = Policy::None;
    const QString download = QStringLiteral("下载失败.\r\n错误原因: ");
    switch (kind) {
    case TopJobKind::SourceDownload:
        p.errorPrefix = download;
        p.retry = Policy::Countdown;
        break;
    case TopJobKind::OnSaleDownload:
        p.errorPrefix = download;
        p.transport.designedTimeouts = false;
        break;
    case TopJobKind::TargetBySource:
        p.errorPrefix = QStringLiteral("下载目标店铺数据失败.\r\n错误原因: ");
        p.retry = Policy::Immediate;
        p.replaceBeforeEachRequest = true;
        break;
    case TopJobKind::TargetByTarget:
        p.errorPrefix = download;
        p.retry = Policy::Countdown;
        break;
    case TopJobKind::WarehouseDownload:
        p.errorPrefix = download;
        p.transport.designedTimeouts = false;
        break;
    case TopJobKind::StockUpload:
        p.errorPrefix = QStringLiteral("上传库存失败.\r\n错误原因: ");
        p.retry = Policy::Countdown;
        p.logsRequestBody = true;
        break;
    case TopJobKind::PriceUpload:
        p.errorPrefix = QStringLiteral("商品更新价格失败.\r\n错误原因: ");
        p.logsRequestBody = true;
        break;
    case TopJobKind::Delisting:
        p.errorPrefix = QStringLiteral("商品下架失败.\r\n错误原因: ");
        break;
    case TopJobKind::Listing:
        p.errorPrefix = QStringLiteral("商品上架失败.\r\n错误原因: ");
        break;
    case TopJobKind::WarehouseListing:
        p.errorPrefix = QStringLiteral("仓库商品上架失败.\r\n错误原因: ");
        break;
    case TopJobKind::PlannedListing:
        p.errorPrefix = QStringLiteral("上传计划上架时间朱败.\r\n错误原因: ");
        p.transport.designedTimeouts = false;
        break;
    case TopJobKind::PageHarvest:
        p.transport.designedTimeouts = false;
        p.transport.acceptAll = true;
        break;
    case TopJobKind::ReadBack:
        p.errorPrefix = QStringLiteral("核对上传结果失败.\r\n错误原因: ");
        p.retry = Policy::Countdown;
        break;
    }
    return p;
}

} // namespace sp
