#include "core/target/targetbysourcejob.h"

#include "core/base/texthelpers.h"
#include "core/target/skuitemids.h"

#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

// Platform fact: taobao.items.custom.get finds the session seller's items whose own outer_id
// (the item's merchant code) is one of the codes asked for; a SKU's merchant code finds
// nothing there. taobao.skus.custom.get finds the session seller's SKUs whose outer_id is the
// code and answers them with the num_iid of their item.
const QString kItemsByCode = QStringLiteral("taobao.items.custom.get");
const QString kItemsByCodeRoot = QStringLiteral("items_custom_get_response");
const QString kSkusByCode = QStringLiteral("taobao.skus.custom.get");
const QString kSkusByCodeRoot = QStringLiteral("skus_custom_get_response");
// The error table of taobao.skus.custom.get: no SKU of the seller has the code.
const QString kSkuCodeNotFound =
    QStringLiteral("isv.item-skus-custom-get-service-error:ITEM_NOT_FOUND");
const QString kItemsById = QStringLiteral("taobao.items.list.get");
const QString kItemsByIdRoot = QStringLiteral("items_list_get_response");

constexpr int kSourceList = 0;
constexpr int kTargetList = 1;

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

TargetBySourceJob::TargetBySourceJob(QObject *parent)
    : TargetJobBase(TopJobKind::TargetBySource, parent)
{
}

QString TargetBySourceJob::questionText()
{
    return QStringLiteral("是否 “使用[源店铺配置]下载目标店铺宝贝列表”?");
}

QString TargetBySourceJob::refusalText(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(*) from TB_URL where Tag = ?"));
    q.addBindValue(kTargetList);
    if (q.exec() && q.next() && q.value(0).toLongLong() > 0)
        return QStringLiteral("已存在配置目标下载源,请[使用目标店铺配置下载目标店铺宝贝列表]。");
    if (q.exec(QStringLiteral("select exists (select 1 from TB_Source)")) && q.next() &&
        q.value(0).toInt() == 0)
        return QStringLiteral("没有定义任何源宝贝数据,请先") +
               quoted(QStringLiteral("下载源宝贝库存数据")) + QStringLiteral(",或") +
               QLatin1Char('"') + QStringLiteral("从文件源获取宝贝库存数据");
    return {};
}

QString TargetBySourceJob::nothingToDoText() const
{
    return quoted(QStringLiteral("未定义下载源")) + QStringLiteral("或") +
           quoted(m_bySku ? QStringLiteral("没有有SKU商家编码的宝贝")
                          : QStringLiteral("没有有商家编码的宝贝")) +
           QStringLiteral("的下载源.");
}

QString TargetBySourceJob::trayHintText(const QString &accountBoxText, const QString &caption)
{
    return QStringLiteral("同步计划状态: 执行中...(") + accountBoxText + QStringLiteral(")\r\n") +
           caption;
}

QString TargetBySourceJob::fields()
{
    return QStringLiteral("nick,props_name,approve_status,title,num,price,property_alias,outer_id,"
                          "num_iid,sku.sku_id,sku.properties_name,sku.properties,sku.quantity,"
                          "sku.price,sku.outer_id");
}

QStringList TargetBySourceJob::keys()
{
    beginRun();
    m_bySku = m_associationNext == kSkuCodeAssociation;
    m_codes.clear();
    m_skuItemIds.clear();
    m_skuItemSeen.clear();
    setBatchSize(1);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (m_bySku) {
        q.prepare(QStringLiteral("select outer_id_sku from TB_Source where "
                                 "coalesce(outer_id_sku, '') <> '' order by Uniqid"));
    } else {
        q.prepare(QStringLiteral("select outer_id from TB_URL where Tag = ? and bCheck = 1 and "
                                 "coalesce(outer_id, '') <> '' order by Uniqid"));
        q.addBindValue(kSourceList);
    }
    if (!q.exec()) {
        debugLog(q.lastError().text() + QStringLiteral("\r\n") + q.lastQuery());
        return {};
    }
    // One request per code: a code named twice finds the same items twice.
    QSet<QString> seen;
    while (q.next()) {
        const QString code = Trim(q.value(0).toString());
        if (code.isEmpty() || seen.contains(code))
            continue;
        seen.insert(code);
        m_codes.append(code);
    }
    m_codesLeft = int(m_codes.size());
    return m_codes;
}

