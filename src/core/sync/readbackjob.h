#pragma once

#include "core/jobs/batchjob.h"
#include "core/sync/readbackrows.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace sp {

// Reads the items a stock or price run wrote again, 20 ids a request through the item read,
// and compares what the shop holds with what was sent. At the end of a complete run every
// row that differs is handed to the marker (the run's history keeps both values), and
// keysToTick() and summary() tell the window what to tick again and what to say. A run that
// does not complete marks nothing: its end says why.
class ReadBackJob final : public BatchJob
{
    Q_OBJECT

public:
    // Records one row found to differ; false, with a message, when that cannot be stored.
    using Marker = std::function<bool(const ReadBackMismatch &mismatch, QString *message)>;

    explicit ReadBackJob(QObject *parent = nullptr);

    // For the next run.
    void setRows(const QList<ReadBackRow> &rows) { m_input = rows; }
    void setMarker(Marker marker) { m_marker = std::move(marker); }

    // Of the last run: the rows compared so far, those that differ, the keys of the list rows
    // to tick again (in the run's order, each once) and "已核对 N 项, M 项与上传值不一致".
    int checked() const { return m_checked; }
    const QList<ReadBackMismatch> &mismatches() const { return m_mismatches; }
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

private:
    QList<ReadBackRow> m_input;
    QList<ReadBackRow> m_rows; // the run's rows, taken at its start
    Marker m_marker;
    int m_checked = 0;
    QList<ReadBackMismatch> m_mismatches;
};

} // namespace sp
