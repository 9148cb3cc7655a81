#include "gui/shell/comparisoncontroller.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/source/association.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/colourscheme.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/sourcearea.h"
#include "gui/target/comparisonfilterbar.h"
#include "gui/target/comparisonview.h"
#include "gui/target/formulatab.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sp {

ComparisonController::ComparisonController(MainWindow *window) : QObject(window), m_window(window)
{
    ObjectArea *area = window->objectArea();
    MainToolbars *bars = window->toolbars();
    m_formulas = new FormulaTab(area->page(), ObjectArea::Formula);
    area->tabLayout(ObjectArea::Formula)->addWidget(m_formulas);
    m_filters = new ComparisonFilterBar(area->filterBar(), area->noShowOnly());

    auto *ignore = requireObject<QCheckBox>(window, QStringLiteral("_chkIgore"));
    auto *noOuterId = requireObject<QCheckBox>(window, QStringLiteral("_chkNoOuter_id"));
    ComparisonHost host;
    host.jobRunning = [window] { return window->jobRunning(); };
    host.enableControl = [window](bool on) { window->EnableControl(on); };
    host.panel = window->progressPanel2();
    host.panelArea = [window] { return window->objectArea()->geometry(); };
    host.association = [bars] { return bars->uniqid()->property("tag").toInt(); };
    // The mode in force, not the item shown while its question is open.
    host.stockUpdate = [bars] {
        return bars->upgradeStock()->property("tag").toInt() == 1 ? StockUpdate::Incremental
                                                                  : StockUpdate::Full;
    };
    host.accounts = [bars] { return bars->users()->currentText(); };
    host.ignoreCheck = [ignore] { return ignore->isChecked(); };
    host.noOuterId = [noOuterId] { return noOuterId->isChecked(); };
    host.appendDebug = [window](const QString &text) {
        if (window->debugLog()->isVisible())
            window->debugLog()->appendText(text);
    };
    m_view = new ComparisonView(area->comparisonList(), m_filters, m_formulas, area->totals(),
                                area->updateLabel(), Database::connection().databaseName(),
                                std::move(host), this);

    connect(m_filters, &ComparisonFilterBar::modeClicked, this, &ComparisonController::modeClicked);
    connect(m_filters, &ComparisonFilterBar::searchRequested, m_view,
            &ComparisonView::reloadWithTrimmedKeyword);
    // Ticking "忽略关联值检查" shows at once what the check held back.
    connect(ignore, &QCheckBox::clicked, m_view, &ComparisonView::reloadWithTrimmedKeyword);
    connect(m_formulas, &FormulaTab::saved, m_view, &ComparisonView::reloadWithTrimmedKeyword);
    connect(requireObject<QAction>(window, QStringLiteral("_RefeshObject")), &QAction::triggered,
            this, &ComparisonController::RefeshObjectClick);
    connect(bars->uniqid(), &QComboBox::activated, this, &ComparisonController::UniqidClick);
    connect(area->page(), &QTabWidget::currentChanged, this,
            &ComparisonController::ObjectPageChange);
    connect(window, &MainWindow::firstShown, this, &ComparisonController::firstShown);
    connect(window, &MainWindow::timerShowFired, m_view, [this] { m_view->reload({}); });
    connect(window, &MainWindow::comparisonReloadRequested, m_view, [this, bars] {
        bars->markUnpairable(Association::choicesWithoutData(Database::connection()));
        m_view->reload({});
    });
    connect(window, &MainWindow::firstShown, this, [bars] {
        bars->markUnpairable(Association::choicesWithoutData(Database::connection()));
    });
}

QString ComparisonController::associationQuestion()
{
    return QStringLiteral("是否要更改\"关联值设定\"?\r\n\r\n(提示:关联值是作为同步的唯一识别标志,"
                          "如源与目标不一致,将不能同步到数据)");
}

void ComparisonController::firstShown()
{
    m_formulas->GetFormula();
    ShowHideObjectOption();
}

void ComparisonController::modeClicked()
{
    // Formulas apply to the source shop only, never to a custom list.
    m_window->objectArea()->page()->setTabEnabled(ObjectArea::Formula,
                                                  !m_filters->customListMode());
    m_view->reloadWithTrimmedKeyword();
}

void ComparisonController::UniqidClick(int index)
{
    QComboBox *box = m_window->toolbars()->uniqid();
    const int current = box->property("tag").toInt();
    if (m_window->jobRunning() || index == current) {
        box->setCurrentIndex(current);
        return;
    }
    if (!prompter().ask(Prompter::tipCaption(), associationQuestion(), PromptIcon::Warning)) {
        box->setCurrentIndex(current);
        return;
    }
    box->setProperty("tag", index);
    ColourScheme::paintIndexBox(box, index);
    m_window->updateAssociationHint();
    if (!Settings(Database::connection()).setInt(Setting::AssociationValue, index))
        prompter().error(QStringLiteral("保存关联值设定失败,下次启动时将恢复原设定."));
    m_view->reloadWithTrimmedKeyword();
}

void ComparisonController::RefeshObjectClick()
{
    if (m_window->progressPanel2()->isVisible())
        return;
    m_view->reload({});
}

void ComparisonController::ObjectPageChange(int index)
{
    QAction *other = requireObject<QAction>(m_window, QStringLiteral("_OtherFunction"));
    other->setEnabled(index == ObjectArea::Comparison);
    if (!m_formulas->isDirty())
        return;
    if (prompter().askYesNo(QStringLiteral("是否保存自定义公式?")))
        m_formulas->SetFormula();
    else
        m_formulas->GetFormula();
    m_view->reloadWithTrimmedKeyword();
}

void ComparisonController::ShowHideObjectOption()
{
    QComboBox *stock = m_window->toolbars()->upgradeStock();
    const StockUpdate mode =
        stock->currentIndex() == 1 ? StockUpdate::Incremental : StockUpdate::Full;
    m_filters->setStockUpdate(mode);
    ObjectArea *area = m_window->objectArea();
    area->page()->setTabText(ObjectArea::Comparison,
                             mode == StockUpdate::Incremental
                                 ? QStringLiteral("目标-店铺宝贝(我的店铺):增量更新")
                                 : QStringLiteral("目标-店铺宝贝(我的店铺)"));
    const QColor colour =
        mode == StockUpdate::Incremental
            ? ColourScheme::indexBoxColour(stock->currentIndex())
            : m_window->sourceArea()->filterBar()->palette().color(QPalette::Window);
    for (QWidget *w : {area->filterBar(), area->page()->widget(ObjectArea::Comparison)}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, colour);
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
}

} // namespace sp
