#include "gui/source/addresslistdialog.h"

#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/jobs/jobestimate.h"
#include "core/jobs/jobtypes.h"
#include "core/source/addressgroups.h"
#include "core/source/onsalejob.h"
#include "gui/jobs/estimatequestion.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/source/addressrowcommands.h"
#include "gui/source/addressselection.h"
#include "gui/source/groupfilterbox.h"
#include "gui/source/merchantcodecommands.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace sp {

namespace {

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Enter in the keyword box searches; no button may take it as the dialog's default.
    b->setAutoDefault(false);
    return b;
}

} // namespace

AddressListDialog::AddressListDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_prompter(prompter), m_onSale(new OnSaleJob(this))
{
    setObjectName(QStringLiteral("TfrmFromDownload"));
    resize(900, 560);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_main = new QWidget(this);
    m_main->setObjectName(QStringLiteral("_MainPanel"));
    auto *layout = new QVBoxLayout(m_main);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    outer->addWidget(m_main, 1);

    buildToolbar();
    layout->addWidget(findChild<QToolBar *>(QStringLiteral("_ToolBar")));
    buildFilterBar();
    layout->addWidget(findChild<QWidget *>(QStringLiteral("_FilterBar")));

    m_list = new ListView(QStringLiteral("_RzListView"), m_main);
    m_list->listModel()->setCheckable(true);
    m_list->setSortRule(SortRule::Text);
    // Sub-item 5 (the row key) has no column.
    m_list->setColumns({{QStringLiteral("主商家编码"), 100},
                        {QStringLiteral("宝贝数字ID"), 100},
                        {QStringLiteral("宝贝名称"), 300},
                        {QStringLiteral("宝贝链接地址(URL)"), 220},
                        {QStringLiteral("宝贝状态"), 60},
                        {QStringLiteral("卖家昵称"), 90}});
    layout->addWidget(m_list, 1);
    m_codes = new MerchantCodeCommands(
        m_prompter, m_list, [this] { return busy(); }, this);
    connect(m_codes, &MerchantCodeCommands::reloadRequested, this, &AddressListDialog::GetDataList);
    m_rows = new AddressRowCommands(
        m_prompter, m_list, [this] { return busy(); }, this);
    connect(m_rows, &AddressRowCommands::reloadRequested, this, &AddressListDialog::GetDataList);
    buildPopupMenu();

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 2, 6, 2);
    m_objectConfig = new QCheckBox(m_main);
    m_objectConfig->setObjectName(QStringLiteral("chkObjectConfig"));
    connect(m_objectConfig, &QCheckBox::clicked, this, [this] { GetDataList(); });
    QPushButton *save = button(QStringLiteral("_SaveConfig"), QStringLiteral("保存配置"), m_main);
    connect(save, &QPushButton::clicked, this, &AddressListDialog::saveConfig);
    QPushButton *cancel = button(QStringLiteral("_Cancel"), QStringLiteral("取消"), m_main);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(m_objectConfig);
    bottom->addStretch(1);
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("_StatusBarFrame"));
    statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("_StatusBar"));
    statusBar->addWidget(m_status, 1);
    outer->addWidget(statusBar);

    m_panel = new ProgressPanel(QStringLiteral("_ProcessPanel"), QStringLiteral("_lblCaption"),
                                QStringLiteral("_lblTry"), QStringLiteral("_CancelProcess"), this);
    m_panel->cancelButton()->setAutoDefault(false);

    m_binding = new JobPanelBinding(m_onSale, m_panel, &m_prompter, this);
    connect(m_onSale, &OnSaleJob::captionChanged, m_panel, &ProgressPanel::setCaptionText);
    connect(m_binding, &JobPanelBinding::finished, this, &AddressListDialog::onSaleFinished);
    setAddUrlOpener({});
}

AddressListDialog::~AddressListDialog() = default;

