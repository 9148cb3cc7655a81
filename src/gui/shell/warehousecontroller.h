#pragma once

#include "core/jobs/jobtypes.h"

#include <QObject>

namespace sp {

class MainWindow;
class WarehouseDownloadJob;
class WarehouseTab;

// The main window's side of the warehouse tab: builds the tab's controls, runs the download
// of one page on _ProcessPanel2, and reloads the list when the tab is shown.
class WarehouseController final : public QObject
{
    Q_OBJECT
public:
    explicit WarehouseController(MainWindow *window);

    WarehouseTab *tab() const { return m_tab; }
    WarehouseDownloadJob *downloadJob() const { return m_job; }

    // _inventoryClick: asks, then downloads the page the download bar names. True when a run
    // started.
    bool inventoryClick();

private:
    void onFinished(const JobEnd &end);

    MainWindow *m_window;
    WarehouseTab *m_tab;
    WarehouseDownloadJob *m_job;
};

} // namespace sp
