#include "gui/shell/mainmenu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

namespace sp {

MainMenu::MainMenu(QMainWindow *window) : QObject(window), m_window(window)
{
    QMenuBar *bar = window->menuBar();
    bar->setObjectName(QStringLiteral("_MainMenu"));

    QMenu *file = bar->addMenu(QStringLiteral("文件(&F)"));
    file->setObjectName(QStringLiteral("menuFile"));
    add(file, QStringLiteral("N24"), QStringLiteral("执行同步计划(&G)"));
    add(file, QStringLiteral("N25"), QStringLiteral("设置同步计划(&P)..."));
    m_safetySettings =
        add(file, QStringLiteral("actSafetySettings"), QStringLiteral("安全设置(&S)..."));
    file->addSeparator();
    add(file, QStringLiteral("actAppKey"), QStringLiteral("配置淘宝授权证书(&K)..."));
    file->addSeparator();
    m_exit = add(file, QStringLiteral("actExit"), QStringLiteral("退出(&X)"));

    QMenu *view = bar->addMenu(QStringLiteral("视图(&V)"));
    view->setObjectName(QStringLiteral("menuView"));
    m_showSourceList =
        add(view, QStringLiteral("actShowSourceList"), QStringLiteral("显示源宝贝表列表(&V)"));

    QMenu *op = bar->addMenu(QStringLiteral("操作(&O)"));
    op->setObjectName(QStringLiteral("menuOperate"));
    m_sourceConfig =
        add(op, QStringLiteral("actSourceConfig"), QStringLiteral("配置源下载源(&C)..."));
    m_targetConfig = add(op, QStringLiteral("N17"), QStringLiteral("配置目标店铺下载源"));
    op->addSeparator();
    add(op, QStringLiteral("actDownloadSource"), QStringLiteral("下载源宝贝库存数据(&D)"));
    op->addSeparator();
    add(op, QStringLiteral("actAccounts"), QStringLiteral("店铺帐号管理(&A)"));
    op->addSeparator();
    add(op, QStringLiteral("NDownload"), QStringLiteral("使用源店铺配置下载目标店铺宝贝列表(&I)"))
        ->setEnabled(false);
    add(op, QStringLiteral("N68"), QStringLiteral("使用目标店铺配置下载目标店铺宝贝列表"));
    op->addSeparator();
    add(op, QStringLiteral("NUpload"), QStringLiteral("上传最新库存数量到目标店铺(&U)"))
        ->setEnabled(false);

    QMenu *tools = bar->addMenu(QStringLiteral("工具(&T)"));
    tools->setObjectName(QStringLiteral("menuTools"));
    add(tools, QStringLiteral("actCheckStatistics"),
        QStringLiteral("源与目标宝贝检查统计工具(&C)"));
    add(tools, QStringLiteral("actAssociationCheck"), QStringLiteral("关联值自动检查工具(&O)"));
    m_runHistory = add(tools, QStringLiteral("actRunHistory"), QStringLiteral("运行记录(&R)..."));
    tools->addSeparator();
    m_calculator = add(tools, QStringLiteral("actCalculator"), QStringLiteral("计算器(&C)"));
    tools->addSeparator();
    m_optimize = add(tools, QStringLiteral("actOptimizeDatabase"),
                     QStringLiteral("对本机数据库进行优化..."));
    m_installDriver = add(tools, QStringLiteral("actInstallDriver"),
                          QStringLiteral("安装 SQLCE 动态库(dll) ..."));

    QMenu *help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("menuHelp"));
    m_help = add(help, QStringLiteral("actHelp"), QStringLiteral("联机帮助(&H)"));
    m_webSite = add(help, QStringLiteral("actWebSite"), QStringLiteral("官方网站(&K)"));
    m_feedback = add(help, QStringLiteral("actFeedback"), QStringLiteral("意见反馈(&F)"));
    help->addSeparator();
    m_onlineUpdate = add(help, QStringLiteral("actOnlineUpdate"), QStringLiteral("在线升级(&U)"));
    help->addSeparator();
    m_about = add(help, QStringLiteral("actAbout"), QStringLiteral("关于(&A)..."));
}

QAction *MainMenu::add(QMenu *menu, const QString &name, const QString &caption)
{
    // Parented to the window so findChild<QAction *>(name) finds every entry.
    auto *a = new QAction(caption, m_window);
    a->setObjectName(name);
    menu->addAction(a);
    return a;
}

} // namespace sp
