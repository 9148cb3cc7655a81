#include "gui/source/sourcelistcontroller.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "gui/source/sourcelistview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QStyle>

namespace sp {

namespace {

// The button's image number in the main window's image list, and the icon standing for it.
constexpr int kShowImage = 9;
constexpr int kHideImage = 10;

} // namespace

SourceListController::SourceListController(SourceListControls controls, QObject *parent)
    : QObject(parent), m_controls(std::move(controls)), m_view(m_controls.view),
      m_showButton(m_controls.showButton), m_showEntry(m_controls.showEntry),
      m_refresh(m_controls.refresh)
{
    m_showButton->setProperty("imageIndex", kShowImage);
    m_showButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowDown));
    m_refresh->setEnabled(false);
    connect(m_showButton, &QAction::triggered, this, &SourceListController::toggleShown);
    connect(m_showEntry, &QAction::triggered, this, &SourceListController::toggleShown);
    connect(m_refresh, &QAction::triggered, this, &SourceListController::refresh);
    connect(m_view->easySku(), &QCheckBox::clicked, this, &SourceListController::storeEasySku);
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
    if (m_controls.jobRunning())
        return;
    const bool show = !m_view->isListShown();
    m_view->setListShown(show);
    const QString caption = show ? hideCaption() : showCaption();
    m_showButton->setText(caption);
    m_showEntry->setText(caption);
    m_showButton->setProperty("imageIndex", show ? kHideImage : kShowImage);
    m_showButton->setIcon(
        QApplication::style()->standardIcon(show ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    m_controls.showArea(show);
    if (show)
        m_view->search();
    else
        m_view->GetTotal_Source();
    m_refresh->setEnabled(show);
}

void SourceListController::refresh()
{
    if (m_controls.jobRunning())
        return;
    reload();
}

void SourceListController::storeEasySku(bool on)
{
    if (!Settings(Database::connection()).setFlag(Setting::EasySku, on))
        prompter().error(QStringLiteral("保存设置失败: 简易SKU(尺码)"));
}

void SourceListController::loadAfterStart()
{
    if (m_view->isListShown())
        m_view->search();
    m_view->GetTotal_Source();
}

} // namespace sp
