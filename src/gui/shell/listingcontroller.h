#pragma once

#include "core/jobs/jobtypes.h"
#include "core/sync/listingjob.h"

#include <QObject>
#include <QString>

namespace sp {

class ListModel;
class MainWindow;
class WarehouseTab;

// The four listing commands on _ProcessPanel2. Delisting (_delisting) and listing (_listing)
// take the ticked rows of the comparison list, planned listing (_planupload) and immediate
// listing (_onsaleUpload) those of the warehouse list. The warning for an empty selection and
// the question (left out while the sync plan runs, except for planned listing), the logged-in
// seller's session, each done row unticked and showing its new state wherever its list has put
// it, and the end of each kind: the comparison list reloaded, the planned listing's message,
// the warehouse list reloaded after immediate listing. _Cancel2 cancels; the answer in flight
// goes to its own rows.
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
    bool fromWarehouse() const;
    ListModel *model() const;
    int rowOf(const QString &key) const;
    void onApplied(const QStringList &keys, const QString &plannedTime);
    void onFinished(const JobEnd &end);

    MainWindow *m_window;
    ListingJob *m_job;
    WarehouseTab *m_warehouse = nullptr;
};

} // namespace sp
