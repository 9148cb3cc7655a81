#pragma once

#include "core/jobs/batchjob.h"
#include "core/target/targetstage.h"

#include <QMetaType>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace sp {

// What a target download that replaced the account's rows did.
struct TargetDownloadSummary
{
    QString account;
    QString startTime; // written to NM 2, yyyy/MM/dd hh:mm:ss
    int rows = 0;      // rows the account holds now
    int items = 0;
    int addressesRefreshed = 0;
    int codes = 0; // custom merchant codes of the target list applied
};

// What the two target downloads share: the answers' items become rows through the one row
// reader and are staged in TB_Object_Stage; each item is stored once per run; an item of
// another seller than the job's account, or an item whose count, price or id cannot be
// stored exactly, ends the run. Only the completed run replaces the account's rows of
// TB_Object (with NM 2 and the address-list updates) in one transaction; any other end
// changes nothing. The rows belong to the job's account (TopContext::accountName).
class TargetJobBase : public BatchJob
{
    Q_OBJECT

public:
    static constexpr int kTargetPacingMs = 100;

    void setDatabase(const QSqlDatabase &db) { m_db = db; }

    // "下载失败，选择的登录帐号与下载的宝贝所属卖家不一致,请选择正确的帐号再下载."
    static QString foreignSellerText();
    // The last run ended on an item of another seller (a warning rather than an error).
    bool endedOnForeignSeller() const { return m_foreign; }
    // Whether this run stores the size in its short form (NM 6 as read at the start).
    bool easySku() const { return m_easySku; }
    QString account() const { return context().accountName; }
    const TargetDownloadSummary &summary() const { return m_summary; }

signals:
    // The caption of the saving step, before the rows are replaced.
    void captionChanged(const QString &caption);
    // The account's rows, NM 2 and the address rows were replaced (just before completed()).
    void targetReplaced(const sp::TargetDownloadSummary &summary);

protected:
    TargetJobBase(TopJobKind kind, QObject *parent);

    QSqlDatabase database() const;
    // Resets the run's state; called at the start of keys().
    void beginRun();
    // Stages the items of an answer whose root element must be `root`.
    Stored stageItems(const TopAnswer &answer, const QString &root, QString *message);
    // How the swap at the end goes, and the caption shown meanwhile.
    virtual TargetStage::Options swapOptions() const = 0;
    virtual QString savingCaption() const = 0;
    QString startTime() const { return m_startTime; }
    void debugLog(const QString &text) const;

    bool finish(QString *message) override;
    void discard() override;

private:
    QString storeFailure(const StageFailure &failure) const;

    QSqlDatabase m_db;
    bool m_easySku = true;
    bool m_foreign = false;
    QString m_startTime;
    QSet<QString> m_staged; // item ids staged in this run
    TargetDownloadSummary m_summary;
};

} // namespace sp

Q_DECLARE_METATYPE(sp::TargetDownloadSummary)
