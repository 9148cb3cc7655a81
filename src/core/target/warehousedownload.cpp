#include "core/target/warehousedownload.h"

#include "core/base/money.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/db/transaction.h"

#include <QSqlQuery>

namespace sp {

namespace {

const QString kRoot = QStringLiteral("items_inventory_get_response");

// An empty field reads as 0; anything else must be a plain count.
bool readCount(const QString &text, qint64 *out)
{
    if (BlanksTrimmed(text).isEmpty()) {
        *out = 0;
        return true;
    }
    const auto n = ParseCount(text);
    if (!n)
        return false;
    *out = *n;
    return true;
}

// Empty is '' in this database, never NULL.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

bool ReadWarehouseItems(const TopReading &reading, std::vector<WarehouseItem> *items,
                        QString *reason)
{
    items->clear();
    TopItemList list;
    if (!TopAnswerReader::readItemList(reading, list, reason))
        return false;
    // A web page, another method's answer or a cut one must never pass for an empty warehouse.
    if (reading.root != kRoot) {
        *reason = QStringLiteral("应答不是仓库宝贝列表");
        return false;
    }
    std::vector<WarehouseItem> out;
    out.reserve(size_t(list.items.size()));
    for (const TopItem &item : std::as_const(list.items)) {
        const TopFields &f = item.fields;
        WarehouseItem w;
        w.numIid = Trim(f.value(QStringLiteral("num_iid")));
        const auto id = ParseCount(w.numIid);
        if (!id || QString::number(*id) != w.numIid) {
            *reason = QStringLiteral("宝贝没有可读的商品数字ID: ") + w.numIid;
            return false;
        }
        if (!readCount(f.value(QStringLiteral("num")), &w.num)) {
            *reason = QStringLiteral("宝贝 ") + w.numIid + QStringLiteral(" 的数量不是数字");
            return false;
        }
        if (!readCount(f.value(QStringLiteral("valid_thru")), &w.validThru)) {
            *reason = QStringLiteral("宝贝 ") + w.numIid + QStringLiteral(" 的有效天数不是数字");
            return false;
        }
        const QString price = f.value(QStringLiteral("price"));
        if (!BlanksTrimmed(price).isEmpty()) {
            const auto cents = Money::parseCents(price);
            if (!cents) {
                *reason = QStringLiteral("宝贝 ") + w.numIid + QStringLiteral(" 的价格不是金额");
                return false;
            }
            w.priceCents = *cents;
        }
        w.title = f.value(QStringLiteral("title"));
        w.outerId = Trim(f.value(QStringLiteral("outer_id")));
        w.nick = Trim(f.value(QStringLiteral("nick")));
        w.approveStatus = Trim(f.value(QStringLiteral("approve_status")));
        w.hasShowcase = Trim(f.value(QStringLiteral("has_showcase")));
        w.sellerCids = Trim(f.value(QStringLiteral("seller_cids")));
        w.listTime = Trim(f.value(QStringLiteral("list_time")));
        w.delistTime = Trim(f.value(QStringLiteral("delist_time")));
        out.push_back(std::move(w));
    }
    *items = std::move(out);
    return true;
}

bool StoreWarehouseItems(const QSqlDatabase &db, const std::vector<WarehouseItem> &items,
                         QString *error)
{
    StageFailure failure;
    auto failed = [&] {
        if (error)
            *error = failure.error;
        return false;
    };
    Transaction t(db);
    if (!t.begin(&failure))
        return failed();
    QSqlQuery q(db);
    if (!RunStatement(q, QStringLiteral("delete from TB_Object_Inventory"), &failure))
        return failed();
    q.prepare(QStringLiteral(
        "insert into TB_Object_Inventory (seller_cids, approve_status, delist_time, "
        "has_showcase, list_time, nick, num, num_iid, outer_id, Price, title, valid_thru) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const WarehouseItem &w : items) {
        q.bindValue(0, text(w.sellerCids));
        q.bindValue(1, text(w.approveStatus));
        q.bindValue(2, text(w.delistTime));
        q.bindValue(3, text(w.hasShowcase));
        q.bindValue(4, text(w.listTime));
        q.bindValue(5, text(w.nick));
        q.bindValue(6, w.num);
        q.bindValue(7, text(w.numIid));
        q.bindValue(8, text(w.outerId));
        q.bindValue(9, Money::text(w.priceCents));
        q.bindValue(10, text(w.title));
        q.bindValue(11, w.validThru);
        if (!RunStatement(q, &failure))
            return failed();
    }
    if (!t.commit(&failure))
        return failed();
    return true;
}

int WarehouseDownloadJob::maxPageNo(int pageSize)
{
    // Method page taobao.items.inventory.get: the call fails once page_no*page_size passes
    // 20000.
    return 20000 / qBound(1, pageSize, 200);
}

WarehouseDownloadJob::WarehouseDownloadJob(QObject *parent)
    : BatchJob(TopJobKind::WarehouseDownload, parent)
{
}

QString WarehouseDownloadJob::fields()
{
    return QStringLiteral("seller_cids,nick,approve_status,title,num,price,outer_id,num_iid,"
                          "list_time,delist_time,valid_thru,has_showcase");
}

QString WarehouseDownloadJob::questionText()
{
    return QStringLiteral("是否下载仓库中的宝贝列表?");
}

QString WarehouseDownloadJob::startCaption()
{
    return QStringLiteral("正在下载仓库中宝贝列表...");
}

QString WarehouseDownloadJob::completionText()
{
    return QStringLiteral("完成\"下载仓库宝贝列表\",请确认.");
}

void WarehouseDownloadJob::setPage(const QString &q, int pageNo, int pageSize)
{
    m_q = Trim(q);
    m_pageSize = qBound(1, pageSize, 200);
    m_pageNo = qBound(1, pageNo, maxPageNo(m_pageSize));
}

QStringList WarehouseDownloadJob::keys()
{
    m_items.clear();
    m_stored = 0;
    return {QString::number(m_pageNo)};
}

TopRequest WarehouseDownloadJob::request(const QStringList &batch)
{
    TopRequest r(QStringLiteral("taobao.items.inventory.get"), TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), fields());
    if (!m_q.isEmpty())
        r.add(QStringLiteral("q"), m_q);
    r.add(QStringLiteral("page_no"), batch.value(0))
        .add(QStringLiteral("page_size"), QString::number(m_pageSize));
    return r;
}

BatchJob::Stored WarehouseDownloadJob::store(const QStringList &batch, const TopAnswer &answer,
                                             QString *message)
{
    Q_UNUSED(batch)
    return ReadWarehouseItems(answer.reading, &m_items, message) ? Stored::Yes : Stored::Unreadable;
}

QString WarehouseDownloadJob::captionFor(const JobProgress &progress) const
{
    Q_UNUSED(progress)
    return startCaption();
}

QString WarehouseDownloadJob::completionMessage() const
{
    return completionText();
}

bool WarehouseDownloadJob::finish(QString *message)
{
    QString error;
    if (!StoreWarehouseItems(m_db.isValid() ? m_db : Database::connection(), m_items, &error)) {
        *message = profile().errorPrefix + error;
        m_items.clear();
        return false;
    }
    m_stored = int(m_items.size());
    m_items.clear();
    return true;
}

void WarehouseDownloadJob::discard()
{
    m_items.clear();
}

} // namespace sp
