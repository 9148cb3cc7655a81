#pragma once

#include "core/jobs/jobtypes.h"
#include "core/sync/listingjob.h"

#include <QObject>
#include <QString>

namespace sp {

class MainWindow;

// Delisting (_delisting) or listing (_listing) of the ticked rows of the comparison list, on
// _ProcessPanel2: the warning for an empty selection and the question (both left out while
// the sync plan runs), the logged-in seller's session, each done row unticked and showing its
// new state wherever the list has put it, and at the end the done caption and the list
// reloaded with an empty keyword. _Cancel2 cancels; the answer in flight goes to its own rows.
class ListingController final : public QObject
{
    Q_OBJECT
public:
    ListingController(MainWindow *window, ListingKind kind);

    ListingJob *job() const { return m_job; }
    // True when a run started.
    bool Click();

signals:
    // A run ended (after the panel is hidden and the message shown).
    void finished(const sp::JobEnd &end);

private:
    int rowOf(const QString &key) const;
    void onApplied(const QStringList &keys);
    void onFinished(const JobEnd &end);

    MainWindow *m_window;
    ListingJob *m_job;
};

} // namespace sp
