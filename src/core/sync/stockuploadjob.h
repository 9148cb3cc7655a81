#pragma once

#include "core/lists/listrow.h"
#include "core/sync/uploadjob.h"
#include "core/target/comparison.h"
#include "core/top/topanswerreader.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sp {

// One ticked row of the comparison list as it stood when the upload was started: the job
// works from these and never looks at the list again.
struct StockUploadRow
{
    QString account; // the row's caption (UserID)
    QString key;     // TB_Object.Uniqid
    QString numIid;
    QString skuId;  // empty for an item without SKUs
    QString target; // the target quantity shown
    QString source; // the quantity shown after the formula: the value sent
};

// The ticked rows of a comparison list, top to bottom.
QList<StockUploadRow> StockUploadRows(const std::vector<ListRow> &rows);

// The quantity of one SKU as a taobao.item.sku.get answer gives it: only the method's own
// answer naming both the item and the SKU asked for counts. Nothing for any other answer, for
// the answer without <sku> (the shop found no such SKU) and for a quantity that is no count.
std::optional<qint64> ReadSkuQuantity(const TopReading &reading, const QString &numIid,
                                      const QString &skuId);
std::optional<qint64> ReadSkuQuantity(const QString &answer, const QString &numIid,
                                      const QString &skuId);

// Writes the quantities of the rows to the shop, one taobao.item.quantity.update per row, in
// the stock update mode in force: full (type 1) sends the quantity shown, incremental (type 2)
// the change. A row is done only on the method's own answer naming its num_iid (and its sku_id
// when it has one); then the row's record takes the new quantity (incremental clears bcheck)
// and quantityWritten() tells the list what to show. Rows whose value cannot be sent (not a
// whole number, or below zero in full mode) and a second row for the same account, item and
// SKU are never sent; they stay ticked and the end says so.
//
// When the outcome of a write is unknown (a dropped connection, a web page, a cut answer), a
// full quantity is sent again after the countdown: setting it twice does no harm. An
// incremental change would be added twice, so the job first reads the quantity back (a SKU
// through taobao.item.sku.get, an item without SKUs through its num): the old quantity plus
// the change means it was applied, the old quantity means it was not (it is sent again),
// anything else, or an answer that cannot be read, stops the job with both values named.
//
// At the end of a complete run the last upload time (Setting::LastTargetUpdate) becomes the
// time the job started; a run that does not complete leaves it.
class StockUploadJob final : public UploadJob
{
    Q_OBJECT

public:
    // Whether the row of this key is still ticked in the list the user sees; a row unticked
    // before its turn is passed over. Without it every row is due.
    using StillTicked = std::function<bool(const QString &key)>;

    explicit StockUploadJob(QObject *parent = nullptr);

    static QString methodName() { return QStringLiteral("taobao.item.quantity.update"); }
    // The read-back of a SKU row, and of a row without SKUs.
    static QString skuReadMethod() { return QStringLiteral("taobao.item.sku.get"); }
    static QString itemReadMethod() { return QStringLiteral("taobao.items.list.get"); }
    static QString noRowText(); // the warning when no row is ticked
    static QString questionText();
    static QString doneCaption(); // "上传完成."

    // For the next run.
    void setRows(const QList<StockUploadRow> &rows) { m_input = rows; }
    void setMode(StockUpdate mode) { m_modeNext = mode; }
    void setStillTicked(StillTicked check) { m_stillTicked = std::move(check); }

    StockUpdate mode() const { return m_mode; }
    QString startTime() const { return m_startTime; }
    // In the mode set for the next run.
    int plannedRequests() override;
    // Rows of the run not sent because their value cannot be sent, and the first of them.
    int invalidRows() const { return m_invalid; }
    QString firstInvalid() const { return m_firstInvalid; }
    // Rows of the run not sent because an earlier row writes the same SKU.
    int duplicateRows() const { return m_duplicates; }
    // What the end says about the rows that were not sent; empty when every row was.
    QString skippedText() const;

signals:
    // The row's record holds the new quantity; the list shows `shown` as its target quantity
    // and unticks the row.
    void quantityWritten(const QString &key, const QString &shown);

protected:
    bool plan() override;
    QList<JobRow> writeRows() override;
    TopRequest request(const JobRow &row) override;
    bool confirms(const JobRow &row, const TopRequest &sent,
                  const TopAnswer &answer) const override;
    bool applyRow(const JobRow &row, QString *message) override;
    bool wanted(const JobRow &row) const override;
    std::optional<TopRequest> readBackRequest(const JobRow &row) override;
    ReadBackVerdict readBack(const JobRow &row, const TopAnswer &answer) override;
    QString unknownOutcomeText(const JobRow &row) const override;
    bool finish(QString *message) override;
    QString captionFor(const JobProgress &progress) const override;
    QString completionMessage() const override { return skippedText(); }
    RunRowEntry historyRow(const JobRow &row, bool accepted,
                           const QString &error = {}) const override;
    int notSent() const override { return m_invalid + m_duplicates; }
    bool storeSettled(const UnsettledWrite &write, const ReadBackResult &shop) override;
    QString firstAccount() const override;

private:
    // The quantity the answer gives for the row's SKU (or item); nothing when it names none.
    static std::optional<qint64> shopQuantity(const JobRow &row, const TopItemList &list);

    QList<StockUploadRow> m_input;
    StockUpdate m_modeNext = StockUpdate::Full;
    StockUpdate m_mode = StockUpdate::Full;
    StillTicked m_stillTicked;
    QString m_startTime;
    int m_invalid = 0;
    QString m_firstInvalid;
    int m_duplicates = 0;
    // What the last confirming answer or read-back said the shop holds now.
    mutable std::optional<qint64> m_shopQuantity;
    QString m_readBackText; // why the last read-back could not tell
};

} // namespace sp
