#pragma once

#include "core/jobs/batchjob.h"
#include "core/source/sourcerows.h"

#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace sp {

// What a source download that replaced TB_Source did.
struct SourceDownloadSummary
{
    QString startTime;        // written to NM 1, yyyy/MM/dd hh:mm:ss
    int rows = 0;             // rows TB_Source holds now
    int items = 0;            // items stored
    int codesCopied = 0;      // custom merchant codes read from the source list
    int skippedAddresses = 0; // ticked addresses whose item id is not all digits
    int skippedItems = 0;     // items not stored (badNum + badPrice + badNumIid)
    int badNum = 0;           // count or SKU quantity missing or not a number
    int badPrice = 0;         // price missing or not a number
    int badNumIid = 0;        // the answer's num_iid missing or not a number
    // Items asked for and left out of the answers (the method leaves out items off sale and
    // deleted ones): those with rows of the last complete download keep them at quantity 0,
    // off sale; those that never answered have no rows.
    int delistedItems = 0;
    int unavailableItems = 0;
    bool afterCancel = false; // the run was cancelled while its last batch was on its way
    // Items came, none showing a merchant code of its own or of a SKU: the platform answers
    // another seller's codes only when that seller lets the application see them.
    bool noMerchantCodes = false;
    QString message; // the completion message
};

// Where a source download stands, for the progress panel, the tray and the sync plan.
enum class SourceDownloadStage {
    Downloading, // batches are requested
    Saving,      // the last batch is in: TB_Source is being replaced
};

// Downloads the items of the ticked source addresses (taobao.items.list.get, 20 ids a request,
// no session key) and rebuilds TB_Source from them. The answers' rows are staged in
// TB_Source_Stage; only when the last batch is stored are TB_Source, the address rows' item
// fields, the custom merchant codes and the time of the download (NM 1) written, in one
// transaction. Any other end leaves them as they were. The last batch, when it is on its way
// at a cancel, still completes the run (sourceReplaced() with afterCancel set).
class SourceDownloadJob final : public BatchJob
{
    Q_OBJECT

public:
    static constexpr int kListKind = 0;

    explicit SourceDownloadJob(QObject *parent = nullptr);

    // The connection to use; the program's connection when unset.
    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    // The groups whose ticked addresses the next runs read (names); none reads every group.
    void setGroups(const QStringList &groups) { m_groups = groups; }

    static QString commandName() { return QStringLiteral("下载源宝贝库存数据"); }
    // The warning for a start that found no ticked source address with an item id.
    static QString noAddressText();
    // After start() answered NothingToDo: the warning, and how many addresses were skipped
    // for an item id that is not all digits.
    QString nothingToDoText() const;
    // The item fields the request asks for.
    static QString fields();
    // Said after a download whose items carry no merchant code: why, and what still pairs.
    static QString noMerchantCodesText();
    // The request for the items of `batch` (item ids), taobao.items.list.get with fields().
    static TopRequest itemsRequest(const QStringList &batch, TopRequest::Session session);

    // Whether this run stores the size in its short form (NM 6 as read at the start).
    bool easySku() const { return m_easySku; }
    // Ids of this run not sent because they are not all digits, in address order.
    QStringList skippedIds() const { return m_badIds; }
    // Of the last run that replaced TB_Source.
    const SourceDownloadSummary &summary() const { return m_summary; }

signals:
    void stageChanged(sp::SourceDownloadStage stage, const QString &caption);
    // TB_Source, the address rows and NM 1 were replaced (after completed(), or after a cancel
    // whose last batch came in: then the caller shows summary.message itself).
    void sourceReplaced(const sp::SourceDownloadSummary &summary);
    // The run ended without replacing anything (error, unreadable answer, give-up, storing
    // failure); a cancel is no failure.
    void failed(const sp::JobEnd &end);

protected:
    bool plan() override;
    QStringList keys() override;
    TopRequest request(const QStringList &batch) override;
    Stored store(const QStringList &batch, const TopAnswer &answer, QString *message) override;
    bool finish(QString *message) override;
    void discard() override;
    bool applyLateAnswer(const TopAnswer &answer) override;
    void lateFailure(const TopFailure &failure) override;
    QString captionFor(const JobProgress &progress) const override;
    QString completionMessage() const override;

private:
    QSqlDatabase database() const;
    bool replaceSource(QString *message, bool afterCancel = false);
    void clearStage();
    QString storeFailure(const QString &error, const QString &statement) const;

    QSqlDatabase m_db;
    QStringList m_groups;
    bool m_easySku = true;
    QString m_startTime;
    QStringList m_badIds;
    QStringList m_unanswered; // ids of stored batches that no item of the answer named
    QString m_readError;      // why the address list could not be read
    int m_addresses = 0;      // ticked addresses with an item id
    int m_rowsStaged = 0;
    int m_itemsStaged = 0;
    int m_badNum = 0;
    int m_badPrice = 0;
    int m_badNumIid = 0;
    int m_itemsWithCodes = 0; // items of the answers showing a merchant code (main or SKU)
    bool m_completeLate = false;
    SourceDownloadSummary m_summary;
};

} // namespace sp

Q_DECLARE_METATYPE(sp::SourceDownloadSummary)
