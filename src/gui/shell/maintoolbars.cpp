#include "gui/shell/maintoolbars.h"

#include "core/source/association.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QToolBar>
#include <QToolButton>

namespace sp {

namespace {

QMenu *dropDown(QToolBar *bar, QAction *button, const QString &menuName, QWidget *owner)
{
    auto *menu = new QMenu(owner);
    menu->setObjectName(menuName);
    button->setMenu(menu);
    if (auto *tb = qobject_cast<QToolButton *>(bar->widgetForAction(button)))
        tb->setPopupMode(QToolButton::MenuButtonPopup);
    return menu;
}

QAction *addMenuItem(QMenu *menu, const QString &name, const QString &caption, QWidget *owner)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(name);
    menu->addAction(a);
    return a;
}

QComboBox *addBox(QToolBar *bar, const QString &label, const QString &name,
                  const QStringList &items, int width)
{
    bar->addWidget(new QLabel(label, bar));
    auto *box = new QComboBox(bar);
    box->setObjectName(name);
    box->addItems(items);
    box->setMinimumWidth(width);
    bar->addWidget(box);
    return box;
}

} // namespace

MainToolbars::MainToolbars(QWidget *window)
    : QObject(window), m_window(window), m_object(new QToolBar(window)),
      m_source(new QToolBar(window))
{
    buildObjectToolbar();
    buildSourceToolbar();
}

QStringList MainToolbars::associationValues()
{
    return Association::names();
}

QString MainToolbars::unpairableTip()
{
    return QStringLiteral("当前源宝贝数据中没有这个关联值所需的编码,无法配对");
}

void MainToolbars::markUnpairable(const QList<int> &choices)
{
    const QColor grey = m_uniqid->palette().color(QPalette::Disabled, QPalette::Text);
    for (int i = 0; i < m_uniqid->count(); ++i) {
        const bool mark = choices.contains(i);
        m_uniqid->setItemData(i, mark ? QVariant(unpairableTip()) : QVariant(), Qt::ToolTipRole);
        m_uniqid->setItemData(i, mark ? QVariant(grey) : QVariant(), Qt::ForegroundRole);
    }
}

QAction *MainToolbars::add(QToolBar *bar, const QString &name, const QString &caption)
{
    auto *a = new QAction(caption, m_window);
    a->setObjectName(name);
    bar->addAction(a);
    if (QWidget *w = bar->widgetForAction(a))
        w->setObjectName(name + QStringLiteral("Button"));
    return a;
}

void MainToolbars::buildObjectToolbar()
{
    m_object->setObjectName(QStringLiteral("_ObjectToolbar"));
    m_object->setToolButtonStyle(Qt::ToolButtonTextOnly);
    add(m_object, QStringLiteral("_AccountAdmin"), QStringLiteral("帐号管理"));
    add(m_object, QStringLiteral("_Login"), QStringLiteral("登录"));
    m_targetConfig =
        add(m_object, QStringLiteral("_ObjectConfig"), QStringLiteral("配置目标下载源(我的店铺)"));
    QAction *download =
        add(m_object, QStringLiteral("_DownloadGroup"), QStringLiteral("下载目标店铺宝贝数据"));
    QMenu *downloads = dropDown(m_object, download, QStringLiteral("_PopupMenuDownload"), m_window);
    addMenuItem(downloads, QStringLiteral("_Download"),
                QStringLiteral("使用源店铺配置下载目标店铺宝贝列表"), m_window)
        ->setEnabled(false);
    addMenuItem(downloads, QStringLiteral("N62"),
                QStringLiteral("使用目标店铺配置下载目标店铺宝贝列表"), m_window);
    add(m_object, QStringLiteral("_Upload"), QStringLiteral("上传最新库存到目标店铺"))
        ->setEnabled(false);
    add(m_object, QStringLiteral("_RefeshObject"), QStringLiteral("刷新"));
    QAction *other = add(m_object, QStringLiteral("_OtherFunction"), QStringLiteral("其他功能"));
    QMenu *others = dropDown(m_object, other, QStringLiteral("_PopupMenuOther"), m_window);
    if (auto *tb = qobject_cast<QToolButton *>(m_object->widgetForAction(other)))
        tb->setPopupMode(QToolButton::InstantPopup);
    // Commands that need a logged-in account start disabled.
    addMenuItem(others, QStringLiteral("_delisting"), QStringLiteral("执行商品下架         "),
                m_window)
        ->setEnabled(false);
    addMenuItem(others, QStringLiteral("_listing"), QStringLiteral("执行商品上架"), m_window)
        ->setEnabled(false);
    addMenuItem(others, QStringLiteral("_UserGrade"), QStringLiteral("获取短授权"), m_window)
        ->setEnabled(false);
    addMenuItem(others, QStringLiteral("_updateprice"), QStringLiteral("上传更新商品价格"),
                m_window)
        ->setEnabled(false);
    m_object->addSeparator();
    m_users = addBox(m_object, QStringLiteral(" 帐号:"), QStringLiteral("_users"), {}, 120);
    m_uniqid = addBox(m_object, QStringLiteral("关联值:"), QStringLiteral("_Uniqid"),
                      associationValues(), 200);
    m_upgradeStock = addBox(m_object, QStringLiteral("库存更新:"), QStringLiteral("_UpgradeStock"),
                            {QStringLiteral("1.全量"), QStringLiteral("2.增量")}, 80);
}

void MainToolbars::buildSourceToolbar()
{
    m_source->setObjectName(QStringLiteral("_SourceToolbar"));
    m_source->setWindowTitle(QStringLiteral("下载宝贝库存"));
    m_source->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_showSource = add(m_source, QStringLiteral("_ShowSource"), QStringLiteral("显示源宝贝列表"));
    m_sourceConfig =
        add(m_source, QStringLiteral("_FromDownload"), QStringLiteral("配置源下载源(对方店铺)"));
    add(m_source, QStringLiteral("_DownloadSource"), QStringLiteral("下载源宝贝库存数据"));
    m_refreshSource = add(m_source, QStringLiteral("_refresh"), QStringLiteral("刷新"));
    m_refreshSource->setEnabled(false);
    QAction *stats = add(m_source, QStringLiteral("_SimpleTools"), QStringLiteral("简易统计工具"));
    QMenu *tools = dropDown(m_source, stats, QStringLiteral("_PopupMenuTools"), m_window);
    if (auto *tb = qobject_cast<QToolButton *>(m_source->widgetForAction(stats)))
        tb->setPopupMode(QToolButton::InstantPopup);
    addMenuItem(tools, QStringLiteral("actToolCheckStatistics"),
                QStringLiteral("源与目标宝贝检查统计工具"), m_window);
    addMenuItem(tools, QStringLiteral("actToolAssociationCheck"),
                QStringLiteral("关联值自动检查工具"), m_window);
    addMenuItem(tools, QStringLiteral("actToolTargetViewer"),
                QStringLiteral("查看目标店铺当前用户所有已下载的数据"), m_window);
    m_onlineUpdate = add(m_source, QStringLiteral("_OnlineUpdate"), QStringLiteral("在线升级"));
}

} // namespace sp
