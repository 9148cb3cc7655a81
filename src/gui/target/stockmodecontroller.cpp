#include "gui/target/stockmodecontroller.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "gui/lists/colourscheme.h"

#include <QComboBox>

namespace sp {

StockModeController::StockModeController(StockModeHost host, QObject *parent)
    : QObject(parent), m_host(std::move(host))
{
    connect(m_host.box, &QComboBox::activated, this, &StockModeController::changeStockMode);
}

QString StockModeController::question()
{
    return QStringLiteral("是否要更改 \"库存更新方式\"?\r\n\r\n"
                          "(提示:1.全量:是指源库存数量直接覆盖更新目标库存数量\r\n"
                          "      2.增量:是指源库存数量累加到目标库存数量并更新\r\n"
                          "             (如果减少库存,源库存数量填负数)");
}

void StockModeController::changeStockMode(int index)
{
    QComboBox *box = m_host.box;
    const int current = box->property("tag").toInt();
    // A running job keeps the mode it started with, and the box must not claim otherwise.
    if (m_host.jobRunning() || index == current) {
        box->setCurrentIndex(current);
        return;
    }
    // A job may have started while the question was open (the sync plan's timer runs on).
    if (!prompter().ask(Prompter::tipCaption(), question(), PromptIcon::Warning) ||
        m_host.jobRunning()) {
        box->setCurrentIndex(current);
        return;
    }
    box->setProperty("tag", index);
    ColourScheme::paintIndexBox(box, index);
    if (!Settings(Database::connection()).setInt(Setting::StockUpdateMode, index))
        prompter().error(QStringLiteral("保存库存更新方式失败,下次启动时将恢复原设定."));
    m_host.modeChanged();
}

} // namespace sp
