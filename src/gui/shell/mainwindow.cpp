#include "gui/shell/mainwindow.h"

#include "gui/accounts/accountscontroller.h"
#include "gui/accounts/weblogin.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/base/timing.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/shell/processstate.h"
#include "core/shell/programversion.h"
#include "core/shell/tipsfile.h"
#include "core/shell/tipsthread.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/stockuploadjob.h"
#include "gui/accounts/browserpanel.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/colourscheme.h"
#include "gui/lists/listview.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/listingcontroller.h"
#include "gui/shell/mainmenu.h"
#include "gui/shell/mainstatusbar.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/pendingcommands.h"
#include "gui/shell/priceuploadcontroller.h"
#include "gui/shell/readbackcontroller.h"
#include "gui/shell/shellcommands.h"
#include "gui/shell/sourcearea.h"
#include "gui/shell/sourcedownloadcontroller.h"
#include "gui/shell/stockuploadcontroller.h"
#include "gui/shell/syncplancontroller.h"
#include "gui/shell/targetdownloadcontroller.h"
#include "gui/source/addresslistcommands.h"
#include "gui/source/customlistmenu.h"
#include "gui/source/customlisttab.h"
#include "gui/source/sourcelistcontroller.h"
#include "gui/source/sourcelistview.h"
#include "gui/sync/syncconfigcommand.h"
#include "gui/sync/undocontroller.h"
#include "gui/target/comparisoncommands.h"
#include "gui/target/comparisonview.h"
#include "gui/target/stockmodecontroller.h"
#include "gui/target/warehousecontroller.h"
#include "gui/target/warehousetab.h"
#include "gui/tools/checktoolscommands.h"
#include "gui/tools/safetycommands.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace sp {

namespace {

// A stored index setting; a value that is not a valid index falls back to the first entry
// rather than stopping the start.
int storedIndex(IntSetting key, int count)
{
    const int v = Settings(Database::connection()).intValue(key, 0);
    return v >= 0 && v < count ? v : 0;
}

// The comparison list's popup and the target data viewer (also in the "简易统计工具" drop-down).
void attachComparisonCommands(MainWindow *w)
{
    ComparisonCommandsHost host;
    host.window = w;
    host.list = w->objectArea()->comparisonList();
    host.totals = w->objectArea()->totals();
    host.accounts = [w] { return w->toolbars()->users()->currentText(); };
    host.jobRunning = [w] { return w->jobRunning(); };
    host.applyColours = [](QWidget *viewer) { ColourScheme::apply(viewer); };
    auto *commands = new ComparisonCommands(std::move(host), w);
    QObject::connect(requireObject<QAction>(w, QStringLiteral("actToolTargetViewer")),
                     &QAction::triggered, commands, &ComparisonCommands::openViewer);
}

// The custom price and stock tabs of the source area and the popup they share.
void attachCustomLists(MainWindow *w)
{
    CustomListHost host;
    host.jobRunning = [w] { return w->jobRunning(); };
    host.enableControl = [w](bool on) { w->EnableControl(on); };
    host.panel = w->progressPanel1();
    host.panelArea = [w] { return w->sourceArea()->geometry(); };
    host.account = [w] { return w->toolbars()->users()->currentText(); };
    // The comparison showing that list compares with the old rows until it reads it again.
    host.listChanged = [w](CustomListKind kind) {
        const ComparisonMode shown = w->comparison()->view()->shownQuery().mode;
        if (shown ==
            (kind == CustomListKind::Stock ? ComparisonMode::StockList : ComparisonMode::PriceList))
            w->reloadComparisonWithTrimmedKeyword();
    };
    SourceArea *area = w->sourceArea();
    new CustomListMenu(area->page(),
                       new CustomListTab(CustomListKind::Price, area->priceList(), host, area),
                       new CustomListTab(CustomListKind::Stock, area->stockList(), host, area));
}

} // namespace

