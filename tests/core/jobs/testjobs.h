#pragma once

#include "core/jobs/batchjob.h"
#include "core/jobs/rowjob.h"

#include <QMap>
#include <QStringList>

namespace sp::test {

// Downloads items by id in batches, as the item downloads do: the answers are staged and
// become the data in force only when the whole run completes.
class ItemsByIdJob final : public BatchJob
{
    Q_OBJECT

public:
    explicit ItemsByIdJob(TopJobKind kind = TopJobKind::SourceDownload, QObject *parent = nullptr);

    void setIds(const QStringList &ids) { m_ids = ids; }
    // With the seller's session (the own shop's download).
    void setSeller(bool seller) { m_seller = seller; }

    // num_iid -> num of the last completed run.
    QMap<QString, QString> stored;
    QList<QStringList> batchesStored; // every batch staged, late ones included

protected:
    QStringList keys() override { return m_ids; }
    TopRequest request(const QStringList &batch) override;
    Stored store(const QStringList &batch, const TopAnswer &answer, QString *message) override;
    bool finish(QString *message) override;
    void discard() override { m_stage.clear(); }
    QString captionFor(const JobProgress &progress) const override;
    QString completionMessage() const override;

private:
    QStringList m_ids;
    bool m_seller = false;
    QMap<QString, QString> m_stage;
};

// Sets the quantity of items, one call per row, as the stock upload does. A row's values:
// num_iid, quantity, type (1 full, 2 incremental) and before (the shop's quantity when the
// row was made, for the read-back).
class QuantityJob final : public RowJob
{
    Q_OBJECT

public:
    explicit QuantityJob(QObject *parent = nullptr);

    void setRows(const QList<JobRow> &rows) { m_rows = rows; }
    static JobRow row(const QString &key, const QString &numIid, int quantity, int type,
                      int before);

    QStringList applied; // keys recorded as written, in order

protected:
    QList<JobRow> rows() override { return m_rows; }
    TopRequest request(const JobRow &row) override;
    bool applyRow(const JobRow &row, QString *message) override;
    std::optional<TopRequest> readBackRequest(const JobRow &row) override;
    ReadBackVerdict readBack(const JobRow &row, const TopAnswer &answer) override;
    QString captionFor(const JobProgress &progress) const override;

private:
    QList<JobRow> m_rows;
};

} // namespace sp::test
