#pragma once

#include "core/source/addresslist.h"
#include "core/top/topcontext.h"

#include <QDialog>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace sp {

class GroupFilterBox;
class JobPanelBinding;
class AddressRowCommands;
class ListView;
class MerchantCodeCommands;
class OnSaleJob;
class ProgressPanel;
class Prompter;
struct JobEnd;

// TfrmFromDownload: the source (kind 0) or target (kind 1) address list with its groups, its
// filter, the ticks that choose what is downloaded, the merchant code commands and, in the
// target kind, the download of the logged-in shop's items on sale.
class AddressListDialog final : public QDialog
{
    Q_OBJECT
public:
    // Opens the add-address dialog for the list kind, the group key (0 when the group was not
    // found) and the caption; true when it was closed with OK.
    using AddUrlOpener =
        std::function<bool(ListKind kind, qint64 groupKey, const QString &caption)>;
    // The logged-in target account's gateway context; nullopt while nobody is logged in.
    using SellerContext = std::function<std::optional<TopContext>()>;

    explicit AddressListDialog(Prompter &prompter, QWidget *parent = nullptr);
    ~AddressListDialog() override;

    // The dialog's list kind (its Tag), set by the opener before showing it.
    void setListKind(ListKind kind) { m_kind = kind; }
    ListKind listKind() const { return m_kind; }
    // Without an opener the search-add button stays disabled with `missingTip`.
    void setAddUrlOpener(AddUrlOpener opener, const QString &missingTip = {});
    void setSellerContext(SellerContext context) { m_seller = std::move(context); }

    ListView *list() const { return m_list; }
    GroupFilterBox *groupBox() const { return m_groups; }
    ProgressPanel *progressPanel() const { return m_panel; }
    OnSaleJob *onSaleJob() const { return m_onSale; }
    MerchantCodeCommands *codeCommands() const { return m_codes; }
    AddressRowCommands *rowCommands() const { return m_rows; }
    // The progress panel shows: loading or the on-sale download.
    bool busy() const;

    void GetGroupList();
    void GetDataList();
    void GetTotal();

    // Commands (tool bar, bottom bar, popup menu).
    void searchAddClick();
    void onSaleClick();
    void newGroup();
    void renameGroup();
    void deleteGroups();
    void searchClick();
    void saveConfig();
    void selectAllBoxClicked(bool checked);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void done(int result) override;

private:
    void buildToolbar();
    void buildFilterBar();
    void buildPopupMenu();
    void adaptToKind();
    void placePanel();
    void showPanel(const QString &caption, bool cancellable);
    void hidePanel();
    void onSaleFinished(const JobEnd &end);

    // Shows a failed command's text; true when the command went through.
    bool report(const ListResult &r);

    Prompter &m_prompter;
    ListKind m_kind = ListKind::Source;
    AddUrlOpener m_addUrl;
    QString m_addUrlMissingTip;
    SellerContext m_seller;

    QWidget *m_main = nullptr;
    QAction *m_searchAdd = nullptr;
    QAction *m_onSaleAction = nullptr;
    QCheckBox *m_selectAll = nullptr;
    GroupFilterBox *m_groups = nullptr;
    QLineEdit *m_keyword = nullptr;
    QCheckBox *m_objectConfig = nullptr;
    ListView *m_list = nullptr;
    QLabel *m_status = nullptr;
    ProgressPanel *m_panel = nullptr;
    QMenu *m_popup = nullptr;
    QAction *m_setNone = nullptr;
    QAction *m_generate = nullptr;
    QAction *m_fromTitles = nullptr;
    OnSaleJob *m_onSale = nullptr;
    MerchantCodeCommands *m_codes = nullptr;
    AddressRowCommands *m_rows = nullptr;
    JobPanelBinding *m_binding = nullptr;
};

} // namespace sp
