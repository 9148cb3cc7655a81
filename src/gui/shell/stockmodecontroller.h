#pragma once

#include <QObject>
#include <QString>

namespace sp {

class MainWindow;

// The stock update box _UpgradeStock: full (0) or incremental (1). The mode in force is the
// box's "tag" property, loaded from the stored setting at start; the shown item follows it
// whenever a change is refused or declined.
class StockModeController final : public QObject
{
    Q_OBJECT
public:
    explicit StockModeController(MainWindow *window);

    // _UpgradeStockClick: the box shows `index`; asks before the mode changes.
    void UpgradeStockClick(int index);

    static QString question();

private:
    MainWindow *m_window;
};

} // namespace sp
