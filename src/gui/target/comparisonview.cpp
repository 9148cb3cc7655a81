#include "gui/target/comparisonview.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/target/comparisonloader.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/target/comparisonfilterbar.h"
#include "gui/target/formulatab.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThreadPool>

namespace sp {

ComparisonView::ComparisonView(ListView *list, ComparisonFilterBar *filters, FormulaTab *formulas,
                               QLabel *totals, QLabel *updateLabel, const QString &databasePath,
                               ComparisonHost host, QObject *parent)
    : QObject(parent), m_list(list), m_filters(filters), m_formulas(formulas), m_totals(totals),
      m_update(updateLabel), m_host(std::move(host)),
      m_loader(new ComparisonLoader(databasePath, this))
{
    // "商品数字ID" and "SKUID" are one pixel wide: there for copying, out of the way.
    m_list->header()->setMinimumSectionSize(0);
    // Image 0 an item of the shop's own, 1 a distribution (is_fenxiao) item.
    m_list->listModel()->setImages({m_list->style()->standardIcon(QStyle::SP_FileIcon),
                                    m_list->style()->standardIcon(QStyle::SP_FileLinkIcon)});
    m_list->setIconSize(QSize(16, 16));
    m_list->listModel()->setForeground([this](const ListRow &row) -> std::optional<QColor> {
        if (ComparisonList::differs(row, m_shown))
            return QColor(255, 0, 0);
        return std::nullopt;
    });
    connect(m_loader, &ComparisonLoader::loaded, this, &ComparisonView::onLoaded);
}

ComparisonView::~ComparisonView() = default;

ComparisonQuery ComparisonView::query(const QString &keyword) const
{
    ComparisonQuery q;
    m_filters->fill(q);
    q.keyword = keyword;
    q.association = m_host.association ? m_host.association() : 0;
    q.stockUpdate = m_host.stockUpdate ? m_host.stockUpdate() : StockUpdate::Full;
    q.accounts = m_host.accounts ? m_host.accounts() : QString();
    q.ignoreCheck = m_host.ignoreCheck && m_host.ignoreCheck();
    q.noOuterId = m_host.noOuterId && m_host.noOuterId();
    q.formulas = m_formulas->settings();
    return q;
}

void ComparisonView::reloadWithTrimmedKeyword()
{
    reload(m_filters->trimmedKeyword());
}

void ComparisonView::reload(const QString &keyword)
{
    if (m_loading != 0 || (m_host.jobRunning && m_host.jobRunning()))
        return;
    m_pending = query(keyword);
    if (m_host.enableControl)
        m_host.enableControl(false);
    if (ProgressPanel *panel = m_host.panel) {
        panel->cancelButton()->hide();
        panel->setCaptionText(QStringLiteral("读取数据中..."));
        if (m_host.panelArea)
            panel->placeOver(m_host.panelArea());
        panel->show();
    }
    // The list is emptied as the load starts, so the old rows and the new ones are never
    // held together; the panel covers it meanwhile.
    release(m_list->listModel()->replaceRows({}));
    // The rows are read on the loader's own connection; the window keeps painting meanwhile.
    m_loading = m_loader->load(m_pending);
}

void ComparisonView::onLoaded(quint64 ticket, std::shared_ptr<ComparisonList::Result> loaded)
{
    const ComparisonList::Result &result = *loaded;
    if (ticket != m_loading)
        return;
    m_loading = 0;
    ListModel *model = m_list->listModel();
    m_shown = m_pending;
    m_failed = result.outcome != ComparisonList::Outcome::Rows;
    switch (result.outcome) {
    case ComparisonList::Outcome::TooManyDuplicates:
        model->clear();
        m_totals->setText(ComparisonList::shownText(0));
        finish();
        prompter().warn(ComparisonList::tooManyDuplicatesText());
        break;
    case ComparisonList::Outcome::Failed:
        model->clear();
        m_totals->setText(ComparisonList::shownText(0));
        if (m_host.appendDebug && !result.statement.isEmpty())
            m_host.appendDebug(result.statement);
        finish();
        prompter().error(QStringLiteral("读取对比列表失败: ") + result.error);
        break;
    case ComparisonList::Outcome::Rows: {
        if (m_host.appendDebug && !result.statement.isEmpty())
            m_host.appendDebug(result.statement);
        const int count = int(result.rows.size());
        // The rows move into the list: the loader keeps no copy.
        release(model->replaceRows(std::move(loaded->rows)));
        m_totals->setText(m_shown.mode == ComparisonMode::All
                              ? ComparisonList::allTotalsText(model->rows())
                              : ComparisonList::shownText(count));
        m_update->setText(QStringLiteral("目标店铺更新时间:") +
                          Settings(Database::connection()).text(Setting::LastTargetUpdate));
        if (!Settings(Database::connection())
                 .setFlag(Setting::HideNonUniqueAssociation, m_shown.uniqueOnly))
            qWarning("could not store the unique-only option");
        finish();
        break;
    }
    }
    emit reloaded();
}

void ComparisonView::release(std::vector<ListRow> rows)
{
    if (rows.empty())
        return;
    // Freeing 100,000 rows of texts takes longer than the reset itself, so it is done off the
    // GUI thread (implicitly shared texts count their users atomically). Only the task holds
    // the rows, so they are freed there whichever thread finishes first.
    auto old = std::make_shared<std::vector<ListRow>>(std::move(rows));
    QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
}

void ComparisonView::finish()
{
    if (ProgressPanel *panel = m_host.panel) {
        panel->hide();
        panel->cancelButton()->show();
    }
    if (m_host.enableControl)
        m_host.enableControl(true);
}

} // namespace sp