void AddressListDialog::buildToolbar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("_ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto add = [this, bar](const QString &name, const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        bar->addAction(a);
        return a;
    };
    m_searchAdd = add(QStringLiteral("_SearchAdd"), QStringLiteral("搜索添加宝贝链接 "),
                      &AddressListDialog::searchAddClick);
    m_onSaleAction = add(QStringLiteral("_DownloadOnSale"), OnSaleJob::commandName(),
                         &AddressListDialog::onSaleClick);

    auto *groupMenu = new QMenu(this);
    groupMenu->setObjectName(QStringLiteral("_GroupMenu"));
    auto item = [this, groupMenu](const QString &name, const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        groupMenu->addAction(a);
    };
    item(QStringLiteral("_NewGroup"), QStringLiteral("新建分组"), &AddressListDialog::newGroup);
    item(QStringLiteral("_RenameGroup"), QStringLiteral("修改组名"),
         &AddressListDialog::renameGroup);
    item(QStringLiteral("_DeleteGroup"), QStringLiteral("删除分组"),
         &AddressListDialog::deleteGroups);
    auto *groupAdmin = new QAction(QStringLiteral("分组管理"), this);
    groupAdmin->setObjectName(QStringLiteral("_GroupAdmin"));
    groupAdmin->setMenu(groupMenu);
    bar->addAction(groupAdmin);
    if (auto *tb = qobject_cast<QToolButton *>(bar->widgetForAction(groupAdmin)))
        tb->setPopupMode(QToolButton::InstantPopup);
}

void AddressListDialog::buildFilterBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("_FilterBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 2, 6, 2);
    m_selectAll = new QCheckBox(QStringLiteral("宝贝列表(全部勾选/不勾选)"), bar);
    m_selectAll->setObjectName(QStringLiteral("_chkAll"));
    connect(m_selectAll, &QCheckBox::clicked, this, &AddressListDialog::selectAllBoxClicked);
    m_groups = new GroupFilterBox(bar);
    m_groups->setObjectName(QStringLiteral("_Groups"));
    connect(m_groups, &GroupFilterBox::tickedChanged, this, [this](const QStringList &ticked) {
        // The filter is kept at once; the list follows only on "搜索".
        AddressGroups(Database::connection(), m_kind).storeTicked(ticked);
    });
    connect(m_groups, &GroupFilterBox::tickRefused, this, [this] {
        m_prompter.warn(QStringLiteral("所选组名合计不能超过%1个字符,请少选几个组.")
                            .arg(AddressGroups::kMaxFilterLength));
    });
    m_keyword = new QLineEdit(bar);
    m_keyword->setObjectName(QStringLiteral("_Keyword"));
    connect(m_keyword, &QLineEdit::returnPressed, this, &AddressListDialog::searchClick);
    QPushButton *search = button(QStringLiteral("_Search"), QStringLiteral("搜索"), bar);
    connect(search, &QPushButton::clicked, this, &AddressListDialog::searchClick);

    row->addWidget(m_selectAll);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("筛选:  组:"), bar));
    row->addWidget(m_groups);
    row->addWidget(new QLabel(QStringLiteral("关键字:"), bar));
    row->addWidget(m_keyword, 1);
    row->addWidget(search);
}