MainWindow::MainWindow(const QString &programFile, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TfrmMain"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    loadProcessSettings(programFile);

    m_menu = new MainMenu(this);
    m_toolbars = new MainToolbars(this);
    buildLayout();
    buildHiddenKeyBar();
    m_status = new MainStatusBar(statusBar());
    m_status->setVersion(processState().programVersion);
    m_commands = new ShellCommands(this);

    setWindowTitle(processState().captionText());
    ColourScheme::apply(this);
    connectCommands();
    // The warehouse tab's fields must exist before the login lists them.
    attachWarehouse();
    m_accounts = new AccountsController(accountWidgets(), this);
    connect(m_accounts, &AccountsController::comparisonReloadRequested, this,
            &MainWindow::comparisonReloadRequested);
    connect(this, &MainWindow::timerShowFired, m_accounts, &AccountsController::GetUserList);
    m_addressLists =
        new AddressListCommands({{m_toolbars->sourceConfigAction(), m_menu->sourceConfigAction()},
                                 {m_toolbars->targetConfigAction(), m_menu->targetConfigAction()},
                                 this,
                                 [this] { return jobRunning(); }},
                                m_accounts, this);
    m_sourceList = createSourceList();
    m_sourceDownload = new SourceDownloadController(this);
    m_comparison = new ComparisonController(this);
    m_targetDownload = new TargetDownloadController(this);
    m_stockUpload = new StockUploadController(this);
    connect(m_targetDownload, &TargetDownloadController::targetChanged, this,
            [this] { reloadComparison({}); });
    auto *priceUpload = new PriceUploadController(this);
    new ListingController(this, ListingKind::Delisting);
    new ListingController(this, ListingKind::Listing);
    new ListingController(this, ListingKind::Planned);
    new ListingController(this, ListingKind::Immediate);
    attachComparisonCommands(this);
    attachCustomLists(this);
    new StockModeController({m_toolbars->upgradeStock(), [this] { return jobRunning(); },
                             [this] {
                                 m_comparison->ShowHideObjectOption();
                                 reloadComparisonWithTrimmedKeyword();
                             }},
                            this);
    m_syncPlan = new SyncPlanController(this);
    new SyncConfigCommand(
        requireObject<QAction>(this, QStringLiteral("N25")), [this] { return jobRunning(); }, this);
    new CheckToolsCommands(
        {[this] { return m_comparison->view()->query({}); }, &ColourScheme::apply}, this);
    auto *readBack = new ReadBackController(this);
    readBack->follow(m_stockUpload->run());
    readBack->follow(priceUpload->run());
    new SafetyCommands(
        this, m_menu->safetySettingsAction(), m_menu->runHistoryAction(),
        new UndoController(
            {[this] { return jobRunning(); }, [this] { reloadComparison(QString()); }}, this));
    // A renamed entry must not slip out of the list unnoticed.
    const QStringList missing = PendingCommands::apply(this);
    if (!missing.isEmpty())
        qFatal("'%s' has no pending command named %s", qPrintable(objectName()),
               qPrintable(missing.join(QStringLiteral(", "))));

    m_timerShow.setSingleShot(true);
    m_timerShow.setInterval(Timing::ms(200));
    connect(&m_timerShow, &QTimer::timeout, this, &MainWindow::onTimerShow);
    m_timerEncoder.setSingleShot(true);
    m_timerEncoder.setInterval(Timing::ms(1000));
    connect(&m_timerEncoder, &QTimer::timeout, this, &MainWindow::onTimerEncoder);
}

MainWindow::~MainWindow() = default;

void MainWindow::loadProcessSettings(const QString &programFile)
{
    ProcessState &s = processState();
    s.programDisplayName = ProcessState::displayNameText();
    s.programVersion = ProgramVersion::read(
        programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile);
    s.programFolder = appConfig().programFolder;
    m_appKeyNotice = s.loadAppKey(Database::connection(), appConfig());
}

void MainWindow::buildLayout()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("_Central"));
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(m_toolbars->sourceToolbar());
    m_source = new SourceArea(central);
    layout->addWidget(m_source);
    m_object = new ObjectArea(m_toolbars->objectToolbar(), central);
    layout->addWidget(m_object, 1);
    m_debug = new DebugLog(central);
    layout->addWidget(m_debug);

    // Floating panels over the areas.
    m_progress1 =
        new ProgressPanel(QStringLiteral("_ProcessPanel1"), QStringLiteral("_lblCaption1"),
                          QStringLiteral("lblTry"), QStringLiteral("_Cancel1"), central);
    m_progress2 =
        new ProgressPanel(QStringLiteral("_ProcessPanel2"), QStringLiteral("_lblCaption2"),
                          QStringLiteral("lblTry2"), QStringLiteral("_Cancel2"), central);
    m_browser1 = new BrowserPanel(QStringLiteral("_PanelWebBrowser1"),
                                  QStringLiteral("_WebBrowser"), true, central);
    m_browser2 = new BrowserPanel(QStringLiteral("_PanelWebBrowser2"),
                                  QStringLiteral("_WebBrowserFrame"), false, central);
    m_browser1->sendToBack();
    m_browser2->sendToBack();
}

