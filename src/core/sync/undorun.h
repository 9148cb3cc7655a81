#pragma once

#include "core/jobs/jobtypes.h"
#include "core/sync/runhistory.h"
#include "core/top/topcontext.h"

#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace sp {

class Job;
class PriceUploadJob;
class ReadBackJob;
class StockUploadJob;

// One row of the run being undone, as the undo found it in the shop.
struct UndoRow
{
    RunRowRecord original; // the row of the run being undone
    QString key;           // the local record it is written through (TB_Object.Uniqid)
    QString shop;          // the shop's value now
    QString reason;        // why it is skipped; empty for a row that is written back
};

struct UndoPlan
{
    qint64 runId = 0;
    RunJob job = RunJob::Stock;
    QString account;
    QList<UndoRow> write;   // the shop still holds what the run sent: its before value goes back
    QList<UndoRow> skipped; // changed since, gone, or without a value to go back to
};

// Undoes a finished stock or price run in two steps, so the user can see what would be
// written before anything is. prepare() reads the shop's current values of the rows the run
// wrote; a row whose value is no longer the one that run sent is skipped and listed, never
// overwritten. write() then sends the before values of the other rows as a run of its own
// (the ordinary upload job: recorded with the undone run's id, checked by the guards) and
// reads that run back.
class UndoRun final : public QObject
{
    Q_OBJECT

public:
    enum class Stage { Idle, Reading, Prepared, Writing, ReadingBack };

    explicit UndoRun(QObject *parent = nullptr);

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    // Who starts the undo; recorded on its run.
    void setTrigger(RunTrigger trigger) { m_trigger = trigger; }
    // Lets the next write() through the upload guards, recorded on its run as overridden.
    void setOverrideGuards(bool on) { m_overrideGuards = on; }

    // Why the run cannot be undone, or empty: an unknown run, one of another job than stock
    // or price, one without an end (running, or killed) or held, one that wrote nothing.
    static QString refusal(const QSqlDatabase &db, qint64 runId);

    // Step 1: reads the shop. False, with the reason, when it did not start; otherwise
    // prepared() or failed() follows.
    bool prepare(qint64 runId, const TopContext &context, QString *message);
    const UndoPlan &plan() const { return m_plan; }
    // What would be written and what is skipped, one row a line.
    QString planText() const;

    // Step 2, after prepared(): writes and reads back. False, with the reason, when nothing
    // was sent (no row to write, the guards held it); otherwise finished() or failed() follows.
    bool write(QString *message);

    // Stops the step under way; failed() follows.
    void cancel();
    Stage stage() const { return m_stage; }
    // The job of the step under way, for a progress panel.
    Job *currentJob() const;
    // The run the undo wrote (0 before write()).
    qint64 undoRunId() const { return m_undoRunId; }
    // After finished(): rows written, the skipped rows and the read-back line.
    QString reportText() const { return m_report; }
    // After write() refused: the guards held the undo (the message said why).
    bool heldByGuards() const { return m_held; }
    // After finished(): every row to write was written, and the read-back's word.
    bool writeCompleted() const { return m_writeCompleted; }
    QString readBackText() const { return m_readBackText; }

    static QString noRowText();

signals:
    void jobStarted(sp::Job *job);
    void prepared();
    void finished(const QString &report);
    void failed(const QString &message);

private:
    QSqlDatabase database() const;
    void onCheckEnded(const JobEnd &end);
    void onWriteEnded(const JobEnd &end);
    void onReadBackEnded(const JobEnd &end);
    void fail(const QString &message);
    // The local record of the row's item and SKU in the account's list, or empty.
    QString localKey(const RunRowRecord &row) const;

    QSqlDatabase m_db;
    RunTrigger m_trigger = RunTrigger::Hand;
    TopContext m_context;
    Stage m_stage = Stage::Idle;
    UndoPlan m_plan;
    QList<RunRowRecord> m_toCheck; // the rows read in step 1, by their history row id
    ReadBackJob *m_check;
    StockUploadJob *m_stock;
    PriceUploadJob *m_price;
    ReadBackJob *m_readBack;
    Job *m_writer = nullptr;
    qint64 m_undoRunId = 0;
    bool m_held = false;
    bool m_overrideGuards = false;
    bool m_writeCompleted = false;
    QString m_readBackText;
    QString m_writeText; // what the write's end said
    QString m_report;
};

} // namespace sp
