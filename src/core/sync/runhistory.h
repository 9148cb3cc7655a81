#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

namespace sp {

// Which job wrote to the shop. The codes are what the tables and the command line use.
enum class RunJob { Stock, Price, Delisting, Listing, PlannedListing, WarehouseListing };
// Who started the run.
enum class RunTrigger { Hand, Plan, Cli };
// How a run ended. Running is a run without an end: under way, or its program was killed.
enum class RunOutcome { Running, Completed, Partly, Failed, Cancelled, Held };
// What reading a row back from the shop said about the value sent. LowerSold: the shop holds a
// little less than was sent, most likely a sale in between.
enum class RowCheck { NotChecked, Same, Differs, LowerSold, Unreadable };

// How a run came about; set on a writing job before its start.
struct RunOrigin
{
    RunTrigger trigger = RunTrigger::Hand;
    qint64 undoOf = 0;           // the run this one undoes, 0 for none
    bool overrideGuards = false; // started with the guards overridden
};

// What is known when a run starts.
struct RunStart
{
    QString account;
    RunJob job = RunJob::Stock;
    RunOrigin origin;
    QString mode;    // "full" / "incremental" for stock, empty otherwise
    int planned = 0; // rows the run means to write
};

// One row a run wrote, or tried to: its answer is accepted, or the error text.
struct RunRowEntry
{
    QString key; // TB_Object.Uniqid (TB_Object_Inventory.Uniqid for warehouse rows)
    QString numIid;
    QString skuId;
    QString skuProperties;
    QString title;
    QString field;  // num, price, approve_status, list_time
    QString before; // as the list showed it
    QString sent;
    bool accepted = false;
    QString error; // the answer's text when not accepted
};

struct RunRecord
{
    qint64 id = 0;
    QDateTime start; // UTC
    QDateTime end;   // invalid while the run has no end
    QString account;
    RunJob job = RunJob::Stock;
    RunOrigin origin;
    QString mode;
    int planned = 0;
    int done = 0;
    int failed = 0;
    RunOutcome outcome = RunOutcome::Running;
    QString heldReason;
    QString message; // what the end told the user
};

struct RunRowRecord
{
    qint64 id = 0;
    qint64 runId = 0;
    QDateTime at; // UTC
    RunRowEntry entry;
    QString readBack; // the shop's value when read back after the run
    RowCheck check = RowCheck::NotChecked;

    // "accepted", or the error text.
    QString result() const;
};

// A write of an earlier run whose answer never came (lost, or the program ended meanwhile).
struct UnsettledWrite
{
    RunRowRecord row;
    QString mode; // the run's: "full" / "incremental" for stock
};

struct RunFilter
{
    QString account;           // empty: every account (compared without case)
    std::optional<RunJob> job; // none: every job
    int limit = 0;             // 0: no limit
};

// The runs of the jobs that write to shops and the rows they wrote. Every call works on the
// given connection and opens no transaction of its own except endRun/recordHeld, so a job
// writes its history row in the same transaction as the row's local update.
class RunHistory final
{
public:
    explicit RunHistory(const QSqlDatabase &db) : m_db(db) {}

    // The new run's id; 0 with a message when it cannot be stored.
    qint64 startRun(const RunStart &start, QString *error = nullptr) const;
    // Adds the row and counts it as done or failed on its run.
    bool addRow(qint64 runId, const RunRowEntry &row, QString *error = nullptr) const;
    bool endRun(qint64 runId, RunOutcome outcome, const QString &message,
                QString *error = nullptr) const;
    // A run held before anything was sent: started and ended at once, outcome Held.
    qint64 recordHeld(const RunStart &start, const QString &reason, QString *error = nullptr) const;

    // Newest first.
    QList<RunRecord> runs(const RunFilter &filter = {}) const;
    std::optional<RunRecord> run(qint64 runId) const;
    // In the order they were written.
    QList<RunRowRecord> rows(qint64 runId) const;
    // What reading the row back found.
    bool setReadBack(qint64 rowId, const QString &value, RowCheck check) const;

    // A write about to be sent: its row stands as "sent, outcome unknown" (counted neither
    // done nor failed) until settleRow() says what the shop did. The new row's id, 0 when it
    // cannot be stored.
    qint64 addUnsettledRow(qint64 runId, const RunRowEntry &row, QString *error = nullptr) const;
    // The answer of an unsettled row: accepted, or refused with `row.error`; counted on its run.
    // False when the row is not (or no longer) unsettled.
    bool settleRow(qint64 rowId, const RunRowEntry &row, QString *error = nullptr) const;
    // The writes of the account's runs of `job` whose outcome is still unknown, oldest first.
    QList<UnsettledWrite> unsettledWrites(const QString &account, RunJob job) const;
    static QString unsettledResult(); // what Result holds for such a row

    static QString jobCode(RunJob job); // stock, price, delisting, listing, planned, warehouse
    static std::optional<RunJob> jobFromCode(const QString &code);
    static QString jobText(RunJob job);             // 库存上传 ...
    static QString triggerCode(RunTrigger trigger); // hand, plan, cli
    static QString triggerText(RunTrigger trigger);
    static QString outcomeCode(RunOutcome outcome); // running, completed, partly, ...
    static QString outcomeText(RunOutcome outcome);
    static QString checkCode(RowCheck check);
    static QString checkText(RowCheck check);

private:
    QSqlDatabase m_db;
};

// The rows of a run as CSV through the list exporter (GBK, cells quoted as needed): a header
// line, then one line per row.
struct RunExportResult
{
    bool ok = false;
    QString message;
};
QStringList RunCsvHeader();
QString RunCsvText(const QSqlDatabase &db, qint64 runId);
RunExportResult ExportRunCsv(const QSqlDatabase &db, qint64 runId, const QString &path);

} // namespace sp