void MainWindow::buildHiddenKeyBar()
{
    // The built-in application key and secret live in two hidden edits, as the key dialog
    // and the "use defaults" path read them from there.
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("_HiddenToolbar"));
    m_appKeyEdit = new QLineEdit(appConfig().defaultAppKey, bar);
    m_appKeyEdit->setObjectName(QStringLiteral("_AppKey"));
    m_appSecretEdit = new QLineEdit(appConfig().defaultAppSecret, bar);
    m_appSecretEdit->setObjectName(QStringLiteral("_AppSecret"));
    m_appSecretEdit->setEchoMode(QLineEdit::Password);
    bar->addWidget(m_appKeyEdit);
    bar->addWidget(m_appSecretEdit);
    bar->hide();
}

void MainWindow::attachWarehouse()
{
    WarehouseHost host;
    host.jobRunning = [this] { return jobRunning(); };
    host.panel = m_progress2;
    host.accounts = [this] { return m_toolbars->users()->currentText(); };
    auto *tab =
        new WarehouseTab(m_object->tabLayout(ObjectArea::Warehouse), m_object->warehouseList(),
                         m_object->warehouseTotals(), m_object->nowDatetime(), m_object->endTime(),
                         std::move(host), this);
    auto *warehouse =
        new WarehouseController(tab, {this, m_progress2, [this] { return jobRunning(); }}, this);
    connect(m_object->page(), &QTabWidget::currentChanged, warehouse, [warehouse](int index) {
        if (index == ObjectArea::Warehouse)
            warehouse->tabShown();
    });
}

SourceListController *MainWindow::createSourceList()
{
    SourceListView *view = m_source->sourceView();
    SourceListHost host;
    host.jobRunning = [this] { return jobRunning(); };
    host.enableControl = [this](bool on) { EnableControl(on); };
    host.panel = progressPanel1();
    host.panelArea = [this] { return m_source->geometry(); };
    // _Uniqid's command belongs to the comparison view; its index is what the user chose.
    host.association = [this] { return m_toolbars->uniqid()->currentIndex(); };
    view->setHost(std::move(host));
    auto *list = new SourceListController(
        {view, m_toolbars->showSourceAction(), m_menu->showSourceListAction(),
         m_toolbars->refreshSourceAction(), [this] { return jobRunning(); },
         [this](bool show) {
             if (show)
                 m_source->expand(319);
             else
                 m_source->collapse();
         }},
        this);
    connect(this, &MainWindow::timerShowFired, list, &SourceListController::loadAfterStart);
    return list;
}

void MainWindow::connectCommands()
{
    ShellCommands *c = m_commands;
    connect(m_menu->exitAction(), &QAction::triggered, c, &ShellCommands::exitProgram);
    connect(m_menu->calculatorAction(), &QAction::triggered, c, &ShellCommands::openCalculator);
    connect(m_menu->helpAction(), &QAction::triggered, c, &ShellCommands::openHelp);
    connect(m_menu->webSiteAction(), &QAction::triggered, c, &ShellCommands::openWebSite);
    connect(m_menu->feedbackAction(), &QAction::triggered, c, &ShellCommands::openFeedback);
    connect(m_menu->aboutAction(), &QAction::triggered, c, &ShellCommands::showAbout);
    connect(m_menu->onlineUpdateAction(), &QAction::triggered, c, &ShellCommands::onlineUpdate);
    connect(m_toolbars->onlineUpdateAction(), &QAction::triggered, c, &ShellCommands::onlineUpdate);
    connect(m_menu->optimizeAction(), &QAction::triggered, c, &ShellCommands::optimizeDatabase);
    connect(m_menu->installDriverAction(), &QAction::triggered, c, &ShellCommands::installDriver);
    connect(c, &ShellCommands::quitRequested, this, &QWidget::close);
    connect(m_browser1, &BrowserPanel::closeClicked, this, &MainWindow::closeBrowserPanel);

    auto *debugKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I), this);
    debugKey->setObjectName(QStringLiteral("debugShortcut"));
    connect(debugKey, &QShortcut::activated, m_debug, &DebugLog::toggle);
}

AccountWidgets MainWindow::accountWidgets()
{
    AccountWidgets w;
    w.window = this;
    w.users = m_toolbars->users();
    w.login = requireObject<QAction>(this, QStringLiteral("_Login"));
    w.userGrade = requireObject<QAction>(this, QStringLiteral("_UserGrade"));
    w.updatePrice = requireObject<QAction>(this, QStringLiteral("_updateprice"));
    w.accountAdmin = {requireObject<QAction>(this, QStringLiteral("_AccountAdmin")),
                      requireObject<QAction>(this, QStringLiteral("actAccounts"))};
    w.appKey = requireObject<QAction>(this, QStringLiteral("actAppKey"));
    w.checkLogin = requireObject<QCheckBox>(this, QStringLiteral("chkLogin"));
    for (const QString &name : WebLogin::loginDependentNames()) {
        // The commands are tool buttons and menu entries, the warehouse fields are widgets.
        if (auto *action = findChild<QAction *>(name))
            w.loginActions << action;
        else
            w.loginWidgets << requireObject<QWidget>(this, name);
    }
    w.mainBrowser = m_browser1;
    w.frameBrowser = m_browser2;
    w.progressPanel = m_progress2;
    w.progressCaption = m_progress2->caption();
    w.progressCancel = m_progress2->cancelButton();
    w.comparisonList = m_object->comparisonList();
    w.jobRunning = [this] { return jobRunning(); };
    w.appendDebug = [this](const QString &text) {
        if (m_debug->isVisible())
            m_debug->appendText(text);
    };
    return w;
}

