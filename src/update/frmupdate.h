#pragma once

#include "boxes.h"
#include "programfiles.h"
#include "updatesettings.h"
#include "updatetext.h"

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace upd {

class Transfer;

// The update window: checks the server's version, downloads a newer StockPilot beside the
// installed one, checks it and puts it in place; offers to start StockPilot when closed.
// The run starts 100 ms after the window is created and never blocks the window.
class TfrmUpdate final : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmUpdate(const UpdateSettings &settings, Boxes &boxes, QWidget *parent = nullptr);
    ~TfrmUpdate() override;

    enum class Outcome { Running, Replaced, Current, Failed };
    Outcome outcome() const { return m_outcome; }

    // Grid texts of row 1 when the run fails.
    static QString httpFailedText() { return QStringLiteral("失败-HTTP 网络出错或源文件不存在."); }
    static QString checkFailedText() { return QStringLiteral("失败-文件校验未通过."); }
    static QString writeFailedText() { return QStringLiteral("失败-无法写入程序目录."); }
    static QString stillRunningText() { return QStringLiteral("失败-主程序仍在运行."); }
    static QString cancelledText() { return QStringLiteral("失败-已取消."); }
    static QString failedCaption() { return QStringLiteral("在线升级失败,程序未被更改."); }

    // Nominal intervals (scaled in tests).
    static constexpr int kStartDelayMs = 100;
    static constexpr int kCheckPauseMs = 500;
    static constexpr int kStallMs = 30000;
    static constexpr int kWaitForProgramMs = 30000;
    static constexpr int kWaitPollMs = 250;

signals:
    // The run has reached its end (replaced, current, or failed).
    void runEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void TimerTimer();
    std::optional<VersionNumber> GetBuildInfo() const;
    void CancelClick();

    void checkVersion();
    void versionAnswered();
    void headAnswered();
    void startDownload();
    void downloadDone();
    void signatureAnswered();
    void waitForProgram();
    void replaceProgram();

    void checkFailed(const QString &reason);
    void upToDate();
    void fail(const QString &gridText);
    void finishRun(bool replaced);
    void abortRun();
    Transfer *newTransfer(const QString &address, bool head);
    void dropTransfer();

    void setTitle(const QString &text);
    void setMsgCaption(const QString &text);
    void setCell(int row, int column, const QString &text);
    void setCancelCaption(const QString &text);
    void setProgressRange(qint64 total);
    void setProgress(qint64 value);
    void hideProgress();

    UpdateSettings m_settings;
    Boxes &m_boxes;
    ProgramFiles m_files;
    QNetworkAccessManager *m_network;

    QLabel *m_label1 = nullptr;
    QLabel *m_title = nullptr;
    QTableWidget *m_grid = nullptr;
    QLabel *m_msgCaption = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    QTimer *m_timer = nullptr;
    QTimer m_pause;
    QTimer m_waitPoll;

    QPointer<Transfer> m_transfer;
    QFile m_temporary;
    HeldLock m_programLock;
    qint64 m_waitedMs = 0;
    std::optional<VersionNumber> m_localVersion;
    VersionNumber m_remoteVersion;
    qint64 m_headLength = -1;
    qint64 m_progressDivisor = 1;
    Outcome m_outcome = Outcome::Running;
    bool m_started = false;
    bool m_closing = false;
};

} // namespace upd