void AddressListDialog::buildPopupMenu()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("_PopupMenu"));
    const auto popupAction = [this](const QString &name, const QString &text, auto *receiver,
                                    auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, receiver, slot);
        return a;
    };
    QMenu *m = m_popup;
    auto *all = new QAction(QStringLiteral("全选(&A)"), this);
    all->setObjectName(QStringLiteral("_SelectAll"));
    connect(all, &QAction::triggered, m_list, &ListView::selectAllRows);
    m->addAction(all);
    auto *tick = new QAction(QStringLiteral("选中-勾选 "), this);
    tick->setObjectName(QStringLiteral("_TickSelected"));
    connect(tick, &QAction::triggered, this, [this] { m_rows->tickSelected(true); });
    m->addAction(tick);
    auto *untick = new QAction(QStringLiteral("选中-取消勾选"), this);
    untick->setObjectName(QStringLiteral("_UntickSelected"));
    connect(untick, &QAction::triggered, this, [this] { m_rows->tickSelected(false); });
    m->addAction(untick);
    m->addSeparator();
    m->addAction(popupAction(QStringLiteral("_DeleteSelected"), QStringLiteral("删除选中项"),
                             m_rows, &AddressRowCommands::deleteSelected));
    m->addAction(popupAction(QStringLiteral("_ClearCodes"), QStringLiteral("清除商家编码"), m_codes,
                             &MerchantCodeCommands::clearCodes));
    m_setNone = popupAction(QStringLiteral("_SetCodesNone"), QStringLiteral("选中商家编码设为空"),
                            m_codes, &MerchantCodeCommands::setCodesNone);
    m->addAction(m_setNone);
    m->addSeparator();

    QMenu *copy = m->addMenu(QStringLiteral("复制文本"));
    copy->setObjectName(QStringLiteral("_CopyMenu"));
    const QList<std::pair<QString, QString>> copies = {
        {QStringLiteral("_CopyCode"), QStringLiteral("复制商家编码")},
        {QStringLiteral("_CopyNumIid"), QStringLiteral("复制宝贝数字ID")},
        {QStringLiteral("_CopyTitle"), QStringLiteral("复制宝贝名称")},
        {QStringLiteral("_CopyUrl"), QStringLiteral("复制宝贝链接地址(URL)")}};
    for (int i = 0; i < copies.size(); ++i) {
        auto *a = new QAction(copies.at(i).second, this);
        a->setObjectName(copies.at(i).first);
        const int column = i - 1; // -1 is the caption
        connect(a, &QAction::triggered, this, [this, column] { m_rows->CopyText_URL(column); });
        copy->addAction(a);
    }
    m->addAction(popupAction(QStringLiteral("_SaveAs"), QStringLiteral("选中项另存为..."), m_rows,
                             &AddressRowCommands::saveSelectedAs));
    m->addAction(popupAction(QStringLiteral("_MoveToGroup"), QStringLiteral("移动到组..."), m_rows,
                             &AddressRowCommands::moveToGroup));
    m->addSeparator();
    m->addAction(popupAction(QStringLiteral("_CustomCode"), QStringLiteral("自定义商家编码"),
                             m_codes, &MerchantCodeCommands::customCode));
    m_generate =
        popupAction(QStringLiteral("_GenerateCodes"), QStringLiteral("选中项-批量生成主商家编码"),
                    m_codes, &MerchantCodeCommands::generateCodes);
    m->addAction(m_generate);
    m_fromTitles = popupAction(QStringLiteral("_CodesFromSourceTitles"),
                               QStringLiteral("选中项-与源标题关联生成自定义商家编码"), m_codes,
                               &MerchantCodeCommands::codesFromSourceTitles);
    m->addAction(m_fromTitles);
    m->addAction(popupAction(QStringLiteral("_CutCodes"),
                             QStringLiteral("选中项-自动截取标题中商家编码(推荐)(&W)"), m_codes,
                             &MerchantCodeCommands::cutCodes));
    m->addSeparator();
    m->addAction(popupAction(QStringLiteral("_OpenUrl"), QStringLiteral("打开所选项网页地址"),
                             m_rows, &AddressRowCommands::openSelectedUrl));

    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_popup->popup(m_list->viewport()->mapToGlobal(pos)); });
}

void AddressListDialog::setAddUrlOpener(AddUrlOpener opener, const QString &missingTip)
{
    m_addUrl = std::move(opener);
    m_addUrlMissingTip = missingTip;
    m_searchAdd->setEnabled(bool(m_addUrl));
    m_searchAdd->setToolTip(m_addUrl ? QString() : missingTip);
    m_searchAdd->setStatusTip(m_addUrl ? QString() : missingTip);
}

bool AddressListDialog::busy() const
{
    return m_panel->isVisible() || m_onSale->isRunning();
}

