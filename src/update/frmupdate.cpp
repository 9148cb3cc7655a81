#include "frmupdate.h"

#include "publishersignature.h"
#include "transfer.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>

namespace upd {

namespace {

const QString kCaption = QStringLiteral("在线升级");
const QString kProduct = QStringLiteral("青梧淘宝库存同步助手");

// The header's logo, drawn here so the program needs no resource files.
QPixmap logo()
{
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x8b, 0x57));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 36, 36), 8, 8);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(22);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(2, 2, 36, 36), Qt::AlignCenter, QStringLiteral("梧"));
    return pixmap;
}

} // namespace

TfrmUpdate::TfrmUpdate(const UpdateSettings &settings, Boxes &boxes, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_boxes(boxes), m_files(m_settings),
      m_network(new QNetworkAccessManager(this)), m_programLock(settings.stockPilotLockPath())
{
    setObjectName(QStringLiteral("TfrmUpdate"));
    setWindowTitle(QStringLiteral("青梧淘宝库存同步助手-在线升级"));

    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("_Header"));
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    header->setPalette(white);
    auto *headerLayout = new QHBoxLayout(header);
    auto *image = new QLabel;
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(logo());
    headerLayout->addWidget(image);
    auto *headerTexts = new QVBoxLayout;
    m_label1 = new QLabel(QStringLiteral("青梧淘宝库存同步助手在线升级"));
    m_label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_label1->font();
    bold.setBold(true);
    m_label1->setFont(bold);
    m_title = new QLabel(QStringLiteral("正在等待执行更新"));
    m_title->setObjectName(QStringLiteral("_Title"));
    headerTexts->addWidget(m_label1);
    headerTexts->addWidget(m_title);
    headerLayout->addLayout(headerTexts, 1);

    m_grid = new QTableWidget(3, 2);
    m_grid->setObjectName(QStringLiteral("_StringGrid"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setColumnWidth(0, 259);
    m_grid->setColumnWidth(1, 194);
    for (int row = 0; row < 3; ++row) {
        m_grid->setRowHeight(row, 18);
        for (int column = 0; column < 2; ++column) {
            auto *item = new QTableWidgetItem;
            item->setFlags(row == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (row == 0)
                item->setBackground(palette().button());
            m_grid->setItem(row, column, item);
        }
    }
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFixedSize(259 + 194 + 2 * m_grid->frameWidth(), 3 * 18 + 2 * m_grid->frameWidth());
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *group = new QGroupBox(QStringLiteral("状态"));
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *groupLayout = new QVBoxLayout(group);
    m_msgCaption = new QLabel(QStringLiteral("正在更新"));
    m_msgCaption->setObjectName(QStringLiteral("_MsgCaption"));
    m_msgCaption->setWordWrap(true);
    groupLayout->addWidget(m_msgCaption);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("_ProgressBar"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    m_cancel = new QPushButton(QStringLiteral("取消"));
    m_cancel->setObjectName(QStringLiteral("_Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &TfrmUpdate::CancelClick);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    body->addWidget(m_grid, 0, Qt::AlignHCenter);
    body->addWidget(group);
    body->addWidget(m_progress);
    body->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    body->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(body);
    setFixedSize(sizeHint().expandedTo(QSize(490, 340)));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &TfrmUpdate::checkVersion);
    m_waitPoll.setSingleShot(true);
    connect(&m_waitPoll, &QTimer::timeout, this, &TfrmUpdate::waitForProgram);

    FormCreate();
}

TfrmUpdate::~TfrmUpdate()
{
    dropTransfer();
}

void TfrmUpdate::FormCreate()
{
    setCell(0, 0, QStringLiteral("下载内容"));
    setCell(0, 1, QStringLiteral("状态"));
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TfrmUpdate::TimerTimer);
    m_timer->start(scaledMs(kStartDelayMs));
}

void TfrmUpdate::TimerTimer()
{
    m_timer->stop();
    if (m_started || m_outcome != Outcome::Running)
        return;
    m_started = true;
    setTitle(QStringLiteral("正在获取服务器更新资料..."));
    setMsgCaption(QStringLiteral("正在获取服务器更新资料"));
    m_progress->setRange(0, 100);
    m_progress->setValue(100);
    m_pause.start(scaledMs(kCheckPauseMs));
}

std::optional<VersionNumber> TfrmUpdate::GetBuildInfo() const
{
    return ProgramFiles::fileVersion(m_settings.targetPath());
}

void TfrmUpdate::CancelClick()
{
    close();
}

Transfer *TfrmUpdate::newTransfer(const QString &address, bool head)
{
    dropTransfer();
    m_transfer = new Transfer(m_network, address, head ? Transfer::Verb::Head : Transfer::Verb::Get,
                              scaledMs(kStallMs), this);
    return m_transfer;
}

void TfrmUpdate::dropTransfer()
{
    if (!m_transfer)
        return;
    m_transfer->disconnect(this);
    m_transfer->abort();
    m_transfer->deleteLater();
    m_transfer = nullptr;
}

void TfrmUpdate::checkVersion()
{
    m_localVersion = GetBuildInfo();
    Transfer *t = newTransfer(m_settings.versionAddress(), false);
    t->setMemoryLimit(4096);
    connect(t, &Transfer::finished, this, &TfrmUpdate::versionAnswered);
    t->start();
}

void TfrmUpdate::versionAnswered()
{
    const Transfer *t = m_transfer;
    if (!t->ok())
        return checkFailed(t->error());
    const QByteArray body = t->body();
    dropTransfer();
    const std::optional<VersionNumber> remote = VersionNumber::parse(body);
    if (!remote)
        return checkFailed(QStringLiteral("服务器的版本资料不是有效的版本号."));
    m_remoteVersion = *remote;
    if (!isNewer(m_localVersion, m_remoteVersion))
        return upToDate();
    Transfer *head = newTransfer(m_settings.fileAddress(), true);
    connect(head, &Transfer::finished, this, &TfrmUpdate::headAnswered);
    head->start();
}

void TfrmUpdate::headAnswered()
{
    const Transfer *t = m_transfer;
    if (!t->ok())
        return checkFailed(QStringLiteral("无法获取升级文件的大小: ") + t->error());
    m_headLength = t->contentLength();
    dropTransfer();
    if (m_headLength <= 0)
        return checkFailed(QStringLiteral("服务器没有给出升级文件的大小."));
    setCell(1, 0,
            kProduct + QLatin1Char(' ') + m_remoteVersion.text() + QStringLiteral(" 文件大小:") +
                sizeText(m_headLength));
    startDownload();
}

void TfrmUpdate::startDownload()
{
    setTitle(QStringLiteral("正在下载更新文件..."));
    setMsgCaption(QStringLiteral("正在下载更新文件..."));
    setCell(1, 1, QStringLiteral("下载中(HTTP)..."));
    m_files.removeTemporary();
    m_temporary.setFileName(m_settings.temporaryPath());
    if (!m_temporary.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(writeFailedText());
    setProgressRange(m_headLength);
    setProgress(0);
    Transfer *t = newTransfer(m_settings.fileAddress(), false);
    t->setSink(&m_temporary);
    connect(t, &Transfer::progress, this, &TfrmUpdate::setProgress);
    connect(t, &Transfer::finished, this, &TfrmUpdate::downloadDone);
    t->start();
}

void TfrmUpdate::downloadDone()
{
    const Transfer *t = m_transfer;
    const bool ok = t->ok();
    bool writeFailed = t->writeFailed();
    const qint64 received = t->received();
    const qint64 announced = t->contentLength();
    dropTransfer();
    writeFailed = !m_temporary.flush() || writeFailed;
    m_temporary.close();
    if (writeFailed)
        return fail(writeFailedText());
    // A body shorter than its own announced length was cut on the way, whether or not the
    // connection reported it: a network failure, not a wrong file.
    if (!ok || (announced >= 0 && received < announced))
        return fail(httpFailedText());
    setCell(1, 1, QStringLiteral("下载完成,后续处理..."));
    // A cut transfer, a proxy's page or another file: the length must be the one announced
    // twice, and the file must carry the version the server offered.
    if (received != m_headLength || announced != m_headLength)
        return fail(checkFailedText());
    const std::optional<VersionNumber> marker =
        ProgramFiles::fileVersion(m_settings.temporaryPath());
    if (!marker || *marker != m_remoteVersion)
        return fail(checkFailedText());
    if (!m_settings.wantsSignature())
        return waitForProgram();
    if (m_settings.publisherKey.isEmpty())
        return fail(checkFailedText());
    Transfer *s = newTransfer(m_settings.signatureAddress(), false);
    s->setMemoryLimit(1024);
    connect(s, &Transfer::finished, this, &TfrmUpdate::signatureAnswered);
    s->start();
}

void TfrmUpdate::signatureAnswered()
{
    const Transfer *t = m_transfer;
    const bool ok = t->ok();
    const QByteArray signature = t->body();
    dropTransfer();
    if (!ok || !PublisherSignature::verifyFile(m_settings.temporaryPath(), m_settings.publisherKey,
                                               signature))
        return fail(checkFailedText());
    waitForProgram();
}

void TfrmUpdate::waitForProgram()
{
    // The StockPilot that started us may still be ending; two versions must never work on
    // one database, so its data folder lock is taken and held while the file is replaced.
    HeldLock::Result result = HeldLock::Result::Taken;
    if (QFileInfo(m_settings.dataFolder).isDir())
        result = m_programLock.take();
    if (result != HeldLock::Result::HeldByOther)
        return replaceProgram();
    if (m_waitedMs == 0)
        setMsgCaption(QStringLiteral("正在等待") + kProduct + QStringLiteral("退出..."));
    if (m_waitedMs >= kWaitForProgramMs) {
        m_boxes.message(this, kCaption,
                        kProduct +
                            QStringLiteral("仍在运行,无法替换它的程序文件.\r\n"
                                           "请先退出") +
                            kProduct + QStringLiteral(",再重新执行在线升级."),
                        Boxes::Icon::Warning);
        return fail(stillRunningText());
    }
    m_waitedMs += kWaitPollMs;
    m_waitPoll.start(scaledMs(kWaitPollMs));
}

void TfrmUpdate::replaceProgram()
{
    const bool ok = m_files.install();
    m_programLock.release();
    if (!ok)
        return fail(writeFailedText());
    setCell(1, 1, QStringLiteral("完成"));
    finishRun(true);
}

void TfrmUpdate::checkFailed(const QString &reason)
{
    dropTransfer();
    finishRun(false);
    m_boxes.message(this, kCaption,
                    QStringLiteral("无法获取服务器更新资料,请稍候重试.\r\n") + reason,
                    Boxes::Icon::Error);
    close();
}

void TfrmUpdate::upToDate()
{
    setTitle(QStringLiteral("感谢使用青梧淘宝库存同步助手-在线升级．"));
    setMsgCaption(QStringLiteral("您的计算机的\"青梧淘宝库存同步助手\"软件及组件都是最新的，"
                                 "没有可升级文件．"));
    hideProgress();
    setCancelCaption(QStringLiteral("完成"));
    m_outcome = Outcome::Current;
    emit runEnded();
    m_boxes.message(this, kCaption, m_msgCaption->text(), Boxes::Icon::Information);
    close();
}

void TfrmUpdate::fail(const QString &gridText)
{
    dropTransfer();
    m_pause.stop();
    m_waitPoll.stop();
    if (m_temporary.isOpen())
        m_temporary.close();
    m_files.removeTemporary();
    m_programLock.release();
    setCell(1, 1, gridText);
    finishRun(false);
}

void TfrmUpdate::finishRun(bool replaced)
{
    const QString text = replaced ? QStringLiteral("执行在线升级完毕.") : failedCaption();
    setTitle(text);
    setMsgCaption(text);
    hideProgress();
    setCancelCaption(QStringLiteral("完成"));
    m_outcome = replaced ? Outcome::Replaced : Outcome::Failed;
    emit runEnded();
}

void TfrmUpdate::abortRun()
{
    m_timer->stop();
    fail(cancelledText());
}

void TfrmUpdate::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // Closing mid-run gives up: the transfer stops, the temporary file goes, the program
    // stays as it was.
    if (m_outcome == Outcome::Running)
        abortRun();
    m_closing = true;
    const QString question =
        (m_outcome == Outcome::Failed ? QString() : QStringLiteral("在线升级完成，")) +
        QStringLiteral("是否现在运行\"青梧淘宝库存同步助手\"?");
    if (m_boxes.ask(this, kCaption, question)) {
        const QString target = m_settings.targetPath();
        const bool started = QProcess::startDetached(target, {}, m_settings.programFolder);
        m_boxes.recordStart(target, started);
        if (!started)
            m_boxes.message(this, kCaption, QStringLiteral("无法启动 ") + target,
                            Boxes::Icon::Error);
    }
    event->accept();
}

void TfrmUpdate::setTitle(const QString &text)
{
    m_title->setText(text);
    m_boxes.recordText(m_title->objectName(), text);
}

void TfrmUpdate::setMsgCaption(const QString &text)
{
    m_msgCaption->setText(text);
    m_boxes.recordText(m_msgCaption->objectName(), text);
}

void TfrmUpdate::setCell(int row, int column, const QString &text)
{
    m_grid->item(row, column)->setText(text);
    // The columns keep their widths; a longer text is read in full from the tooltip.
    m_grid->item(row, column)->setToolTip(text);
    m_boxes.recordText(m_grid->objectName() + QLatin1Char(':') + QString::number(row) +
                           QLatin1Char(':') + QString::number(column),
                       text);
}

void TfrmUpdate::setCancelCaption(const QString &text)
{
    m_cancel->setText(text);
    m_boxes.recordText(m_cancel->objectName(), text);
}

void TfrmUpdate::setProgressRange(qint64 total)
{
    // A bar counts in int: a file past 2 GiB is shown in larger steps.
    m_progressDivisor = total > INT_MAX ? total / INT_MAX + 1 : 1;
    m_progress->setRange(0, int(total / m_progressDivisor));
}

void TfrmUpdate::setProgress(qint64 value)
{
    m_progress->setValue(int(qMin<qint64>(value / m_progressDivisor, m_progress->maximum())));
}

void TfrmUpdate::hideProgress()
{
    m_progress->hide();
}

} // namespace upd
