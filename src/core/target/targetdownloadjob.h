#pragma once

#include "core/target/targetjobbase.h"

#include <QSqlDatabase>
#include <QStringList>

namespace sp {

// Download by the target address list: the ticked target addresses' items, 20 ids a request
// (taobao.items.list.get with the seller's session), stored as the account's rows. At the end
// the target address rows take what was learned of their items and the custom codes of the
// list replace the items' own, all with the rows in one transaction. Transport failures are
// retried after the countdown, at most five times.
class TargetDownloadJob final : public TargetJobBase
{
    Q_OBJECT

public:
    static constexpr int kListKind = 1;

    explicit TargetDownloadJob(QObject *parent = nullptr);

    static QString commandName() { return QStringLiteral("使用目标店铺配置下载目标店铺宝贝列表"); }
    // "是否 “使用[目标店铺配置]下载目标店铺宝贝列表”?"
    static QString questionText();
    // The warning for a start without a ticked target address with an item id.
    static QString noAddressText();
    // Whether the target address list has a ticked address with an item id; false also when
    // the list cannot be read.
    static bool hasAddresses(const QSqlDatabase &db);
    // The item fields the request asks for.
    static QString fields();

    // _chkNoOuter_id for the next run: the rows and address rows keep no main code.
    void setNoOuterId(bool on) { m_noOuterIdNext = on; }
    bool noOuterId() const { return m_noOuterId; }
    // Ids of this run not sent because they are not all digits, in address order.
    QStringList skippedIds() const { return m_badIds; }

protected:
    QStringList keys() override;
    TopRequest request(const QStringList &batch) override;
    Stored store(const QStringList &batch, const TopAnswer &answer, QString *message) override;
    QString captionFor(const JobProgress &progress) const override;
    QString completionMessage() const override;
    TargetStage::Options swapOptions() const override;
    QString savingCaption() const override;

private:
    bool m_noOuterIdNext = false;
    bool m_noOuterId = false;
    QStringList m_badIds;
};

} // namespace sp
