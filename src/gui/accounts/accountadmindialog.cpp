#include "gui/accounts/accountadmindialog.h"

#include "core/accounts/accountstore.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "gui/accounts/accountmodidialog.h"
#include "gui/lists/listview.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {

namespace {

// Sub-items of a row: 0 "********", 1 remark, 2 Uniqid, 3 stored password.
constexpr int kUniqid = 2;
constexpr int kStored = 3;

} // namespace

AccountAdminDialog::AccountAdminDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_prompter(prompter),
      m_list(new ListView(QStringLiteral("_AccountList"), this)), m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("TfrmAccountAdmin"));
    setWindowTitle(QStringLiteral("店铺帐号管理"));
    resize(600, 400);
    m_list->setColumns({{QStringLiteral("淘宝会员名"), 200},
                        {QStringLiteral("密码"), 100},
                        {QStringLiteral("描述"), 238}});
    m_list->setSortOnHeaderClick(false);

    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("_ToolBar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const QString &name, const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction *add = action(QStringLiteral("_Add"), QStringLiteral("添加店铺帐号"),
                          &AccountAdminDialog::addAccount);
    QAction *modify = action(QStringLiteral("_Modify"), QStringLiteral("修改店铺帐号"),
                             &AccountAdminDialog::modifyAccount);
    QAction *remove = action(QStringLiteral("_Delete"), QStringLiteral("删除店铺帐号"),
                             &AccountAdminDialog::deleteAccounts);
    QAction *close = action(QStringLiteral("_Close"), QStringLiteral("关闭"), &QDialog::accept);
    QAction *all = new QAction(QStringLiteral("全选"), this);
    all->setObjectName(QStringLiteral("_SelectAll"));
    connect(all, &QAction::triggered, m_list, &ListView::selectAllRows);
    toolbar->addActions({add, modify, remove, close});

    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *menu = new QMenu(this);
    menu->addActions({all, add, modify, remove});
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(m_list->viewport()->mapToGlobal(at)); });
    connect(m_list, &QAbstractItemView::doubleClicked, this, &AccountAdminDialog::modifyAccount);

    auto *bar = new QStatusBar(this);
    bar->addWidget(m_status);
    m_status->setObjectName(QStringLiteral("_StatusBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(m_list);
    layout->addWidget(bar);
}

AccountModiDialog *AccountAdminDialog::editDialog()
{
    if (!m_edit)
        m_edit = new AccountModiDialog(m_prompter, this);
    return m_edit;
}

void AccountAdminDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_lastAdded.clear();
    reload();
}

void AccountAdminDialog::reload()
{
    std::vector<ListRow> rows;
    for (const Account &a : LoadAccounts(Database::connection())) {
        ListRow row;
        row.caption = a.userName;
        row.subItems = {QStringLiteral("********"), a.remark, QString::number(a.uniqid),
                        a.storedPassword};
        rows.push_back(std::move(row));
    }
    m_status->setText(QStringLiteral(" 共 %1 项").arg(rows.size()));
    m_list->listModel()->setRows(std::move(rows));
}

void AccountAdminDialog::addAccount()
{
    editDialog()->prepareNew();
    if (editDialog()->exec() == QDialog::Accepted) {
        m_lastAdded = editDialog()->userName();
        reload();
    }
}

void AccountAdminDialog::modifyAccount()
{
    const std::vector<const ListRow *> selected = m_list->selectedListRows();
    if (selected.empty()) {
        m_prompter.warn(QStringLiteral("请选择要修改的店铺帐号."));
        return;
    }
    const ListRow &row = *selected.front();
    editDialog()->prepareEdit(row.cell(kUniqid).toLongLong(), row.caption, row.cell(kStored),
                              row.cell(1));
    if (editDialog()->exec() == QDialog::Accepted)
        reload();
}

void AccountAdminDialog::deleteAccounts()
{
    const std::vector<const ListRow *> selected = m_list->selectedListRows();
    if (selected.empty()) {
        m_prompter.warn(QStringLiteral("请选择要删除的项"));
        m_list->setFocus();
        return;
    }
    QList<qint64> ids;
    for (const ListRow *row : selected)
        ids.append(row->cell(kUniqid).toLongLong());
    // One selected row: name that row, which is the one deleted, even when another has the focus.
    if (!m_prompter.askYesNo(
            DeleteAccountsQuestion(int(selected.size()), selected.front()->caption)))
        return;
    const AccountDeleteResult r = DeleteAccounts(Database::connection(), ids);
    if (!r.ok)
        m_prompter.message(Prompter::errorCaption(), QStringLiteral("删除店铺帐号失败."),
                           PromptIcon::Error);
    else if (!r.notice.isEmpty())
        m_prompter.warn(r.notice);
    reload();
}

} // namespace sp
