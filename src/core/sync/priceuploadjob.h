#pragma once

#include "core/lists/listrow.h"
#include "core/sync/uploadjob.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

namespace sp {

// One ticked comparison row as the price upload takes it at its start: nothing of it is read
// from the list again.
struct PriceRow
{
    QString account;       // the row's caption (UserID)
    QString key;           // TB_Object.Uniqid
    QString numIid;        // sub-item kNumIid
    QString skuId;         // sub-item kSkuId
    QString skuProperties; // sub-item kSkuProperties
    QString oldPrice;      // sub-item kPrice, the target's price as shown
    QString price;         // sub-item kSourcePrice, the new price as shown

    static PriceRow fromListRow(const ListRow &row);
};

// "上传更新商品价格": one taobao.item.sku.price.update (a row with sku_properties) or
// taobao.item.price.update (an item without SKUs) per ticked row, with the short
// authorisation's session. A row counts as done on the method's own answer naming its item
// only: its price goes into TB_Object and the window unticks it (rowDone). Any other outcome
// after a request went out ends the job with the row still ticked; there is no retry. Rows
// whose price cannot be sent and second rows of one SKU are skipped and stay ticked. At the
// end NM 2 holds the start time. Never a step of the sync plan.
class PriceUploadJob final : public UploadJob
{
    Q_OBJECT

public:
    explicit PriceUploadJob(QObject *parent = nullptr);

    // The rows of the next run, in the list's order (ticked rows only).
    void setRows(const QList<PriceRow> &rows) { m_input = rows; }
    // Asked when a row's turn comes: whether it is still ticked where the window shows it.
    void setStillTicked(std::function<bool(const QString &key)> ticked)
    {
        m_ticked = std::move(ticked);
    }

    // "yyyy/MM/dd hh:mm:ss" of the last start.
    QString startTime() const { return m_startTime; }

    static QString noSelectionText();
    static QString questionText();
    static QString completedCaption();
    static QString permissionPrefix();
    // Whether a price text can be sent: a number above 0 with at most two decimals.
    static bool isValidPrice(const QString &text);

    // What the window shows when a run ended (empty: nothing to show): the permission message
    // for an answer that lacks the short authorisation, the skipped rows after any end.
    QString endText(const JobEnd &end) const;
    // The skipped rows of the last start alone (a start that found nothing to send), after
    // heldText() when the guards held it.
    QString skippedText() const;

    // The two counts item_price is chosen by: the account's rows of the item with stock, and
    // those among them whose price equals oldPrice as a number (0 when it is none).
    struct ItemCounts
    {
        int withStock = 0;
        int samePrice = 0;
    };
    static ItemCounts countItem(const QSqlDatabase &db, const QString &account,
                                const QString &numIid, const QString &oldPrice);

protected:
    bool plan() override;
    QList<JobRow> writeRows() override;
    TopRequest request(const JobRow &row) override;
    bool confirms(const JobRow &row, const TopRequest &sent,
                  const TopAnswer &answer) const override;
    bool applyRow(const JobRow &row, QString *message) override;
    bool wanted(const JobRow &row) const override;
    bool finish(QString *message) override;
    QString captionFor(const JobProgress &progress) const override;
    RunRowEntry historyRow(const JobRow &row, bool accepted,
                           const QString &error = {}) const override;
    int notSent() const override { return m_invalid + m_duplicates; }
    bool storeSettled(const UnsettledWrite &write, const ReadBackResult &shop) override;
    QString firstAccount() const override { return m_firstAccount; }

private:
    QList<PriceRow> m_input;
    std::function<bool(const QString &key)> m_ticked;
    QString m_startTime;
    QString m_firstAccount;
    int m_invalid = 0;
    QString m_firstInvalid;
    int m_duplicates = 0;
    QString m_firstDuplicate;
};

} // namespace sp
