#pragma once

#include "core/jobs/rowjob.h"
#include "core/lists/listrow.h"
#include "core/sync/runrecorder.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace sp {

// The four jobs that change whether the shop's items are on sale. Delisting and listing take
// the ticked rows of the comparison list, planned and immediate listing those of the warehouse
// list.
enum class ListingKind { Delisting, Listing, Planned, Immediate };

// What the user reads of one kind; the failure prefix is the job profile's.
struct ListingTexts
{
    QString warning;  // nothing ticked
    QString question; // before the start
    QString caption;  // the panel caption before the percentage: "...(" + n + "%)"
    QString done;     // the panel caption at the end
    QString finished; // the message box at the end (planned listing only)
};

const ListingTexts &ListingTextsOf(ListingKind kind);
TopJobKind ListingJobKind(ListingKind kind);

// One ticked row as the job takes it at its start; nothing of it is read from the list again.
struct ListingRow
{
    QString account; // the comparison row's caption, or the warehouse row's seller
    QString key;     // Uniqid of the TB_Object or TB_Object_Inventory row
    QString numIid;
    QString quantity; // warehouse quantity (immediate listing)
    QString planned;  // planned listing time "yyyy-MM-dd hh:mm:ss" (planned listing)
};

// The ticked rows of a comparison list, and of a warehouse list, top to bottom.
QList<ListingRow> ComparisonListingRows(const std::vector<ListRow> &rows);
QList<ListingRow> WarehouseListingRows(const std::vector<ListRow> &rows);

// One request per item: the first ticked row of an item (account and num_iid) is sent, and
// the item's other rows take its result without a request of their own, counted in the
// progress all the same. A row is done only on the method's own answer naming the num_iid
// sent; then its rows and records are brought up to date (listingApplied tells the list).
//   delisting   taobao.item.update.delisting; every TB_Object row of the item 'instock'
//   listing     taobao.item.update.listing with num = the item's quantity over the rows of
//               the row's account; every TB_Object row of the item 'onsale'
//   planned     taobao.item.update with list_time; the warehouse rows take it as their
//               listing time
//   immediate   taobao.item.update.listing with the warehouse quantity; the item leaves the
//               warehouse table and its TB_Object rows are 'onsale'
// Rows of another account than the session's, and planned times already past or unreadable,
// are never sent: they stay ticked and the end names them. A planned time is checked again
// when its request is due, and the item is read first: the platform takes an item on sale off
// sale for a later listing time, which is never done without the user's word, so such an item
// is passed over and named. The first transport failure ends
// the job with the network message; when the write may have arrived the item is read back
// once first and recorded if it took effect. Delisting and listing store their start time as
// the last upload time when they complete.
class ListingJob final : public RowJob, public RunRecorder
{
    Q_OBJECT

public:
    using StillTicked = std::function<bool(const QString &key)>;

    explicit ListingJob(ListingKind kind, QObject *parent = nullptr);

    ListingKind kind() const { return m_kind; }
    const ListingTexts &texts() const { return ListingTextsOf(m_kind); }
    QString methodName() const;
    static QString readMethod() { return QStringLiteral("taobao.items.list.get"); }

    // For the next run. The context's account is the session's shop: rows of any other are
    // not sent.
    void setRows(const QList<ListingRow> &rows) { m_input = rows; }
    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    void setStillTicked(StillTicked check) { m_stillTicked = std::move(check); }

    QString startTime() const { return m_startTime; }
    // What the end says about the rows that were not sent; empty when every row was.
    QString skippedText() const;
    int pastRows() const { return m_past; }
    int foreignRows() const { return m_foreign; }

signals:
    // The rows of these keys are done: untick them and show the new state.
    void listingApplied(const QStringList &keys, const QString &plannedTime);

protected:
    bool plan() override;
    QList<JobRow> rows() override;
    int total() const override { return m_rowCount; }
    TopRequest request(const JobRow &row) override;
    bool applyRow(const JobRow &row, QString *message) override;
    bool due(const JobRow &row) const override;
    std::optional<TopRequest> checkRequest(const JobRow &row) override;
    bool checkPasses(const JobRow &row, const TopAnswer &answer) override;
    std::optional<TopRequest> readBackRequest(const JobRow &row) override;
    ReadBackVerdict readBack(const JobRow &row, const TopAnswer &answer) override;
    bool finish(QString *message) override;
    QString captionFor(const JobProgress &progress) const override;
    QString completionMessage() const override { return skippedText(); }

private:
    QSqlDatabase database() const;
    // The history lines of the item's rows, their values read from the records as they are.
    QList<RunRowEntry> historyRows(const JobRow &row, bool accepted,
                                   const QString &error = {}) const;
    void recordEnd(const JobEnd &end);
    QString summedQuantity(const JobRow &row) const;

    ListingKind m_kind;
    QList<ListingRow> m_input;
    QString m_account;
    QSqlDatabase m_db;
    StillTicked m_stillTicked;
    QString m_startTime;
    int m_rowCount = 0;
    int m_past = 0;
    int m_foreign = 0;
    QStringList m_foreignNames;
    QStringList m_lapsedItems; // planned times that passed before their request went out
    QStringList m_onSaleItems; // planned items found on sale: a planned time would delist them
};

} // namespace sp
