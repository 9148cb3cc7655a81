#include "gui/tools/runhistorywindow.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/lists/listexport.h"
#include "core/sync/undorun.h"
#include "gui/lists/listview.h"
#include "gui/lists/plaintext.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace sp {

namespace {

// Enough for any window: older runs are reached through the filters.
constexpr int kShownRuns = 2000;

QString localTime(const QDateTime &utc)
{
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))
                         : QString();
}

QString modeText(const QString &mode)
{
    if (mode == QLatin1String("full"))
        return QStringLiteral("全量");
    if (mode == QLatin1String("incremental"))
        return QStringLiteral("增量");
    return mode;
}

QString triggerText(const RunOrigin &origin)
{
    QString text = RunHistory::triggerText(origin.trigger);
    if (origin.undoOf != 0)
        text += QStringLiteral(" (撤销 #%1)").arg(origin.undoOf);
    if (origin.overrideGuards)
        text += QStringLiteral(" (忽略安全检查)");
    return text;
}

// The field a row wrote, as the user calls it.
QString FieldText(const QString &field)
{
    if (field == QLatin1String("num"))
        return QStringLiteral("库存");
    if (field == QLatin1String("price"))
        return QStringLiteral("价格");
    if (field == QLatin1String("list_time"))
        return QStringLiteral("上架时间");
    if (field == QLatin1String("approve_status"))
        return QStringLiteral("上下架");
    return field;
}

ListRow runRow(const RunRecord &run)
{
    ListRow r;
    r.caption = QString::number(run.id);
    r.subItems =
        QStringList{localTime(run.start),
                    localTime(run.end),
                    run.account,
                    RunHistory::jobText(run.job),
                    triggerText(run.origin),
                    modeText(run.mode),
                    QStringLiteral("%1/%2/%3").arg(run.planned).arg(run.done).arg(run.failed),
                    RunHistory::outcomeText(run.outcome),
                    run.heldReason,
                    QString::number(run.id)};
    return r;
}

ListRow rowRow(const RunRowRecord &row)
{
    ListRow r;
    r.caption = row.entry.numIid;
    QString readBack = row.readBack;
    if (row.check != RowCheck::NotChecked)
        readBack = readBack.isEmpty() ? RunHistory::checkText(row.check)
                                      : readBack + QStringLiteral(" (") +
                                            RunHistory::checkText(row.check) + QLatin1Char(')');
    r.subItems = QStringList{row.entry.skuId.isEmpty() ? row.entry.skuProperties : row.entry.skuId,
                             row.entry.title,
                             FieldText(row.entry.field),
                             row.entry.before,
                             row.entry.sent,
                             row.entry.accepted ? QStringLiteral("成功") : row.entry.error,
                             readBack};
    return r;
}

} // namespace

RunHistoryWindow::RunHistoryWindow(Undo undo, QWidget *parent)
    : QDialog(parent), m_undoFn(std::move(undo)),
      m_runs(new ListView(QStringLiteral("_RunList"), this)),
      m_rows(new ListView(QStringLiteral("_RunRowList"), this)), m_account(new QComboBox(this)),
      m_job(new QComboBox(this)),
      m_export(new QPushButton(QStringLiteral("导出本次运行(&E)..."), this)),
      m_undo(new QPushButton(QStringLiteral("撤销本次运行"), this)), m_undoReason(new QLabel(this)),
      m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("TfrmRunHistory"));
    setWindowTitle(QStringLiteral("运行记录"));
    resize(1000, 640);

    m_account->setObjectName(QStringLiteral("_cbRunAccount"));
    m_job->setObjectName(QStringLiteral("_cbRunJob"));
    m_job->addItem(QStringLiteral("全部作业"));
    for (RunJob job : {RunJob::Stock, RunJob::Price, RunJob::Delisting, RunJob::Listing,
                       RunJob::PlannedListing, RunJob::WarehouseListing})
        m_job->addItem(RunHistory::jobText(job), RunHistory::jobCode(job));
    m_export->setObjectName(QStringLiteral("_btnExportRun"));
    m_undo->setObjectName(QStringLiteral("_btnUndoRun"));
    PlainLabel(m_undoReason);
    m_undoReason->setObjectName(QStringLiteral("_lblUndoReason"));
    m_count->setObjectName(QStringLiteral("_lblRunCount"));
    for (QPushButton *b : {m_export, m_undo})
        b->setAutoDefault(false);

    m_runs->setColumns({{QStringLiteral("编号"), 50},
                        {QStringLiteral("开始"), 135},
                        {QStringLiteral("结束"), 135},
                        {QStringLiteral("帐号"), 100},
                        {QStringLiteral("作业"), 80},
                        {QStringLiteral("触发"), 90},
                        {QStringLiteral("方式"), 50},
                        {QStringLiteral("计划/完成/失败"), 100},
                        {QStringLiteral("结果"), 70},
                        {QStringLiteral("暂停原因"), 300}});
    // Newest first is the order the history gives; a header click must not lose the run id.
    m_runs->setSortOnHeaderClick(false);
    m_runs->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rows->setColumns({{QStringLiteral("宝贝"), 110},
                        {QStringLiteral("SKU"), 110},
                        {QStringLiteral("标题"), 200},
                        {QStringLiteral("项目"), 50},
                        {QStringLiteral("上传前"), 70},
                        {QStringLiteral("上传值"), 70},
                        {QStringLiteral("结果"), 160},
                        {QStringLiteral("核对"), 160}});

    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("帐号:"), this));
    filters->addWidget(m_account);
    filters->addWidget(new QLabel(QStringLiteral("作业:"), this));
    filters->addWidget(m_job);
    filters->addStretch(1);
    filters->addWidget(m_count);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_runs);
    splitter->addWidget(m_rows);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_export);
    buttons->addWidget(m_undo);
    buttons->addWidget(m_undoReason, 1);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("_btnCloseRunHistory"));
    close->setAutoDefault(false);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    connect(m_account, &QComboBox::activated, this, &RunHistoryWindow::reload);
    connect(m_job, &QComboBox::activated, this, &RunHistoryWindow::reload);
    connect(m_runs->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &RunHistoryWindow::onRunChosen);
    connect(m_export, &QPushButton::clicked, this, &RunHistoryWindow::exportRun);
    connect(m_undo, &QPushButton::clicked, this, &RunHistoryWindow::undoRun);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    onRunChosen();
}

void RunHistoryWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    reload();
}

void RunHistoryWindow::fillAccounts()
{
    // Every account that has a run, whatever the filters show now.
    const QString current = m_account->currentIndex() > 0 ? m_account->currentText() : QString();
    QStringList accounts;
    for (const RunRecord &run : RunHistory(Database::connection()).runs())
        if (!accounts.contains(run.account, Qt::CaseInsensitive))
            accounts << run.account;
    accounts.sort(Qt::CaseInsensitive);
    m_account->clear();
    m_account->addItem(QStringLiteral("全部帐号"));
    m_account->addItems(accounts);
    const int at = current.isEmpty() ? 0 : m_account->findText(current);
    m_account->setCurrentIndex(at < 0 ? 0 : at);
}

void RunHistoryWindow::reload()
{
    const qint64 chosen = m_chosen;
    fillAccounts();
    RunFilter filter;
    if (m_account->currentIndex() > 0)
        filter.account = m_account->currentText();
    if (m_job->currentIndex() > 0)
        filter.job = RunHistory::jobFromCode(m_job->currentData().toString());
    filter.limit = kShownRuns;
    std::vector<ListRow> rows;
    for (const RunRecord &run : RunHistory(Database::connection()).runs(filter))
        rows.push_back(runRow(run));
    m_count->setText(QStringLiteral("共 %1 次运行").arg(rows.size()));
    m_runs->listModel()->setRows(std::move(rows));
    if (!chooseRun(chosen))
        onRunChosen();
}

bool RunHistoryWindow::chooseRun(qint64 runId)
{
    const int row = runId == 0 ? -1 : m_runs->listModel()->rowOfKey(kRunId, QString::number(runId));
    if (row < 0)
        return false;
    m_runs->selectionModel()->setCurrentIndex(m_runs->model()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    onRunChosen();
    return true;
}

void RunHistoryWindow::onRunChosen()
{
    const int row = m_runs->focusedRow();
    m_chosen = row < 0 ? 0 : m_runs->listModel()->row(row).cell(kRunId).toLongLong();
    showRows();
    const std::optional<RunRecord> run =
        m_chosen == 0 ? std::nullopt : RunHistory(Database::connection()).run(m_chosen);
    m_export->setEnabled(run.has_value());
    QString refusal = undoRefusal(run);
    if (refusal.isEmpty() && !m_undoFn)
        refusal = notBuiltText();
    m_undo->setEnabled(refusal.isEmpty());
    m_undo->setToolTip(refusal);
    m_undoReason->setText(refusal);
}

void RunHistoryWindow::showRows()
{
    std::vector<ListRow> rows;
    if (m_chosen != 0)
        for (const RunRowRecord &row : RunHistory(Database::connection()).rows(m_chosen))
            rows.push_back(rowRow(row));
    m_rows->listModel()->setRows(std::move(rows));
}

bool RunHistoryWindow::exportRun()
{
    if (m_chosen == 0)
        return false;
    const QString path = prompter().saveFileName(
        QStringLiteral("导出本次运行"), QStringLiteral("CSV 文件 (*.csv)"),
        ListExport::suggestedName(QStringLiteral("运行记录%1_").arg(m_chosen)) +
            QStringLiteral(".csv"));
    if (path.isEmpty())
        return false;
    const RunExportResult result = ExportRunCsv(Database::connection(), m_chosen, path);
    if (!result.ok) {
        prompter().error(result.message);
        return false;
    }
    prompter().info(QStringLiteral("导出完成."));
    return true;
}

bool RunHistoryWindow::undoRun()
{
    const std::optional<RunRecord> run =
        m_chosen == 0 ? std::nullopt : RunHistory(Database::connection()).run(m_chosen);
    if (const QString refusal = m_undoFn ? undoRefusal(run) : notBuiltText(); !refusal.isEmpty()) {
        prompter().warn(refusal);
        return false;
    }
    const QString failure = m_undoFn(run->id);
    if (!failure.isEmpty()) {
        prompter().warn(failure);
        return false;
    }
    return true;
}

QString RunHistoryWindow::undoRefusal(const std::optional<RunRecord> &run)
{
    if (!run)
        return QStringLiteral("请先选择一次运行.");
    return UndoRun::refusal(Database::connection(), run->id);
}

} // namespace sp
