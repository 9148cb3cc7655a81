#include "gui/shell/sourcelistcontroller.h"

#include "core/base/objectlookup.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"
#include "gui/jobs/progresspanel.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/sourcearea.h"
#include "gui/source/sourcelistview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>

namespace sp {

namespace {

// The button's image number in the main window's image list, and the icon standing for it.
constexpr int kShowImage = 9;
constexpr int kHideImage = 10;

} // namespace

SourceListController::SourceListController(MainWindow *window)
    : QObject(window), m_window(window), m_view(window->sourceArea()->sourceView()),
      m_showButton(requireObject<QAction>(window, QStringLiteral("_ShowSource"))),
      m_showEntry(requireObject<QAction>(window, QStringLiteral("actShowSourceList"))),
      m_refresh(requireObject<QAction>(window, QStringLiteral("_refresh")))
{
    SourceListHost host;
    host.jobRunning = [window] { return window->jobRunning(); };
    host.enableControl = [window](bool on) { window->EnableControl(on); };
    host.panel = window->progressPanel1();
    host.panelArea = [window] { return window->sourceArea()->geometry(); };
    // _Uniqid's command belongs to the comparison view; its index is what the user chose.
    host.association = [window] { return window->toolbars()->uniqid()->currentIndex(); };
    m_view->setHost(std::move(host));

    m_showButton->setProperty("imageIndex", kShowImage);
    m_showButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowDown));
    m_refresh->setEnabled(false);
    connect(m_showButton, &QAction::triggered, this, &SourceListController::toggleShown);
    connect(m_showEntry, &QAction::triggered, this, &SourceListController::toggleShown);
    connect(m_refresh, &QAction::triggered, this, &SourceListController::refresh);
    connect(m_view->easySku(), &QCheckBox::clicked, this, &SourceListController::storeEasySku);
    connect(window, &MainWindow::timerShowFired, this, &SourceListController::timerShow);
    // The custom price and stock lists have no button of their own that opens the area: their
    // tab does, and the source item tab gives the area back to the state its button set.
    connect(window->sourceArea()->page(), &QTabWidget::currentChanged, this, [this](int index) {
        if (index != 0)
            m_window->sourceArea()->expand(319);
        else if (!m_view->isListShown())
            m_window->sourceArea()->collapse();
    });
}

bool SourceListController::isListShown() const
{
    return m_view->isListShown();
}

void SourceListController::reload()
{
    m_view->GetData_TB_Source({});
}

void SourceListController::refreshTotals()
{
    m_view->GetTotal_Source();
}

void SourceListController::toggleShown()
{
    if (m_window->jobRunning())
        return;
    const bool show = !m_view->isListShown();
    m_view->setListShown(show);
    const QString caption = show ? hideCaption() : showCaption();
    m_showButton->setText(caption);
    m_showEntry->setText(caption);
    m_showButton->setProperty("imageIndex", show ? kHideImage : kShowImage);
    m_showButton->setIcon(
        QApplication::style()->standardIcon(show ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    if (show) {
        m_window->sourceArea()->expand(319);
        m_view->search();
    } else {
        m_window->sourceArea()->collapse();
        m_view->GetTotal_Source();
    }
    m_refresh->setEnabled(show);
}

void SourceListController::refresh()
{
    if (m_window->jobRunning())
        return;
    reload();
}

void SourceListController::storeEasySku(bool on)
{
    if (!Settings(Database::connection()).setFlag(Setting::EasySku, on))
        prompter().error(QStringLiteral("保存设置失败: 简易SKU(尺码)"));
}

void SourceListController::timerShow()
{
    if (m_view->isListShown())
        m_view->search();
    m_view->GetTotal_Source();
}

} // namespace sp
