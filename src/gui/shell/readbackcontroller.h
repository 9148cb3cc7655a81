#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;

namespace sp {

class MainWindow;
class UploadRun;
struct UploadReport;

// Shows what the uploads read back after they wrote (the use case reads, this only shows): the
// summary line goes to the status bar and the debug pane, and the rows whose shop value is not
// the one sent are ticked again in the comparison list (once the list the run's end asked for
// has arrived; never a row written as a change).
class ReadBackController final : public QObject
{
    Q_OBJECT
public:
    explicit ReadBackController(MainWindow *window);

    QLabel *summaryLabel() const { return m_summary; }
    // Shows the read-backs of every run of this upload, by hand or by the plan.
    void follow(UploadRun *upload);

signals:
    // A read-back ended, its summary shown and its rows ticked (empty summary: it failed).
    void finished(const QString &summary);

private:
    void onFinished(UploadRun *upload, const UploadReport &report);
    void tick(const QStringList &keys);

    MainWindow *m_window;
    QLabel *m_summary;
};

} // namespace sp
