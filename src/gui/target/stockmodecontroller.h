#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QComboBox;

namespace sp {

// What the stock update box needs of the window.
struct StockModeHost
{
    QComboBox *box = nullptr;          // _UpgradeStock on the target tool bar
    std::function<bool()> jobRunning;  // a job runs: the mode stays as it is
    std::function<void()> modeChanged; // the comparison list follows the new mode
};

// The stock update box _UpgradeStock: full (0) or incremental (1). The mode in force is the
// box's "tag" property, loaded from the stored setting at start; the shown item follows it
// whenever a change is refused or declined.
class StockModeController final : public QObject
{
    Q_OBJECT
public:
    StockModeController(StockModeHost host, QObject *parent);

    // _UpgradeStockClick: the box shows `index`; asks before the mode changes.
    void changeStockMode(int index);

    static QString question();

private:
    StockModeHost m_host;
};

} // namespace sp
