#pragma once

#include "core/source/addresslist.h"
#include "core/top/topcontext.h"
#include "gui/source/addresslistdialog.h"

#include <QObject>

#include <QList>

#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace sp {

class AccountsController;
class AddUrlDialog;

// The window's entries to the two lists and what the dialog needs of it.
struct AddressListEntries
{
    QList<QAction *> source;   // _FromDownload, actSourceConfig
    QList<QAction *> target;   // _ObjectConfig, N17
    QWidget *window = nullptr; // the dialog's parent
    std::function<bool()> jobRunning;
};

// The main window's entries to the two address lists: "配置源下载源(对方店铺)" and its menu
// entry open the source list, "配置目标下载源(我的店铺)" and "配置目标店铺下载源" the target
// list. One dialog serves every opening; none opens while a job's panel shows.
class AddressListCommands final : public QObject
{
    Q_OBJECT
public:
    AddressListCommands(AddressListEntries entries, AccountsController *accounts, QObject *parent);

    // Created on first use and kept.
    AddressListDialog *dialog();
    void open(ListKind kind, const QString &caption);

    // The add-address dialog behind "搜索添加宝贝链接": the harvesting dialog, created on first
    // use over the address list dialog and kept. Tests may put another opener in its place.
    void setAddUrlOpener(AddressListDialog::AddUrlOpener opener);

    // The logged-in account's gateway context, nullopt while nobody is logged in.
    std::optional<TopContext> sellerContext() const;

    static QString sourceCaption() { return QStringLiteral("配置源下载源(对方店铺)"); }
    static QString targetCaption() { return QStringLiteral("配置目标下载源(我的店铺)"); }

private:
    AddressListEntries m_entries;
    AccountsController *m_accounts;
    AddressListDialog *m_dialog = nullptr;
    AddressListDialog::AddUrlOpener m_addUrl;
    AddUrlDialog *m_addUrlDialog = nullptr;
};

} // namespace sp
