#pragma once

#include "core/jobs/jobtypes.h"
#include "core/top/topcontext.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;

namespace sp {

class MainWindow;
class ReadBackJob;
class RowJob;
class RunRecorder;

// After each stock or price run the items it wrote are read from the shop again. The rows
// whose shop value is not the one sent are ticked again in the comparison list (once the list
// the run's end asked for has arrived), and the summary line goes to the status bar and the
// debug pane. A run ending while another is read waits its turn.
class ReadBackController final : public QObject
{
    Q_OBJECT
public:
    explicit ReadBackController(MainWindow *window);

    ReadBackJob *job() const { return m_job; }
    QLabel *summaryLabel() const { return m_summary; }
    // Reads back each run of a writing job started by hand, with the context it ran with (the
    // sync plan asks for its own through readRun()).
    void follow(RowJob *job, RunRecorder *recorder);
    // Called with the read-back's end: completed, and the summary or why it did not complete.
    using Done = std::function<void(bool completed, const QString &summary)>;
    // Queues the read-back of `runId`; false when that run has nothing to read (`done` is then
    // never called).
    bool readRun(qint64 runId, const TopContext &context, Done done = {});

signals:
    // A read-back ended, its summary shown and its rows ticked (empty summary: it failed).
    void finished(const QString &summary);

private:
    void startNext();
    void onEnded(const JobEnd &end);
    void tick(const QStringList &keys);

    MainWindow *m_window;
    ReadBackJob *m_job;
    QLabel *m_summary;
    struct Pending
    {
        qint64 runId = 0;
        TopContext context;
        Done done;
    };
    QList<Pending> m_queue;
    Done m_done; // of the read-back under way
};

} // namespace sp
