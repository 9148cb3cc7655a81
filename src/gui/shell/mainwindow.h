#pragma once

#include "gui/accounts/accountwidgets.h"

#include <QMainWindow>
#include <QTimer>

class QLineEdit;

namespace sp {

class AccountsController;
class AddressListCommands;
class BrowserPanel;
class ComparisonController;
class DebugLog;
class MainMenu;
class MainStatusBar;
class MainToolbars;
class ObjectArea;
class ProgressPanel;
class ShellCommands;
class SourceArea;
class SourceDownloadController;
class SourceListController;
class StockUploadController;
class SyncPlanController;
class TargetDownloadController;
class TipsThread;

// TfrmMain: the frame of the main window. Its areas are built by their own classes; the
// Parts that own a list or a job attach a controller to the signals and widgets here.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
public:
    // programFile: the file whose version the window shows (the running program by default).
    explicit MainWindow(const QString &programFile = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // EnableControl: the two page controls and the two tool bars together.
    void EnableControl(bool enabled);
    // True while either progress panel is visible, i.e. a job runs.
    bool jobRunning() const;

    SourceArea *sourceArea() const { return m_source; }
    ObjectArea *objectArea() const { return m_object; }
    MainToolbars *toolbars() const { return m_toolbars; }
    MainMenu *mainMenu() const { return m_menu; }
    MainStatusBar *status() const { return m_status; }
    ProgressPanel *progressPanel1() const { return m_progress1; }
    ProgressPanel *progressPanel2() const { return m_progress2; }
    BrowserPanel *browserPanel1() const { return m_browser1; }
    BrowserPanel *browserPanel2() const { return m_browser2; }
    DebugLog *debugLog() const { return m_debug; }
    ShellCommands *commands() const { return m_commands; }
    AccountsController *accounts() const { return m_accounts; }
    AddressListCommands *addressLists() const { return m_addressLists; }
    // The source list's entries; the source download reloads the list through it.
    SourceListController *sourceListController() const { return m_sourceList; }
    // "下载源宝贝库存数据": its job's stageChanged(), sourceReplaced() and failed() are what the
    // sync plan follows.
    SourceDownloadController *sourceDownload() const { return m_sourceDownload; }
    // The two target downloads; targetChanged() asks for the comparison list.
    TargetDownloadController *targetDownload() const { return m_targetDownload; }
    // The stock upload (_Upload, NUpload); the sync plan starts it with its flag.
    StockUploadController *stockUpload() const { return m_stockUpload; }
    // The sync plan (N24, the tray icon, N29).
    SyncPlanController *syncPlan() const { return m_syncPlan; }

    // The comparison list and the formula tab. Jobs that change TB_Object reload the list
    // through reloadComparison() once their panel is hidden.
    ComparisonController *comparison() const { return m_comparison; }
    void reloadComparison(const QString &keyword);
    void reloadComparisonWithTrimmedKeyword();

    // The association hint of the status bar for the current association box text.
    void updateAssociationHint();

signals:
    // First show, after the shell's own steps: load the formula settings and adapt the
    // target captions to the stock update mode.
    void firstShown();
    // _TimerShow: refresh the source totals, the account box and the comparison list.
    void timerShowFired();
    // The comparison list has to be rebuilt (browser panel closed, source download ended).
    void comparisonReloadRequested();
    // The window was closed: the program ends at once.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void loadProcessSettings(const QString &programFile);
    void buildLayout();
    void buildHiddenKeyBar();
    void connectCommands();
    // The warehouse tab and its download.
    void attachWarehouse();
    // The source list's entries and its view's host.
    SourceListController *createSourceList();
    void firstShow();
    void onTimerShow();
    void onTimerEncoder();
    void closeBrowserPanel();
    // The actions and boxes the account commands and the login drive.
    AccountWidgets accountWidgets();

    MainMenu *m_menu = nullptr;
    MainToolbars *m_toolbars = nullptr;
    SourceArea *m_source = nullptr;
    ObjectArea *m_object = nullptr;
    ProgressPanel *m_progress1 = nullptr;
    ProgressPanel *m_progress2 = nullptr;
    BrowserPanel *m_browser1 = nullptr;
    BrowserPanel *m_browser2 = nullptr;
    DebugLog *m_debug = nullptr;
    MainStatusBar *m_status = nullptr;
    ShellCommands *m_commands = nullptr;
    AccountsController *m_accounts = nullptr;
    AddressListCommands *m_addressLists = nullptr;
    SourceListController *m_sourceList = nullptr;
    SourceDownloadController *m_sourceDownload = nullptr;
    ComparisonController *m_comparison = nullptr;
    TargetDownloadController *m_targetDownload = nullptr;
    StockUploadController *m_stockUpload = nullptr;
    SyncPlanController *m_syncPlan = nullptr;
    QLineEdit *m_appKeyEdit = nullptr;
    QLineEdit *m_appSecretEdit = nullptr;
    TipsThread *m_tips = nullptr;
    QTimer m_timerShow;
    QTimer m_timerEncoder;
    bool m_shownOnce = false;
    QString m_appKeyNotice; // the keyring would not give the own secret: said once shown
};

} // namespace sp
