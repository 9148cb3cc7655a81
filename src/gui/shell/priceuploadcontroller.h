#pragma once

#include "core/jobs/jobtypes.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace sp {

class MainWindow;
class PriceUploadJob;
class UploadRun;

// "上传更新商品价格" (_updateprice, enabled by the short authorisation only) on _ProcessPanel2,
// bound to the upload use case (UploadRun):
// the ticked comparison rows are taken by key when the job starts; a row is unticked and shows
// its new price only when the shop has taken it. _Cancel2 cancels. At a completed end NM 2
// and _lblObjectUpdate show the start and the comparison list is rebuilt with no keyword.
class PriceUploadController final : public QObject
{
    Q_OBJECT
public:
    explicit PriceUploadController(MainWindow *window);

    PriceUploadJob *job() const;
    UploadRun *run() const { return m_run; }
    // Whether the sync plan is active (its warnings are not shown then); off until it exists.
    void setPlanActive(std::function<bool()> active) { m_planActive = std::move(active); }

    // _updatepriceClick. True when a run started.
    bool UpdatePriceClick();

private:
    int rowOfKey(const QString &key) const;
    void onRowDone(const QString &key);
    void onFinished(const JobEnd &end);

    MainWindow *m_window;
    UploadRun *m_run;
    std::function<bool()> m_planActive;
    QHash<QString, QString> m_newPrices; // by key, of the running job
};

} // namespace sp
