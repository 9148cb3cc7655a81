#pragma once

#include "core/jobs/jobtypes.h"

#include <QObject>

#include <functional>

class QWidget;

namespace sp {

class ProgressPanel;
class WarehouseDownloadJob;
class WarehouseTab;

// What the warehouse download needs of the window.
struct WarehouseDownloadHost
{
    QWidget *window = nullptr;      // the progress panel centres over it
    ProgressPanel *panel = nullptr; // _ProcessPanel2
    std::function<bool()> jobRunning;
};

// The download side of the warehouse tab: runs the download of one page on _ProcessPanel2,
// and reloads the list when the tab is shown.
class WarehouseController final : public QObject
{
    Q_OBJECT
public:
    WarehouseController(WarehouseTab *tab, WarehouseDownloadHost host, QObject *parent);

    WarehouseTab *tab() const { return m_tab; }
    WarehouseDownloadJob *downloadJob() const { return m_job; }

    // _inventoryClick: asks, then downloads the page the download bar names. True when a run
    // started.
    bool downloadPage();
    // The tab came to the front: its list as stored, unless a job runs.
    void tabShown();

private:
    void onFinished(const JobEnd &end);

    WarehouseTab *m_tab;
    WarehouseDownloadHost m_host;
    WarehouseDownloadJob *m_job;
};

} // namespace sp
