#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace sp {

class UndoRun;

// What an undo needs of the window.
struct UndoHost
{
    std::function<bool()> jobRunning;       // a job runs: no undo starts
    std::function<void()> reloadComparison; // after the undo wrote or failed
};

// "撤销本次运行" from the run history: reads the shop first, then asks with what would be
// written and what is skipped (changed since the run), then writes the before values back as
// a run of its own and reads it back. The end is shown with the skipped rows; the comparison
// list is rebuilt.
class UndoController final : public QObject
{
    Q_OBJECT
public:
    UndoController(UndoHost host, QObject *parent);

    UndoRun *undo() const { return m_undo; }
    // Starts the undo of the run for the logged-in seller: empty when it started, else why
    // not.
    QString start(qint64 runId);
    bool isBusy() const;

    static QString busyText() { return QStringLiteral("有任务正在运行,请稍候再撤销."); }
    static QString questionText(const QString &planText);

signals:
    // The undo is over (written, refused at the question, or failed), its message shown.
    void ended();

private:
    void onPrepared();
    void onFinished(const QString &report);
    void onFailed(const QString &message);

    UndoHost m_host;
    UndoRun *m_undo;
    bool m_active = false;
};

} // namespace sp
