#pragma once

#include "core/jobs/batchjob.h"
#include "core/top/topanswerreader.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace sp {

// One item of a taobao.items.inventory.get answer, as TB_Object_Inventory keeps it.
struct WarehouseItem final
{
    QString title, outerId, numIid, nick, approveStatus, hasShowcase, sellerCids;
    QString listTime, delistTime; // as the gateway writes them, trimmed
    qint64 num = 0;
    qint64 priceCents = 0;
    qint64 validThru = 0;
};

// The items of a warehouse answer, in document order. False, nothing in items and a reason,
// for anything but a well-formed items_inventory_get_response, an item without a numeric
// num_iid, or a num, price or valid_thru that is not a plain number.
bool ReadWarehouseItems(const TopReading &reading, std::vector<WarehouseItem> *items,
                        QString *reason);

// Replaces every TB_Object_Inventory row by items in one transaction, values bound with their
// types; on failure the table is as it was and error says why.
bool StoreWarehouseItems(const QSqlDatabase &db, const std::vector<WarehouseItem> &items,
                         QString *error);

// "下载仓库中宝贝列表": one page of the seller's warehouse items. The page replaces the table
// only when the run completes with a readable answer; any other end leaves it as it was.
class WarehouseDownloadJob final : public BatchJob
{
    Q_OBJECT

public:
    explicit WarehouseDownloadJob(QObject *parent = nullptr);

    static QString fields();
    static QString questionText();   // "是否下载仓库中的宝贝列表?"
    static QString startCaption();   // "正在下载仓库中宝贝列表..."
    static QString completionText(); // "完成"下载仓库宝贝列表",请确认."

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    // The next run's page: q is sent trimmed and only when not empty.
    void setPage(const QString &q, int pageNo, int pageSize);
    // The last page the platform answers at this page size.
    static int maxPageNo(int pageSize);
    // Items the last completed run stored.
    int storedItems() const { return m_stored; }

protected:
    QStringList keys() override;
    TopRequest request(const QStringList &batch) override;
    Stored store(const QStringList &batch, const TopAnswer &answer, QString *message) override;
    QString captionFor(const JobProgress &progress) const override;
    QString completionMessage() const override;
    bool finish(QString *message) override;
    void discard() override;

private:
    QSqlDatabase m_db;
    QString m_q;
    int m_pageNo = 1;
    int m_pageSize = 200;
    std::vector<WarehouseItem> m_items;
    int m_stored = 0;
};

} // namespace sp