void MainWindow::EnableControl(bool enabled)
{
    m_object->page()->setEnabled(enabled);
    m_source->page()->setEnabled(enabled);
    m_toolbars->objectToolbar()->setEnabled(enabled);
    m_toolbars->sourceToolbar()->setEnabled(enabled);
}

bool MainWindow::jobRunning() const
{
    return m_progress1->isVisible() || m_progress2->isVisible();
}

void MainWindow::reloadComparison(const QString &keyword)
{
    m_comparison->view()->reload(keyword);
}

void MainWindow::reloadComparisonWithTrimmedKeyword()
{
    m_comparison->view()->reloadWithTrimmedKeyword();
}

void MainWindow::updateAssociationHint()
{
    m_status->setTipsText(QStringLiteral("注意事项:\"") + m_toolbars->uniqid()->currentText() +
                          QStringLiteral("\" 作为同步的关联值,如源与目标不一致,将不能同步到数据."));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        firstShow();
    }
}

void MainWindow::firstShow()
{
    const QSqlDatabase db = Database::connection();
    m_object->noShowOnly()->setChecked(Database::hideNonUniqueAtOpen());
    m_object->nowDatetime()->setDateTime(QDateTime(QDate::currentDate(), QTime(8, 0, 0)));
    m_object->endTime()->setTime(QTime(22, 0));

    m_browser1->sendToBack();
    m_browser2->sendToBack();
    m_source->collapse();
    m_source->page()->setCurrentIndex(0);
    m_object->page()->setCurrentIndex(0);

    const Settings settings(db);
    settings.ensure(Setting::EasySku);
    m_source->easySku()->setChecked(settings.flag(Setting::EasySku));

    QComboBox *uniqid = m_toolbars->uniqid();
    const int association = storedIndex(Setting::AssociationValue, uniqid->count());
    uniqid->setCurrentIndex(association);
    uniqid->setProperty("tag", association);
    ColourScheme::paintIndexBox(uniqid, association);
    QComboBox *stock = m_toolbars->upgradeStock();
    const int stockMode = storedIndex(Setting::StockUpdateMode, stock->count());
    stock->setCurrentIndex(stockMode);
    stock->setProperty("tag", stockMode);
    ColourScheme::paintIndexBox(stock, stockMode);
    updateAssociationHint();

    emit firstShown();
    m_timerShow.start();
    m_timerEncoder.start();
    // Once the window stands: every signed call would fail until the secret is typed again.
    if (!m_appKeyNotice.isEmpty())
        QTimer::singleShot(0, this, [this] { prompter().warn(m_appKeyNotice); });
}

void MainWindow::onTimerShow()
{
    m_timerShow.stop();
    if (!m_source->sourceList()->isVisible())
        m_source->updateLabel()->setText(
            QStringLiteral("更新时间:") +
            Settings(Database::connection()).text(Setting::LastSourceDownload));
    emit timerShowFired();
}

void MainWindow::onTimerEncoder()
{
    m_timerEncoder.stop();
    // The data folder is the one place the program may write; the program's folder may not be.
    const QString tips = appConfig().dataFolder + TipsFile::tipsFileName();
    if (!m_tips) {
        m_tips = new TipsThread(appConfig().tipsUrl(), appConfig().dataFolder, this);
        m_tips->setObjectName(QStringLiteral("_TipsThread"));
        // A first start has no file of an earlier run: show the fetched text when it is in.
        connect(m_tips, &TipsThread::tipsWritten, this, [this, tips] { m_status->loadTips(tips); });
        m_tips->start();
    }
    // The file of an earlier run: the thread is still in its wait.
    m_status->loadTips(tips);
}

void MainWindow::closeBrowserPanel()
{
    m_browser1->sendToBack();
    m_browser1->setHeights(313, 269);
    emit comparisonReloadRequested();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_browser1 && centralWidget())
        m_browser1->centreIn(centralWidget()->size());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing ends the program at once; running jobs are not waited for.
    event->accept();
    emit closed();
}

} // namespace sp
