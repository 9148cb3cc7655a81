#pragma once

#include "core/jobs/rowjob.h"
#include "core/sync/readbackrows.h"
#include "core/sync/runrecorder.h"
#include "core/sync/uploadguards.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace sp {

// A change of stock as a list shows it: a whole number, with a minus for a decrease, blanks
// around allowed.
std::optional<qint64> ParseSignedCount(const QString &text);

// What the stock and the price upload share: the guards, the history of each write and the
// settling of earlier writes whose outcome is not known.
//
// Each write stands in the run history as "sent, outcome unknown" before it goes out; its
// answer settles it. A write whose answer never came (the program was killed, the answer and
// every read-back were lost, the local save failed after the shop took it) stays unknown, and
// the next run of the account reads it back before it sends anything: applied, it is recorded
// as written and the local record takes the shop's value (the row is not sent again in this
// run); not applied, it is recorded so and the row is sent as usual. When the shop cannot be
// read the run stops, naming the rows, and sends nothing.
class UploadJob : public RowJob, public RunRecorder
{
    Q_OBJECT

public:
    // Asked once before the first request of a run; a non-empty text holds the run: nothing
    // is sent, start() answers NothingToDo and heldText() gives the text.
    using Hold = std::function<QString()>;

    UploadJob(TopJobKind kind, RunJob runJob, QObject *parent = nullptr);

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    void setHold(Hold hold) { m_hold = std::move(hold); }
    // The guard rules for the next run (uploadguards.h); Check unless told otherwise. A run
    // they hold sends nothing: start() answers NothingToDo and heldText() says why. The held
    // run is recorded in the history with the rules' text, whoever started it.
    void setGuards(GuardUse use) { m_guardUse = use; }
    // The accounts and association the zero share's paired rows are counted with; by default
    // the rows' accounts under the stored association.
    void setGuardPairing(const ComparisonQuery &pairing) { m_pairing = pairing; }

    QString heldText() const { return m_held; }
    // What the rules found at the last start, and whether that run went on despite them.
    const GuardVerdict &guardVerdict() const { return m_verdict; }
    bool overridden() const { return m_overridden; }
    // The rules' verdict on the rows set now, as the next start would find it; nothing is sent.
    GuardVerdict checkGuards();

    // Of the last run: earlier writes found applied, and not applied, before it wrote.
    int settledApplied() const { return m_settledApplied; }
    int settledNotApplied() const { return m_settledNotApplied; }
    // A write of the last run went out and its outcome stayed unknown, or its answer came but
    // the local save failed: the shop may have changed beyond what written rows say.
    bool outcomeUnknown() const { return m_unknown; }

protected:
    QSqlDatabase database() const;
    // The rows to write, with m_guardPlan filled for them.
    virtual QList<JobRow> writeRows() = 0;
    // What the history holds for a row of writeRows().
    virtual RunRowEntry historyRow(const JobRow &row, bool accepted,
                                   const QString &error = {}) const = 0;
    // Rows of the run not sent at all (invalid, duplicate): counted as wanted at its end.
    virtual int notSent() const = 0;
    // The field of the local record an applied earlier write sets, with the shop's value.
    virtual bool storeSettled(const UnsettledWrite &write, const ReadBackResult &shop) = 0;
    // Who the earlier writes are looked up for when the context names no account.
    virtual QString firstAccount() const = 0;
    // Whether a row is still to be written when its turn comes (still ticked, still there).
    virtual bool wanted(const JobRow &row) const = 0;

    // The pairing the zero share is counted with for rows of these accounts.
    ComparisonQuery guardPairing(const QStringList &accounts) const;
    // The rules and the hold; false when the run is held (recorded). Called by plan() once
    // RowJob::plan() took the rows.
    bool passGuards(RunStart start);

    QList<JobRow> rows() final;
    // A row an earlier write was found to have reached already is passed over.
    bool due(const JobRow &row) const final { return !passedOver(row) && wanted(row); }
    bool beforeWrite(const JobRow &row, QString *message) override;
    TopRequest settleRequest(const JobRow &row) override;
    bool settle(const JobRow &row, const TopAnswer &answer, QString *message) override;
    QString settleFailedText(const JobRow &row) const override;
    // Write rows only: the settle rows are read, never written.
    int writeCount() const { return m_writeCount; }

    GuardPlan m_guardPlan; // the rows of the last writeRows(), as the guards see them
    QString m_held;

private:
    void recordEnd(const JobEnd &end);
    QString account() const;
    bool passedOver(const JobRow &row) const;

    RunJob m_runJob;
    QSqlDatabase m_db;
    Hold m_hold;
    GuardUse m_guardUse = GuardUse::Check;
    std::optional<ComparisonQuery> m_pairing;
    GuardVerdict m_verdict;
    bool m_overridden = false;
    QList<UnsettledWrite> m_unsettled; // of the rows(): the earlier writes to settle first
    QStringList m_settleNames;         // the same, named for a message
    QSet<QString> m_passOver;          // keys and SKUs settled as written: not sent again
    int m_writeCount = 0;
    int m_settledApplied = 0;
    int m_settledNotApplied = 0;
    bool m_unknown = false;
    bool m_written = false; // a row of the run was confirmed
};

} // namespace sp
