#include "core/target/targetdownloadjob.h"

#include "core/source/addresslist.h"
#include "core/source/sourcedownloadjob.h"

#include <QSqlQuery>

namespace sp {

namespace {

const QString kRoot = QStringLiteral("items_list_get_response");

} // namespace

TargetDownloadJob::TargetDownloadJob(QObject *parent)
    : TargetJobBase(TopJobKind::TargetByTarget, parent)
{
}

QString TargetDownloadJob::questionText()
{
    return QStringLiteral("是否 “使用[目标店铺配置]下载目标店铺宝贝列表”?");
}

bool TargetDownloadJob::hasAddresses(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select exists (select 1 from TB_URL where Tag = ? and bCheck = 1 "
                             "and coalesce(num_iid, '') <> '')"));
    q.addBindValue(kListKind);
    return q.exec() && q.next() && q.value(0).toInt() != 0;
}

QString TargetDownloadJob::noAddressText()
{
    return QStringLiteral("没有配置目标店铺下载源,请进入<配置目标店铺下载源>进行配置勾选");
}

QString TargetDownloadJob::fields()
{
    // The source download's: the same reader makes rows of both answers.
    return SourceDownloadJob::fields();
}

QStringList TargetDownloadJob::keys()
{
    beginRun();
    m_noOuterId = m_noOuterIdNext;
    m_badIds.clear();
    TickedItemIds read;
    QString error;
    if (!ReadTickedItemIds(database(), ListKind::Target, &read, &error)) {
        debugLog(error);
        return {};
    }
    m_badIds = read.badIds;
    if (!m_badIds.isEmpty())
        debugLog(QStringLiteral("目标地址的商品数字ID不是数字,未下载: ") +
                 m_badIds.join(QStringLiteral(", ")));
    return read.ids;
}

TopRequest TargetDownloadJob::request(const QStringList &batch)
{
    // With the session the seller's own items in the warehouse come too.
    return SourceDownloadJob::itemsRequest(batch, TopRequest::Session::Seller);
}

BatchJob::Stored TargetDownloadJob::store(const QStringList &batch, const TopAnswer &answer,
                                          QString *message)
{
    Q_UNUSED(batch)
    return stageItems(answer, kRoot, message);
}

QString TargetDownloadJob::captionFor(const JobProgress &progress) const
{
    if (progress.done == 0)
        return QStringLiteral("店铺:") + account() + QStringLiteral("\r\n正在下载中...(0%)");
    return QStringLiteral("正在下载目标店铺宝贝数据...(") + QString::number(progress.percent) +
           QStringLiteral("%)");
}

QString TargetDownloadJob::savingCaption() const
{
    return QStringLiteral("下载完毕,正在刷新并保存数据...");
}

TargetStage::Options TargetDownloadJob::swapOptions() const
{
    TargetStage::Options o;
    o.account = account();
    o.startTime = startTime();
    o.updateAddresses = true;
    o.noOuterId = m_noOuterId;
    return o;
}

QString TargetDownloadJob::completionMessage() const
{
    QString text = QStringLiteral("完成\"") + commandName() + QStringLiteral("\",请确认.");
    if (!m_badIds.isEmpty())
        text += QStringLiteral("\r\n跳过 ") + QString::number(m_badIds.size()) +
                QStringLiteral(" 个目标地址: 商品数字ID不是数字.");
    return text;
}

} // namespace sp