void AddressListDialog::adaptToKind()
{
    const bool source = m_kind == ListKind::Source;
    m_searchAdd->setText(source ? QStringLiteral("搜索添加宝贝链接(源店铺)")
                                : QStringLiteral("搜索添加宝贝链接(目标店铺)"));
    m_objectConfig->setText(source ? QStringLiteral("显示[配置目标店铺下载源]没有的宝贝")
                                   : QStringLiteral("显示[配置源下载源]没有的宝贝"));
    m_setNone->setVisible(!source);
    m_generate->setVisible(source);
    m_fromTitles->setVisible(!source);
    m_onSaleAction->setVisible(!source);
    m_onSaleAction->setEnabled(!source && m_seller && m_seller().has_value());
    m_list->listModel()->setStriped(source);
    m_codes->setListKind(m_kind);
    m_rows->setListKind(m_kind);
}

void AddressListDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placePanel();
    adaptToKind();
    m_objectConfig->setChecked(false);
    // The keyword is cleared before the list loads, so the list never hides rows behind a
    // keyword the box no longer shows.
    m_keyword->clear();
    GetGroupList();
    GetTotal();
    GetDataList();
}

void AddressListDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placePanel();
}

void AddressListDialog::placePanel()
{
    // Centred; its top half the height minus its own height and 10 pixels.
    m_panel->move((width() - m_panel->width()) / 2, height() / 2 - m_panel->height() - 10);
    m_panel->raise();
}

void AddressListDialog::done(int result)
{
    // Closing ends an on-sale run; its pages were only staged, so the list stays as it was.
    if (m_onSale->isRunning())
        m_onSale->cancel();
    QDialog::done(result);
}

void AddressListDialog::showPanel(const QString &caption, bool cancellable)
{
    m_panel->setCaptionText(caption);
    m_panel->retryLabel()->hide();
    m_panel->cancelButton()->setVisible(cancellable);
    placePanel();
    m_panel->show();
}

void AddressListDialog::hidePanel()
{
    m_panel->hide();
}

void AddressListDialog::GetGroupList()
{
    const AddressGroups groups(Database::connection(), m_kind);
    QStringList names;
    for (const AddressGroup &g : groups.groups())
        names << g.name;
    m_groups->setGroups(names);
    // The stored ticks that still name a group; the setting keeps only those.
    m_groups->restoreTicked(groups.restoreTicked());
}

