#pragma once

#include "core/target/comparison.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace sp {

class ComparisonFilterBar;
class ComparisonLoader;
class FormulaTab;
class ListView;
class ProgressPanel;

// What the comparison list needs of the main window.
struct ComparisonHost
{
    std::function<bool()> jobRunning;        // either progress panel shows
    std::function<void(bool)> enableControl; // EnableControl
    ProgressPanel *panel = nullptr;          // _ProcessPanel2, shown while the list loads
    std::function<QRect()> panelArea;        // the target area, in the panel's parent
    std::function<int()> association;        // the association value's current choice
    std::function<StockUpdate()> stockUpdate;
    std::function<QString()> accounts; // the account box text
    std::function<bool()> ignoreCheck; // _chkIgore
    std::function<bool()> noOuterId;   // _chkNoOuter_id
    std::function<void(const QString &)> appendDebug;
};

// The comparison list _RzListViewTo (GetData_TB_Object): builds the query from the filter bar,
// the formula tab and the window's boxes, has the rows read off the GUI thread while
// _ProcessPanel2 says "读取数据中...", and puts them into the list in one go with their ticks,
// red font, totals and the target's update time.
class ComparisonView final : public QObject
{
    Q_OBJECT
public:
    ComparisonView(ListView *list, ComparisonFilterBar *filters, FormulaTab *formulas,
                   QLabel *totals, QLabel *updateLabel, const QString &databasePath,
                   ComparisonHost host, QObject *parent = nullptr);
    ~ComparisonView() override;

    // The query the controls stand for, with this keyword.
    ComparisonQuery query(const QString &keyword) const;
    // The query of the rows the list shows.
    const ComparisonQuery &shownQuery() const { return m_shown; }

    // GetData_TB_Object: rebuilds the list. Does nothing while a progress panel shows, so a
    // job's end reloads after hiding its panel. The rows arrive later: reloaded() says when.
    void reload(const QString &keyword);
    // With the keyword box text, trimmed (filters, options, association change).
    void reloadWithTrimmedKeyword();
    bool isLoading() const { return m_loading != 0; }
    // The last rebuild was refused or failed: the list is empty for that reason.
    bool lastLoadFailed() const { return m_failed; }

    ListView *list() const { return m_list; }

signals:
    // A rebuild ended: the list holds its new rows, or is empty after a refusal or failure.
    void reloaded();

private:
    void onLoaded(quint64 ticket, std::shared_ptr<ComparisonList::Result> loaded);
    void finish();
    static void release(std::vector<ListRow> rows);

    ListView *m_list;
    ComparisonFilterBar *m_filters;
    FormulaTab *m_formulas;
    QLabel *m_totals;
    QLabel *m_update;
    ComparisonHost m_host;
    ComparisonLoader *m_loader;
    ComparisonQuery m_pending;
    bool m_failed = false;
    ComparisonQuery m_shown;
    quint64 m_loading = 0;
};

} // namespace sp
