#include "core/target/targetdownloadjob.h"

#include "core/base/money.h"
#include "core/db/sqlhelpers.h"

#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

const QString kMethod = QStringLiteral("taobao.items.list.get");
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

QString TargetDownloadJob::noAddressText()
{
    return QStringLiteral("没有配置目标店铺下载源,请进入<配置目标店铺下载源>进行配置勾选");
}

QString TargetDownloadJob::fields()
{
    return QStringLiteral("nick,props_name,approve_status,title,num,price,property_alias,outer_id,"
                          "num_iid,sku.sku_id,sku.properties_name,sku.properties,sku.quantity,"
                          "sku.price,sku.outer_id,is_fenxiao");
}

QStringList TargetDownloadJob::keys()
{
    beginRun();
    m_noOuterId = m_noOuterIdNext;
    m_badIds.clear();
    QStringList ids;
    QSet<QString> seen;
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select num_iid from TB_URL where Tag = ? and bCheck = 1 and "
                             "coalesce(num_iid, '') <> '' order by Uniqid"));
    q.addBindValue(kListKind);
    if (!q.exec()) {
        debugLog(q.lastError().text() + QStringLiteral("\r\n") + q.lastQuery());
        return {};
    }
    while (q.next()) {
        const QString id = Trim(q.value(0).toString());
        // One request per item, however often the list names it.
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        // Such an id fails its whole batch at the gateway, every run.
        if (!ParseCount(id)) {
            m_badIds.append(id);
            continue;
        }
        ids.append(id);
    }
    if (!m_badIds.isEmpty())
        debugLog(QStringLiteral("目标地址的商品数字ID不是数字,未下载: ") +
                 m_badIds.join(QStringLiteral(", ")));
    return ids;
}

TopRequest TargetDownloadJob::request(const QStringList &batch)
{
    // With the session the seller's own items in the warehouse come too.
    TopRequest r(kMethod, TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), fields())
        .add(QStringLiteral("num_iids"), batch.join(QLatin1Char(',')));
    return r;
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