void AddressListDialog::GetDataList()
{
    if (busy())
        return;
    m_main->setEnabled(false);
    showPanel(QStringLiteral("读取数据中..."), false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_list->listModel()->clear();

    AddressFilter filter;
    filter.groups = m_groups->ticked();
    filter.keyword = m_keyword->text();
    filter.missingInOther = m_objectConfig->isChecked();
    QString error;
    const std::vector<AddressRow> rows =
        AddressList(Database::connection(), m_kind).rows(filter, &error);
    std::vector<ListRow> items;
    items.reserve(rows.size());
    for (const AddressRow &r : rows) {
        ListRow item;
        item.caption = r.code;
        item.subItems = {r.numIid, r.title, r.detailUrl, r.status, r.nick, QString::number(r.id)};
        item.checked = r.checked;
        items.push_back(std::move(item));
    }
    m_list->listModel()->setRows(std::move(items));
    GetTotal();
    hidePanel();
    m_main->setEnabled(true);
    if (!error.isEmpty())
        m_prompter.error(error);
}

void AddressListDialog::GetTotal()
{
    m_status->setText(AddressList::totalText(AddressList(Database::connection(), m_kind).total(),
                                             m_list->listModel()->rowCount()));
}

bool AddressListDialog::report(const ListResult &r)
{
    if (!r.ok && !r.message.isEmpty())
        m_prompter.warn(r.message);
    return r.ok;
}

void AddressListDialog::searchClick()
{
    GetDataList();
}

void AddressListDialog::searchAddClick()
{
    if (busy() || !m_addUrl)
        return;
    const QStringList ticked = m_groups->ticked();
    if (ticked.isEmpty()) {
        m_prompter.warn(QStringLiteral("使用搜索添加宝贝链接地址(URL)前,请先选择组.(如果选择多组,"
                                       "将以第一个组为准)"));
        return;
    }
    const qint64 key =
        AddressGroups(Database::connection(), m_kind).idOf(ticked.first()).value_or(0);
    if (m_addUrl(m_kind, key, QStringLiteral("搜索添加宝贝链接(URL)-") + ticked.first()))
        GetDataList();
}

void AddressListDialog::onSaleClick()
{
    if (busy() || m_kind != ListKind::Target)
        return;
    const std::optional<TopContext> context = m_seller ? m_seller() : std::nullopt;
    if (!context) {
        // The login ended since the dialog was shown.
        m_onSaleAction->setEnabled(false);
        return;
    }
    const QStringList ticked = m_groups->ticked();
    if (ticked.isEmpty()) {
        m_prompter.warn(QStringLiteral("使用下载当前店铺销售中列表前,请先选择组.(如果选择多组,"
                                       "将以第一个组为准)"));
        return;
    }
    m_onSale->setDatabase(Database::connection());
    m_onSale->setGroupKey(OnSaleJob::targetGroupKey(Database::connection(), ticked.first()));
    if (!m_prompter.askYesNo(QuestionWithEstimate(
            QStringLiteral("是否下载当前店铺销售中列表?\r\n(提示:下载时,将清除已下载的列表)"),
            EstimateJob(*m_onSale))))
        return;
    showPanel(QStringLiteral("正在下载当前店铺销售中列表..."), true);
    const JobStart started = m_onSale->start(*context);
    if (started != JobStart::Started) {
        hidePanel();
        m_prompter.warn(Job::refusalText(started));
    }
}

void AddressListDialog::onSaleFinished(const JobEnd &end)
{
    if (end.kind == JobEndKind::Completed)
        GetDataList();
}

void AddressListDialog::newGroup()
{
    const std::optional<QString> name =
        m_prompter.inputText(QStringLiteral("新建组"), QStringLiteral("请输入新组名:"));
    if (!name)
        return;
    const ListResult r = AddressGroups(Database::connection(), m_kind).create(*name);
    if (!report(r))
        return;
    m_prompter.info(r.message);
    m_groups->appendGroup(Trim(*name));
}

void AddressListDialog::renameGroup()
{
    const QStringList ticked = m_groups->ticked();
    if (ticked.isEmpty()) {
        m_prompter.warn(QStringLiteral("请选择组.(如果选择多组,将以第一个组为准)"));
        return;
    }
    const QString old = ticked.first();
    const std::optional<QString> name =
        m_prompter.inputText(QStringLiteral("修改组名:\"") + old + QLatin1Char('"'),
                             QStringLiteral("请输入新组名:"), old);
    if (!name || *name == old)
        return;
    const ListResult r = AddressGroups(Database::connection(), m_kind).rename(old, *name);
    if (!report(r) || r.message.isEmpty())
        return;
    m_prompter.info(r.message);
    GetGroupList();
}

void AddressListDialog::deleteGroups()
{
    const QStringList ticked = m_groups->ticked();
    if (ticked.isEmpty()) {
        m_prompter.warn(QStringLiteral("请选择组."));
        return;
    }
    if (!m_prompter.ask(Prompter::tipCaption(), AddressGroups::removeQuestion(m_groups->boxText()),
                        PromptIcon::Warning))
        return;
    const ListResult r = AddressGroups(Database::connection(), m_kind).remove(ticked);
    if (!report(r))
        return;
    m_prompter.info(r.message);
    GetGroupList();
    GetDataList();
}

void AddressListDialog::saveConfig()
{
    if (busy())
        return;
    const ListModel *model = m_list->listModel();
    std::vector<std::pair<qint64, bool>> checks;
    checks.reserve(model->rows().size());
    for (const ListRow &r : model->rows())
        checks.emplace_back(r.cell(AddressSelection::kKey).toLongLong(), r.checked);
    const ListResult r = AddressList(Database::connection(), m_kind).saveChecks(checks);
    if (!r.ok) {
        m_prompter.error(r.message);
        return;
    }
    m_prompter.info(r.message);
}

void AddressListDialog::selectAllBoxClicked(bool checked)
{
    if (busy())
        return;
    m_list->listModel()->setAllChecked(checked);
}

} // namespace sp