TopRequest TargetBySourceJob::request(const QStringList &batch)
{
    if (m_codesLeft == 0) {
        TopRequest r(kItemsById, TopRequest::Session::Seller);
        r.add(QStringLiteral("fields"), fields())
            .add(QStringLiteral("num_iids"), batch.join(QLatin1Char(',')));
        return r;
    }
    if (m_bySku) {
        TopRequest r(kSkusByCode, TopRequest::Session::Seller);
        r.add(QStringLiteral("fields"), QStringLiteral("sku_id,num_iid,outer_id"))
            .add(QStringLiteral("outer_id"), batch.first());
        return r;
    }
    TopRequest r(kItemsByCode, TopRequest::Session::Seller);
    r.add(QStringLiteral("outer_id"), batch.first()).add(QStringLiteral("fields"), fields());
    return r;
}

BatchJob::Stored TargetBySourceJob::store(const QStringList &batch, const TopAnswer &answer,
                                          QString *message)
{
    Q_UNUSED(batch)
    if (m_codesLeft == 0)
        return stageItems(answer, kItemsByIdRoot, message);
    if (m_bySku)
        return storeSkuCodeAnswer(answer, message);
    const Stored stored = stageItems(answer, kItemsByCodeRoot, message);
    if (stored == Stored::Yes)
        --m_codesLeft;
    return stored;
}

bool TargetBySourceJob::acceptsErrorAnswer(const TopAnswer &answer) const
{
    // A code the own shop lacks is "not in my shop", and the run goes on with the next one.
    return m_bySku && m_codesLeft > 0 && answer.method == kSkusByCode &&
           answer.subCode == kSkuCodeNotFound;
}

BatchJob::Stored TargetBySourceJob::storeSkuCodeAnswer(const TopAnswer &answer, QString *message)
{
    // Only the look-up that found nothing comes here as an error (acceptsErrorAnswer).
    if (answer.isError) {
        skuCodeAnswered();
        return Stored::Yes;
    }
    if (!answer.reading.ok()) {
        *message = answer.reading.failure;
        return Stored::Unreadable;
    }
    if (answer.reading.root != kSkusByCodeRoot) {
        *message = QStringLiteral("应答不是SKU列表");
        return Stored::Unreadable;
    }
    QStringList ids;
    if (!ReadSkuItemIds(answer.text, &ids, message))
        return Stored::Unreadable;
    for (const QString &id : std::as_const(ids)) {
        if (m_skuItemSeen.contains(id))
            continue;
        m_skuItemSeen.insert(id);
        m_skuItemIds.append(id);
    }
    skuCodeAnswered();
    return Stored::Yes;
}

void TargetBySourceJob::skuCodeAnswered()
{
    // The items follow the last code, 20 ids a request.
    if (--m_codesLeft == 0) {
        setBatchSize(kBatchSize);
        enqueue(m_skuItemIds);
    }
}

QString TargetBySourceJob::captionFor(const JobProgress &progress) const
{
    if (progress.done == 0)
        return QStringLiteral("店铺:") + account() + QStringLiteral("\r\n正在下载中...(0%)");
    return QStringLiteral("店铺:") + account() +
           QStringLiteral("\r\n正在下载目标店铺宝贝列表...(") + QString::number(progress.percent) +
           QStringLiteral("%)");
}

QString TargetBySourceJob::savingCaption() const
{
    return QStringLiteral("下载完成.");
}

TargetStage::Options TargetBySourceJob::swapOptions() const
{
    TargetStage::Options o;
    o.account = account();
    o.startTime = startTime();
    return o;
}

} // namespace sp
