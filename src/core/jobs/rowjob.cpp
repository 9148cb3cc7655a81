#include "core/jobs/rowjob.h"

#include "core/top/topanswerreader.h"

#include <QTimer>

#include <utility>

namespace sp {

int RowJob::plannedRequests()
{
    return int(rows().size());
}

RowJob::RowJob(TopJobKind kind, QObject *parent) : Job(kind, parent)
{
    setLateAnswer(LateAnswer::ApplyToSentRow);
}

QString RowJob::unknownOutcomeText(const JobRow &row) const
{
    // The platform's own error for a write does not say whether the write was made either.
    if (!m_remoteCause.isEmpty())
        return profile().errorPrefix + QStringLiteral("店铺的服务出错,无法确认店铺是否已执行 ") +
               row.caption + QStringLiteral(" 的修改,请核对店铺中的数据后再试.\r\n平台应答: ") +
               m_remoteCause;
    return profile().errorPrefix + QStringLiteral("网络中断,无法确认店铺是否已执行 ") +
           row.caption + QStringLiteral(" 的修改,请核对店铺中的数据后再试.");
}

const JobRow *RowJob::findRow(const QString &key) const
{
    for (const JobRow &row : m_rows)
        if (row.key == key)
            return &row;
    return nullptr;
}

bool RowJob::plan()
{
    m_rows = rows();
    m_next = 0;
    m_wantedChecked = -1;
    m_readingBack = false;
    m_settling = false;
    m_readBackDue = false;
    m_stopAfterReadBack = false;
    m_checking = false;
    m_checkPassed = -1;
    m_remoteCause.clear();
    return !m_rows.isEmpty();
}

QString RowJob::currentCaption() const
{
    return hasNext() ? m_rows.at(m_next).caption : QString();
}

void RowJob::sendCurrent()
{
    // Asked once per row; a resend of a row already under way is never skipped: its outcome
    // may be unknown.
    while (m_next != m_wantedChecked && hasNext()) {
        if (m_rows.at(m_next).settle || due(m_rows.at(m_next))) {
            m_wantedChecked = m_next;
            break;
        }
        emit rowSkipped(m_rows.at(m_next).key);
        ++m_next;
    }
    if (!hasNext()) {
        unitDone(); // the rows left were all passed over: the run is complete
        return;
    }
    const JobRow &row = m_rows.at(m_next);
    m_readingBack = false;
    m_settling = row.settle;
    if (m_settling) {
        send(settleRequest(row), row.key);
        return;
    }
    if (m_checkPassed != m_next) {
        if (const std::optional<TopRequest> check = checkRequest(row)) {
            m_checking = true;
            send(*check, row.key);
            return;
        }
        m_checkPassed = m_next;
    }
    m_sent = request(row);
    if (QString message; !beforeWrite(row, &message)) {
        end(JobEndKind::StoreFailed, message, row.key);
        return;
    }
    send(m_sent, row.key);
}

void RowJob::checkAnswered(const JobRow &row, const TopAnswer &answer)
{
    m_checking = false;
    if (checkPasses(row, answer)) {
        m_checkPassed = m_next;
        sendCurrent();
        return;
    }
    ++m_next;
    emit rowSkipped(row.key);
    unitDone();
}

TopRequest RowJob::settleRequest(const JobRow &row)
{
    return request(row);
}

bool RowJob::settle(const JobRow &row, const TopAnswer &answer, QString *message)
{
    Q_UNUSED(answer)
    *message = settleFailedText(row);
    return false;
}

QString RowJob::settleFailedText(const JobRow &row) const
{
    return unknownOutcomeText(row);
}

void RowJob::resume()
{
    if (!m_readBackDue) {
        sendCurrent();
        return;
    }
    const JobRow &row = m_rows.at(m_next);
    const std::optional<TopRequest> readBackCall = readBackRequest(row);
    if (!readBackCall) {
        end(JobEndKind::UnknownOutcome, unknownOutcomeText(row), row.key);
        return;
    }
    m_readBackDue = false;
    m_readingBack = true;
    send(*readBackCall, row.key);
}

bool RowJob::confirms(const JobRow &row, const TopRequest &sent, const TopAnswer &answer) const
{
    Q_UNUSED(row)
    if (!answer.write)
        return true;
    return TopAnswerReader::isAnswerTo(answer.reading, sent.method(),
                                       sent.value(QStringLiteral("num_iid")));
}

void RowJob::handleAnswer(const TopAnswer &answer)
{
    const JobRow &row = m_rows.at(m_next);
    if (m_checking) {
        checkAnswered(row, answer);
        return;
    }
    if (std::exchange(m_settling, false)) {
        if (QString message; !settle(row, answer, &message)) {
            end(JobEndKind::UnknownOutcome, message, row.key);
            return;
        }
        ++m_next;
        unitDone();
        return;
    }
    if (m_readingBack && m_stopAfterReadBack) {
        m_readingBack = false;
        readBackThenStop(row, readBack(row, answer));
        return;
    }
    if (m_readingBack) {
        m_readingBack = false;
        switch (readBack(row, answer)) {
        case ReadBackVerdict::Applied:
            rowWritten(row);
            return;
        case ReadBackVerdict::NotApplied:
            sendCurrent();
            return;
        case ReadBackVerdict::Unknown:
            end(JobEndKind::UnknownOutcome, unknownOutcomeText(row), row.key);
            return;
        }
        return;
    }
    if (confirms(row, m_sent, answer)) {
        rowWritten(row);
    } else {
        m_remoteCause.clear();
        outcomeUnknown(row);
    }
}

void RowJob::handleFailure(const TopFailure &failure)
{
    const JobRow &row = m_rows.at(m_next);
    if (std::exchange(m_settling, false)) {
        // Nothing is written while an earlier write stays unknown.
        end(JobEndKind::UnknownOutcome, settleFailedText(row), row.key);
        return;
    }
    if (m_readingBack && m_stopAfterReadBack) {
        m_readingBack = false;
        readBackThenStop(row, ReadBackVerdict::Unknown);
        return;
    }
    if (m_readingBack) {
        // Reading back changes nothing: the next attempt reads back again.
        m_readingBack = false;
        m_readBackDue = true;
        retryLater();
        return;
    }
    if (m_checking) {
        // Neither does a check: it is sent again.
        m_checking = false;
        retryLater();
        return;
    }
    if (failure.write && failure.mayHaveArrived()) {
        m_remoteCause =
            failure.failure == TopTransport::Failure::RemoteService ? failure.detail : QString();
        outcomeUnknown(row);
    } else {
        retryLater();
    }
}

void RowJob::outcomeUnknown(const JobRow &row)
{
    emit rowUnknown(row.key);
    switch (m_unknownWrite) {
    case UnknownWrite::Resend:
        retryLater();
        return;
    case UnknownWrite::ReadBack:
        m_readBackDue = true;
        retryLater();
        return;
    case UnknownWrite::Stop:
        end(JobEndKind::UnknownOutcome, unknownOutcomeText(row), row.key);
        return;
    case UnknownWrite::ReadBackThenStop:
        m_readBackDue = true;
        m_stopAfterReadBack = true;
        // Out of the transport's own signal; a cancel or a new run meanwhile wins.
        QTimer::singleShot(0, this, [this] {
            if (state() == JobState::Sending && m_readBackDue && m_stopAfterReadBack)
                resume();
        });
        return;
    }
}

void RowJob::readBackThenStop(const JobRow &row, ReadBackVerdict verdict)
{
    m_stopAfterReadBack = false;
    if (verdict == ReadBackVerdict::Applied) {
        QString message;
        if (!applyRow(row, &message)) {
            end(JobEndKind::StoreFailed, message, row.key);
            return;
        }
        emit rowDone(row.key);
    }
    end(JobEndKind::GaveUp, TopRetry::networkErrorMessage(), row.key);
}

void RowJob::rowWritten(const JobRow &row)
{
    QString message;
    if (!applyRow(row, &message)) {
        end(JobEndKind::StoreFailed, message, row.key);
        return;
    }
    ++m_next;
    emit rowDone(row.key);
    unitDone();
}

bool RowJob::applyLateAnswer(const TopAnswer &answer)
{
    const JobRow *row = findRow(answer.tag.toString());
    // A late read-back or check tells nothing on its own; the row stays as it was.
    if (!row || row->settle || m_readingBack || m_checking || !confirms(*row, m_sent, answer))
        return false;
    QString message;
    if (!applyRow(*row, &message))
        return false;
    emit rowDone(row->key);
    return true;
}

void RowJob::lateFailure(const TopFailure &failure)
{
    if (!m_readingBack && !m_checking && !m_settling && failure.write && failure.mayHaveArrived())
        emit rowUnknown(failure.tag.toString());
}

} // namespace sp
