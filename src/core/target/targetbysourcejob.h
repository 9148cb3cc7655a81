#pragma once

#include "core/target/targetjobbase.h"

#include <QSet>
#include <QStringList>

namespace sp {

// Download by the source side's merchant codes, for a seller without a target address list:
// one request per distinct code, the items found stored once each as the account's rows.
//
// Main merchant codes (of the ticked source addresses) go to taobao.items.custom.get, which
// matches the item's own outer_id only. SKU merchant codes (association choice 1, the codes of
// TB_Source) go to taobao.skus.custom.get, the platform's call that finds the SKUs with a
// merchant code and names their items; those items are then fetched 20 ids a request with
// taobao.items.list.get and the session.
//
// Transport failures are retried at once, four times; the fifth ends the run. While the sync
// plan runs the job, the plan sets setPlanRunning(true): the failures then restart the plan's
// waiting period (planWaitRestart()) and the last one ends the run without a message.
class TargetBySourceJob final : public TargetJobBase
{
    Q_OBJECT

public:
    static constexpr int kSkuCodeAssociation = 1;

    explicit TargetBySourceJob(QObject *parent = nullptr);

    static QString commandName() { return QStringLiteral("使用源店铺配置下载目标店铺宝贝列表"); }
    // "是否 “使用[源店铺配置]下载目标店铺宝贝列表”?"
    static QString questionText();
    // Why the command may not start (the target list has rows, TB_Source is empty), or an
    // empty text.
    static QString refusalText(const QSqlDatabase &db);
    // After start() answered NothingToDo: no code to ask for.
    QString nothingToDoText() const;
    // The tray's hint while the job runs: the plan's state, the account box text, the caption.
    static QString trayHintText(const QString &accountBoxText, const QString &caption);

    // The association choice for the next run; choice 1 downloads by SKU merchant codes.
    void setAssociation(int choice) { m_associationNext = choice; }
    bool bySkuCodes() const { return m_bySku; }
    // The distinct codes of this run, in the order they are asked for.
    QStringList codes() const { return m_codes; }

    // The item fields asked for (nick included: another seller's items are refused).
    static QString fields();

protected:
    QStringList keys() override;
    TopRequest request(const QStringList &batch) override;
    Stored store(const QStringList &batch, const TopAnswer &answer, QString *message) override;
    bool acceptsErrorAnswer(const TopAnswer &answer) const override;
    QString captionFor(const JobProgress &progress) const override;
    TargetStage::Options swapOptions() const override;
    QString savingCaption() const override;

private:
    Stored storeSkuCodeAnswer(const TopAnswer &answer, QString *message);
    void skuCodeAnswered();

    int m_associationNext = 0;
    bool m_bySku = false;
    QStringList m_codes;
    int m_codesLeft = 0;         // code requests still to answer (they come first)
    QStringList m_skuItemIds;    // items the SKU codes named, in order of discovery
    QSet<QString> m_skuItemSeen; // the same, for lookups
};

} // namespace sp
