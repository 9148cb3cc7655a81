#pragma once

#include "core/jobs/job.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace sp {

// One row of a row job, taken when the job starts: its key (the row's Uniqid, never its
// place in a list that may be rebuilt meanwhile), its caption for the progress and the
// values the job sends.
struct JobRow
{
    QString key;
    QString caption;
    QVariantMap values;
    // A row only read, never written: an earlier run's write whose outcome is not known yet is
    // settled (settleRequest, settle) before the run's first write goes out.
    bool settle = false;
};

// One call per row (uploads, listing, delisting), paced like every job. A write counts as
// done only on the method's own answer naming what was sent; then applyRow() records it and
// the next row follows. Anything else after sending (a dropped connection, a time-out, a
// web page, a cut answer) leaves the write's outcome unknown, and the job's rule decides:
//   Resend   — send it again under the retry rule (a full quantity may be sent twice),
//   ReadBack — under the retry rule, read the row back first; readBack() says whether the
//              write was applied (the row is done), not applied (it is sent again) or
//              cannot be told (the job stops),
//   Stop     — end with a message saying the outcome is unknown,
//   ReadBackThenStop — read the row back once, at once; a write that took effect is recorded,
//              and the job ends with the network message either way (never resent).
// A request that never reached the gateway (no connection) is simply sent again under the
// retry rule. The answer to a write in flight at cancel is applied to its own row.
class RowJob : public Job
{
    Q_OBJECT

public:
    enum class UnknownWrite { Resend, ReadBack, Stop, ReadBackThenStop };
    enum class ReadBackVerdict { Applied, NotApplied, Unknown };

    explicit RowJob(TopJobKind kind, QObject *parent = nullptr);

    // The writes the next start would send as the job is set up now (rows(), asked while the
    // job is idle; a read-back after an unknown outcome is not counted).
    virtual int plannedRequests();

    UnknownWrite unknownWrite() const { return m_unknownWrite; }
    void setUnknownWrite(UnknownWrite rule) { m_unknownWrite = rule; }
    // The message of a run stopped by an unknown outcome; a job may say more (the values it
    // read back).
    virtual QString unknownOutcomeText(const JobRow &row) const;

signals:
    void rowDone(const QString &key);
    // The write of this row went out and its outcome is not known; the rule acts next (after
    // a cancel there is none: the row stays as it was and may need checking).
    void rowUnknown(const QString &key);
    // The row's turn came and due() said no: nothing was sent for it.
    void rowSkipped(const QString &key);

protected:
    // The rows of the run, taken once at its start.
    virtual QList<JobRow> rows() = 0;
    virtual TopRequest request(const JobRow &row) = 0;
    // Whether a success answer is the write's own; by default the method's answer naming the
    // num_iid that was sent.
    virtual bool confirms(const JobRow &row, const TopRequest &sent, const TopAnswer &answer) const;
    // Records a row whose write is done (the row and its record). False with a message when
    // storing fails.
    virtual bool applyRow(const JobRow &row, QString *message) = 0;
    // Asked once per row when its turn comes, before its first request: a row the user
    // unticked meanwhile, or whose record is gone, is passed over, never sent.
    virtual bool due(const JobRow &row) const
    {
        Q_UNUSED(row)
        return true;
    }
    // A read sent before a row's write, when the write depends on the shop's state; none by
    // default. checkPasses() then decides on its answer: the write goes out, or the row is
    // passed over (rowSkipped) and nothing is written for it.
    virtual std::optional<TopRequest> checkRequest(const JobRow &row)
    {
        Q_UNUSED(row)
        return std::nullopt;
    }
    virtual bool checkPasses(const JobRow &row, const TopAnswer &answer)
    {
        Q_UNUSED(row)
        Q_UNUSED(answer)
        return true;
    }
    // Reading a row back after an unknown outcome (ReadBack only).
    virtual std::optional<TopRequest> readBackRequest(const JobRow &row)
    {
        Q_UNUSED(row)
        return std::nullopt;
    }
    virtual ReadBackVerdict readBack(const JobRow &row, const TopAnswer &answer)
    {
        Q_UNUSED(row)
        Q_UNUSED(answer)
        return ReadBackVerdict::Unknown;
    }

    // Just before each write goes out (a resend included); false, with the message, stops the
    // run with nothing sent for the row.
    virtual bool beforeWrite(const JobRow &row, QString *message)
    {
        Q_UNUSED(row)
        Q_UNUSED(message)
        return true;
    }
    // Settle rows (JobRow::settle): the read, and what its answer says. False, with the
    // message, when the answer cannot tell: the run stops before it writes anything.
    virtual TopRequest settleRequest(const JobRow &row);
    virtual bool settle(const JobRow &row, const TopAnswer &answer, QString *message);
    // Why the run stops when a settle row cannot be read at all.
    virtual QString settleFailedText(const JobRow &row) const;

    const JobRow *findRow(const QString &key) const;

    bool plan() override;
    int total() const override { return int(m_rows.size()); }
    bool hasNext() const override { return m_next < m_rows.size(); }
    void sendCurrent() override;
    void resume() override;
    void handleAnswer(const TopAnswer &answer) override;
    void handleFailure(const TopFailure &failure) override;
    bool applyLateAnswer(const TopAnswer &answer) override;
    void lateFailure(const TopFailure &failure) override;
    QString currentCaption() const override;

private:
    void rowWritten(const JobRow &row);
    void checkAnswered(const JobRow &row, const TopAnswer &answer);
    void outcomeUnknown(const JobRow &row);
    void readBackThenStop(const JobRow &row, ReadBackVerdict verdict);

    UnknownWrite m_unknownWrite = UnknownWrite::Stop;
    QList<JobRow> m_rows;
    qsizetype m_next = 0;
    qsizetype m_wantedChecked = -1;   // the row due() last agreed to
    TopRequest m_sent;                // the last write sent for the current row
    bool m_readingBack = false;       // the request in flight is a read-back
    bool m_settling = false;          // the request in flight reads a settle row
    bool m_readBackDue = false;       // the next resume reads back instead of writing
    bool m_stopAfterReadBack = false; // ReadBackThenStop: the read-back under way is the last
    bool m_checking = false;          // the request in flight is the current row's check
    qsizetype m_checkPassed = -1;     // the row whose check let its write go out
    QString m_remoteCause; // the platform's error text of the last unknown outcome, if it was one
};

} // namespace sp
