#include "testjobs.h"

#include "core/top/topanswerreader.h"

namespace sp::test {

namespace {

const QString kFields = QStringLiteral(
    "nick,props_name,approve_status,title,num,price,property_alias,outer_id,num_iid,sku.sku_id,"
    "sku.properties_name,sku.properties,sku.quantity,sku.price,sku.outer_id,is_fenxiao");

} // namespace

ItemsByIdJob::ItemsByIdJob(TopJobKind kind, QObject *parent) : BatchJob(kind, parent) {}

TopRequest ItemsByIdJob::request(const QStringList &batch)
{
    TopRequest r(QStringLiteral("taobao.items.list.get"),
                 m_seller ? TopRequest::Session::Seller : TopRequest::Session::None);
    r.add(QStringLiteral("fields"), kFields)
        .add(QStringLiteral("num_iids"), batch.join(QLatin1Char(',')));
    return r;
}

BatchJob::Stored ItemsByIdJob::store(const QStringList &batch, const TopAnswer &answer,
                                     QString *message)
{
    TopItemList list;
    if (!TopAnswerReader::readItemList(answer.reading, list, message))
        return Stored::Unreadable;
    for (const TopItem &item : std::as_const(list.items)) {
        const QString id = item.fields.value(QStringLiteral("num_iid"));
        // Only what was asked for: an answer never fills in another batch's rows.
        if (!batch.contains(id)) {
            *message = QStringLiteral("应答中的商品不属于本次请求: ") + id;
            return Stored::Failed;
        }
        m_stage.insert(id, item.fields.value(QStringLiteral("num")));
    }
    batchesStored.append(batch);
    return Stored::Yes;
}

bool ItemsByIdJob::finish(QString *)
{
    stored = std::exchange(m_stage, {});
    return true;
}

QString ItemsByIdJob::captionFor(const JobProgress &progress) const
{
    return QStringLiteral("正在下载源宝贝库存数据...(") + QString::number(progress.percent) +
           QStringLiteral("%)");
}

QString ItemsByIdJob::completionMessage() const
{
    return QStringLiteral("完成\"下载源宝贝库存数据\",请确认.");
}

QuantityJob::QuantityJob(QObject *parent) : RowJob(TopJobKind::StockUpload, parent) {}

JobRow QuantityJob::row(const QString &key, const QString &numIid, int quantity, int type,
                        int before)
{
    return JobRow{key, QStringLiteral("测试卖家"),
                  QVariantMap{{QStringLiteral("num_iid"), numIid},
                              {QStringLiteral("quantity"), quantity},
                              {QStringLiteral("type"), type},
                              {QStringLiteral("before"), before}}};
}

TopRequest QuantityJob::request(const JobRow &row)
{
    TopRequest r(QStringLiteral("taobao.item.quantity.update"), TopRequest::Session::Seller);
    r.add(QStringLiteral("num_iid"), row.values.value(QStringLiteral("num_iid")).toString())
        .add(QStringLiteral("quantity"), row.values.value(QStringLiteral("quantity")).toString())
        .add(QStringLiteral("type"), row.values.value(QStringLiteral("type")).toString());
    return r;
}

bool QuantityJob::applyRow(const JobRow &row, QString *)
{
    applied.append(row.key);
    return true;
}

std::optional<TopRequest> QuantityJob::readBackRequest(const JobRow &row)
{
    TopRequest r(QStringLiteral("taobao.items.list.get"), TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), QStringLiteral("num_iid,num"))
        .add(QStringLiteral("num_iids"), row.values.value(QStringLiteral("num_iid")).toString());
    return r;
}

RowJob::ReadBackVerdict QuantityJob::readBack(const JobRow &row, const TopAnswer &answer)
{
    TopItemList list;
    if (!TopAnswerReader::readItemList(answer.reading, list) || list.items.size() != 1)
        return ReadBackVerdict::Unknown;
    bool ok = false;
    const int now = list.items.first().fields.value(QStringLiteral("num")).toInt(&ok);
    const int before = row.values.value(QStringLiteral("before")).toInt();
    const int quantity = row.values.value(QStringLiteral("quantity")).toInt();
    const int expected =
        row.values.value(QStringLiteral("type")).toInt() == 1 ? quantity : before + quantity;
    if (!ok)
        return ReadBackVerdict::Unknown;
    if (now == expected)
        return ReadBackVerdict::Applied;
    if (now == before)
        return ReadBackVerdict::NotApplied;
    return ReadBackVerdict::Unknown;
}

QString QuantityJob::captionFor(const JobProgress &progress) const
{
    return QStringLiteral("店铺:") + progress.rowCaption + QStringLiteral("\r\n") +
           QStringLiteral("正在上传最新库存数量到目标店铺...(") +
           QString::number(progress.percent) + QStringLiteral("%)");
}

} // namespace sp::test
