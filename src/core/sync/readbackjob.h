#pragma once

#include "core/jobs/batchjob.h"
#include "core/sync/readbackrows.h"
#include "core/sync/runrecorder.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace sp {

// Reads the items a stock or price run wrote again, 20 ids a request through the item read,
// and compares what the shop holds with what was sent. At the end of a complete run the
// run's history rows take the shop's value and what it means (the same, differs, a little
// lower: sold meanwhile), in one transaction (a row written as a change takes the shop's value
// as its target quantity and is never ticked again); keysToTick() and summary() tell the window
// what to tick again and what to say ("已核对 N 项, M 项与上传值不一致", also the completion
// message). A run that does not complete marks nothing: its end says why.
class ReadBackJob final : public BatchJob
{
    Q_OBJECT

public:
    explicit ReadBackJob(QObject *parent = nullptr);

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    // The next run reads what the stock or price run `runId` wrote. False, with the reason,
    // when that run cannot be read back; the next run then has nothing to do.
    bool setRun(qint64 runId, QString *message = nullptr);
    // What every front end calls when a stock or price upload ended: reads back what
    // `writer` (StockUploadJob, PriceUploadJob) wrote in its last run, with that run's
    // context. NothingToDo when it wrote nothing (a held run, no accepted row).
    JobStart startAfter(const RunRecorder &writer, const TopContext &context);
    // Rows whose results go to no history (the check before an undo); their historyRow only
    // tells them apart.
    void setRows(const QList<ReadBackRow> &rows);
    qint64 runId() const { return m_runNext; }

    // Of the last run: every row compared so far, those that differ, the keys of the list
    // rows to tick again (in the run's order, each once).
    int checked() const { return int(m_results.size()); }
    const QList<ReadBackResult> &results() const { return m_results; }
    QList<ReadBackResult> mismatches() const;
    QStringList keysToTick() const;
    QString summary() const;
    static QString summaryText(int checked, int differing);
    // One line per row that differs: the row, the value sent, the shop's and the note.
    QString detailText() const;

protected:
    QStringList keys() override;
    TopRequest request(const QStringList &batch) override;
    Stored store(const QStringList &batch, const TopAnswer &answer, QString *message) override;
    bool finish(QString *message) override;
    QString captionFor(const JobProgress &progress) const override;
    QString completionMessage() const override { return summary(); }

private:
    QSqlDatabase database() const;

    QSqlDatabase m_db;
    qint64 m_runNext = 0;
    QList<ReadBackRow> m_input;
    QList<ReadBackRow> m_rows; // the run's rows, taken at its start
    QList<ReadBackResult> m_results;
    bool m_markNext = false; // the next run's rows are a run's of the history
    bool m_mark = false;
};

} // namespace sp
