#include "core/jobs/batchjob.h"

namespace sp {

BatchJob::BatchJob(TopJobKind kind, QObject *parent) : Job(kind, parent) {}

bool BatchJob::plan()
{
    m_batches.clear();
    enqueue(keys());
    return !m_batches.isEmpty();
}

int BatchJob::plannedRequests()
{
    // keys() may set the batch size of the run it plans.
    const qsizetype keyCount = keys().size();
    return int((keyCount + m_batchSize - 1) / m_batchSize);
}

void BatchJob::enqueue(const QStringList &keys)
{
    for (qsizetype i = 0; i < keys.size(); i += m_batchSize)
        m_batches.append(keys.mid(i, m_batchSize));
}

void BatchJob::sendCurrent()
{
    const QStringList &batch = m_batches.first();
    send(request(batch), batch.join(QLatin1Char(',')));
}

void BatchJob::handleAnswer(const TopAnswer &answer)
{
    const QStringList batch = m_batches.first();
    const QString tag = batch.join(QLatin1Char(','));
    QString message;
    switch (store(batch, answer, &message)) {
    case Stored::Yes:
        m_batches.removeFirst();
        unitDone();
        return;
    case Stored::Unreadable:
        end(JobEndKind::Unreadable, client()->unreadableMessage(message), tag);
        return;
    case Stored::Failed:
        end(JobEndKind::StoreFailed, message, tag);
        return;
    }
}

bool BatchJob::applyLateAnswer(const TopAnswer &answer)
{
    if (m_batches.isEmpty() || answer.tag.toString() != m_batches.first().join(QLatin1Char(',')))
        return false;
    QString message;
    const bool stored = store(m_batches.first(), answer, &message) == Stored::Yes;
    m_batches.removeFirst();
    return stored;
}

} // namespace sp
