#pragma once

#include "gui/lists/notbuilt.h"

#include "core/sync/runhistory.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace sp {

class ListView;

// "运行记录": the runs of the jobs that wrote to a shop, newest first, and the rows of the
// chosen run. Filters by account and job; exports the chosen run as CSV; hands a finished
// stock or price run to `undo`, and says beside the button why another run cannot be undone.
// Reads only, so it opens while a job runs.
class RunHistoryWindow final : public QDialog
{
    Q_OBJECT
public:
    // Sub-items of the runs list; the run's id is kept past the last column.
    enum RunColumn {
        kRunEnd,
        kRunAccount,
        kRunJob,
        kRunTrigger,
        kRunMode,
        kRunCounts,
        kRunResult,
        kRunHeld,
        kRunId
    };
    // Sub-items of the rows list (the caption is the item id).
    enum RowColumn {
        kRowSku,
        kRowTitle,
        kRowField,
        kRowBefore,
        kRowSent,
        kRowAnswer,
        kRowReadBack
    };

    // Starts an undo of the run; the text says why it did not start, empty when it did.
    using Undo = std::function<QString(qint64 runId)>;

    explicit RunHistoryWindow(Undo undo, QWidget *parent = nullptr);

    ListView *runList() const { return m_runs; }
    ListView *rowList() const { return m_rows; }
    QComboBox *accountFilter() const { return m_account; }
    QComboBox *jobFilter() const { return m_job; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *undoButton() const { return m_undo; }
    QLabel *undoReason() const { return m_undoReason; }

    // Reads the runs again under the filters; the chosen run stays chosen while it is listed.
    void reload();
    // Chooses the listed run `runId`; false when it is not listed.
    bool chooseRun(qint64 runId);
    qint64 chosenRun() const { return m_chosen; }
    // "导出": the chosen run's rows as a CSV file the user names.
    bool exportRun();
    // "撤销本次运行": hands the chosen run to the undo, which reads the shop and asks before
    // it writes anything.
    bool undoRun();

    // Why the run cannot be undone; empty when it can.
    static QString undoRefusal(const std::optional<RunRecord> &run);
    static QString notBuiltText() { return NotBuiltText(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillAccounts();
    void onRunChosen();
    void showRows();

    Undo m_undoFn;
    ListView *m_runs;
    ListView *m_rows;
    QComboBox *m_account;
    QComboBox *m_job;
    QPushButton *m_export;
    QPushButton *m_undo;
    QLabel *m_undoReason;
    QLabel *m_count;
    qint64 m_chosen = 0;
};

} // namespace sp
