#pragma once

#include "core/target/targetviewer.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace sp {

class ListView;
class ProgressPanel;

// What the viewer needs of the main window.
struct TargetViewerHost
{
    std::function<QString()> accounts;           // the account box text
    std::function<void(QWidget *)> applyColours; // the main window's colours for menus, buttons
};

// TfrmTB_Object "目标店铺(我的店铺)已下载数据": every downloaded target row of the chosen
// accounts as stored, paired or not. Read only. Each showing reloads the list once the window
// stands (the load timer), so opening is quick even for a large shop.
class TargetViewerDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kUrlTag = 100;

    explicit TargetViewerDialog(TargetViewerHost host, QWidget *parent = nullptr);

    ListView *list() const { return m_list; }
    QMenu *popup() const { return m_popup; }

    TargetViewerQuery query(const QString &keyword) const;
    // Reloads the list; refused while its own progress panel shows.
    void GetData_TB_Object(const QString &keyword);
    // CopyText_Object: one sub-item of the selected rows to the clipboard.
    void CopyText_Object(int column);
    void copyUrls();
    void openSelectedPage();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildToolBar();
    void buildPopup();
    void copyByTag(int tag);
    void reload();

    TargetViewerHost m_host;
    QLineEdit *m_keyword = nullptr;
    QPushButton *m_search = nullptr;
    QCheckBox *m_rows200 = nullptr;
    QCheckBox *m_searchOnly = nullptr;
    QComboBox *m_fields = nullptr;
    ListView *m_list = nullptr;
    QLabel *m_totals = nullptr;
    ProgressPanel *m_panel = nullptr;
    QMenu *m_popup = nullptr;
    QTimer m_loadTimer;
};

} // namespace sp
