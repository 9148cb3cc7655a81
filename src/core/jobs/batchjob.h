#pragma once

#include "core/jobs/job.h"

#include <QList>
#include <QStringList>

namespace sp {

// A download by a queue of keys (item ids, merchant codes, page numbers): one request per
// batch of up to batchSize() keys, the head of the queue being the batch in flight. Progress
// is batches done of batches done + batches left. A concrete job stages what it stores and
// makes it the data in force only in finish(); discard() drops the stage.
class BatchJob : public Job
{
    Q_OBJECT

public:
    static constexpr int kBatchSize = 20;

    explicit BatchJob(TopJobKind kind, QObject *parent = nullptr);

    int batchSize() const { return m_batchSize; }
    void setBatchSize(int size) { m_batchSize = qMax(1, size); }
    int batchesLeft() const { return int(m_batches.size()); }
    // The requests the next start would send first, as the job is set up now (keys() in
    // batches, asked while the job is idle); work found on the way (further pages, the items
    // of SKU codes) is not known before.
    int plannedRequests();

    enum class Stored { Yes, Unreadable, Failed };

protected:
    // The keys of the run, taken once at its start.
    virtual QStringList keys() = 0;
    virtual TopRequest request(const QStringList &batch) = 0;
    // Stages one answer. Unreadable or Failed with a message (a reason for an unreadable
    // answer, the whole message for a storing failure) ends the run.
    virtual Stored store(const QStringList &batch, const TopAnswer &answer, QString *message) = 0;
    // More work found while running (the pages after the first).
    void enqueue(const QStringList &keys);

    bool plan() override;
    int total() const override { return done() + int(m_batches.size()); }
    bool hasNext() const override { return !m_batches.isEmpty(); }
    void sendCurrent() override;
    void handleAnswer(const TopAnswer &answer) override;
    bool applyLateAnswer(const TopAnswer &answer) override;

private:
    int m_batchSize = kBatchSize;
    QList<QStringList> m_batches;
};

} // namespace sp
